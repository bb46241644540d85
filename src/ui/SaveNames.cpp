/*
 * Derives the names used when saving: the save format that fits a file, found by its extension or
 * by a shared reader class, and the pieces of a name a save dialog starts from or writes.
 */
#include "ui/SaveNames.h"

#include "files/save2file.h"
#include "platform/Picture.h"
#include "platform/Text.h"

namespace quillora {

const TSaveFormat* SaveFormatForFile(const std::string& name) {
    if (const TSaveFormat* format = FindSaveFormat(name)) {
        return format;
    }
    const std::string extension = FileExtension(FileNamePart(name));
    const TFileFormat* read =
        extension.size() > 1 ? FileFormats().FindExt(AnsiLowerCase(extension.substr(1))) : nullptr;
    if (read == nullptr) {
        return nullptr;
    }
    for (const TSaveFormat& format : SaveFormats()) {
        // Takes each format's first extension without its dot and compares the reader class it
        // maps to with the file's reader class.
        const std::string own(format.Extensions.front().substr(1));
        const TFileFormat* same = FileFormats().FindExt(own);
        if (same != nullptr && same->GraphicClass == read->GraphicClass) {
            return &format;
        }
    }
    return nullptr;
}

std::string NamePath(const std::string& name) {
    // Example: "dir/a.png" gives "dir/".
    return name.substr(0, name.size() - FileNamePart(name).size());
}

std::string DefaultSaveName(const std::string& name) {
    const std::string file = FileNamePart(name);
    // Example: "dir/a.png" gives "a".
    return file.substr(0, file.size() - FileExtension(file).size());
}

std::string NameWithExtension(const std::string& name, const std::string& extension) {
    // Example: "pic" with "png" gives "pic.png", while "pic.jpg" and a name with no file part are
    // returned unchanged.
    if (extension.empty() || FileNamePart(name).empty() || !FileExtension(name).empty()) {
        return name;
    }
    return name + "." + extension;
}

} // namespace quillora
