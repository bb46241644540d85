#include "ui/SaveNames.h"

#include "files/save2file.h"
#include "platform/Picture.h"

namespace quillora {

const char* const SaveFilter =
    "Windows Bitmap (*.bmp)|*.bmp|JPEG 2000 (*.jp2)|*.jp2;*.jpc;*.j2k|Targa Image "
    "(*.tga)|*.tga|JPEG Image (*.jpg)|*.jpg;*.jpeg|Portable Networks Graphic "
    "(*.png)|*.png|GIF Image (*.gif)|*.gif|Enhanced Metafile (*.emf)|*.emf";

int PosNoCase(const std::string& sub, const std::string& text) {
    if (sub.empty()) {
        return 0;
    }
    const size_t pos = AnsiLowerCase(text).find(AnsiLowerCase(sub));
    return pos == std::string::npos ? 0 : static_cast<int>(pos) + 1;
}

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
