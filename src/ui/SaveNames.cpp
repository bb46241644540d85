#include "ui/SaveNames.h"

#include "files/save2file.h"
#include "platform/Text.h"

namespace quillora {

std::string NamePath(const std::string& name) {
    return name.substr(0, name.size() - FileNamePart(name).size());
}

std::string DefaultSaveName(const std::string& name) {
    const std::string file = FileNamePart(name);
    return file.substr(0, file.size() - FileExtension(file).size());
}

std::string NameWithExtension(const std::string& name, const std::string& extension) {
    if (extension.empty() || FileNamePart(name).empty() || !FileExtension(name).empty()) {
        return name;
    }
    return name + "." + extension;
}

} // namespace quillora
