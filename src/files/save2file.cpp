#include "files/save2file.h"

#include "complib/bitmapStuff.h"
#include "complib/jpeg2000/jpeg2000bitmap.h"
#include "files/EmfWriter.h"
#include "files/GifWriter.h"
#include "files/JpegWriter.h"
#include "files/PngWriter.h"
#include "files/TgaWriter.h"
#include "platform/BitmapFile.h"
#include "platform/Errors.h"
#include "platform/Picture.h"

#include <memory>
#include <sys/stat.h>

namespace quillora {

namespace {

constexpr std::string_view kPathDelimiters = "/\\:";

bool IsExistingFile(const std::string& name) {
    // lstat: a link (even a dangling one) blocks an exclusive create as a
    // file does; only a directory is no obstacle to the free-name rule.
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

void WriteJpeg2000(const TBitmap& bitmap, TStream& stream) {
    TJpeg2000Bitmap jpeg2000;
    jpeg2000.SetLossless(false);
    jpeg2000.SetQuality(97);
    // Assign carries the transparency settings along; JPEG 2000 files
    // ignore them.
    jpeg2000.Assign(&bitmap);
    jpeg2000.SaveToStream(stream);
}

struct TSaveFormat {
    std::string_view Key;
    void (*Write)(const TBitmap& bitmap, TStream& stream);
};

// Searched in this order; the first equal key wins.
constexpr TSaveFormat kSaveFormats[] = {
    {".bmp", WriteBmp}, {".jp2", WriteJpeg2000}, {".tga", WriteTga}, {".jpg", WriteJpeg},
    {".png", WritePng}, {".gif", WriteGif},      {".emf", WriteEmf},
};

const TSaveFormat* FindSaveFormat(const std::string& key) {
    for (const TSaveFormat& format : kSaveFormats) {
        if (format.Key == key) {
            return &format;
        }
    }
    return nullptr;
}

void ApplyAttributes(const std::string& fileName, uint32_t attributes) {
    if ((attributes & faReadOnly) == 0) {
        return;
    }
    struct stat info {};
    if (::stat(fileName.c_str(), &info) == 0) {
        // As with the platform call this stands in for, a failure is ignored.
        (void)::chmod(fileName.c_str(), info.st_mode & ~static_cast<mode_t>(0222));
    }
}

void WritePicture(const std::string& fileName, const TGraphic& graphic, const TSaveFormat& format) {
    const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic);
    std::unique_ptr<TBitmap> converted;
    if (bitmap == nullptr) {
        converted = GraphicToBitmap(&graphic, true);
        bitmap = converted.get();
    }
    if (bitmap->Empty()) {
        // An empty file under a picture's name would be reported as a save.
        throw EInvalidGraphic("Cannot save an empty picture");
    }
    TNewFileStream stream(fileName);
    format.Write(*bitmap, stream);
    stream.Commit();
}

} // namespace

bool IsValidFileName(std::string_view name) {
    return !name.empty() && name.find_first_of(InvalidFileNameChars) == std::string_view::npos;
}

std::string FileNamePart(std::string_view name) {
    const size_t delimiter = name.find_last_of(kPathDelimiters);
    return std::string(delimiter == std::string_view::npos ? name : name.substr(delimiter + 1));
}

std::string SaveFileExtension(std::string_view name) {
    const size_t last = name.find_last_of(".\\/:");
    if (last == std::string_view::npos || name[last] != '.') {
        return {};
    }
    return std::string(name.substr(last));
}

std::string UniqueFileName(const std::string& name) {
    if (!IsExistingFile(name)) {
        return name;
    }
    const std::string extension = SaveFileExtension(name);
    const std::string stem = name.substr(0, name.size() - extension.size());
    for (unsigned long long n = 1;; ++n) {
        std::string candidate = stem + "[" + std::to_string(n) + "]" + extension;
        if (!IsExistingFile(candidate)) {
            return candidate;
        }
    }
}

std::string SaveFormatKey(std::string_view fileName) {
    std::string key = AnsiLowerCase(SaveFileExtension(fileName));
    if (!key.empty() && std::string_view(".jpc.j2k").find(key) != std::string_view::npos) {
        key = ".jp2";
    }
    if (key == ".jpeg") {
        key = ".jpg";
    }
    return key;
}

void SaveGraphicToFile(const std::string& fileName, const TGraphic& graphic, uint32_t attributes,
                       bool keepName, std::string& savedName) {
    std::string name = fileName;
    try {
        if (!IsValidFileName(FileNamePart(name))) {
            throw Exception(name + " is an invalid file name");
        }
        if (!keepName) {
            name = UniqueFileName(name);
        }
        const TSaveFormat* format = FindSaveFormat(SaveFormatKey(name));
        if (format == nullptr) {
            const std::string extension = SaveFileExtension(name);
            throw Exception(extension.empty()
                                ? "Cannot save a picture without a file name extension"
                                : "Cannot save pictures as \"" + extension + "\" files");
        }
        WritePicture(name, graphic, *format);
    } catch (...) {
        // No attributes after a failure: the name may belong to somebody
        // else's file, which must not change.
        savedName = name;
        throw;
    }
    savedName = name;
    ApplyAttributes(name, attributes);
}

} // namespace quillora
