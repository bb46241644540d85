/*
 * Keeps the program's one picture-format registry, a list of extension entries and a list of
 * clipboard entries, and loads pictures through it. Lookups scan from the end, so a later
 * registration of the same extension or clipboard format overrides an earlier one. Remove drops
 * the entries of a class and of all its descendants. TPicture::LoadFromFile picks the reader by
 * extension and, when that reader fails, retries once with the reader that the file's signature
 * names.
 */
#include "platform/Picture.h"

#include "platform/Errors.h"
#include "platform/FileSignatures.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace quillora {

namespace {

// The first bytes of a file, fewer when it is shorter or cannot be read.
std::vector<uint8_t> FileHead(const std::string& fileName) {
    // The head starts at kSignatureBytes and is cut to the count ReadAt returns. Any Exception
    // leaves it empty, and an empty head matches no signature.
    std::vector<uint8_t> head(kSignatureBytes);
    try {
        // Only a regular file, opened without waiting: a FIFO would block.
        const TInputFile file(fileName);
        head.resize(file.ReadAt(0, head));
    } catch (const Exception&) {
        head.clear();
    }
    return head;
}

} // namespace

void TFileFormatsList::Add(const std::string& extension, const std::string& description,
                           int32_t descResID, const TGraphicClass& graphicClass) {
    // Extensions are lowercased here and in FindExt, so lookups ignore case. Duplicate entries are
    // kept, and the last one wins.
    FEntries.push_back(
        TFileFormat{&graphicClass, AnsiLowerCase(extension), description, descResID});
}

void TFileFormatsList::AddClipboardFormat(uint32_t format, const TGraphicClass& graphicClass) {
    FClipboard.push_back(TClipboardFormat{format, &graphicClass});
}

void TFileFormatsList::Remove(const TGraphicClass& graphicClass) {
    // Membership goes by InheritsFrom, so removing the root descriptor empties both lists.
    std::erase_if(FEntries,
                  [&](const TFileFormat& f) { return f.GraphicClass->InheritsFrom(graphicClass); });
    std::erase_if(FClipboard, [&](const TClipboardFormat& f) {
        return f.GraphicClass->InheritsFrom(graphicClass);
    });
}

const TFileFormat* TFileFormatsList::FindExt(const std::string& extension) const {
    const std::string key = AnsiLowerCase(extension);
    for (auto it = FEntries.rbegin(); it != FEntries.rend(); ++it) {
        if (it->Extension == key) {
            return &*it;
        }
    }
    return nullptr;
}

const TGraphicClass* TFileFormatsList::FindClipboardFormat(uint32_t format) const {
    for (auto it = FClipboard.rbegin(); it != FClipboard.rend(); ++it) {
        if (it->Format == format) {
            return it->GraphicClass;
        }
    }
    return nullptr;
}

std::string TFileFormatsList::BuildFilterStrings(const TGraphicClass& graphicClass) const {
    std::string descriptions;
    std::string patterns;
    int count = 0;
    // Entries are listed newest first. Example: png registered before bmp gives "All
    // (*.bmp;*.png)|*.bmp;*.png|Bitmap (*.bmp)|*.bmp|Portable (*.png)|*.png". With a single entry
    // there is no "All" part.
    for (auto it = FEntries.rbegin(); it != FEntries.rend(); ++it) {
        if (!it->GraphicClass->InheritsFrom(graphicClass) || it->Extension.empty()) {
            continue;
        }
        // No string resources here: a description is used as registered.
        if (count > 0) {
            descriptions += '|';
            patterns += ';';
        }
        descriptions += it->Description + " (*." + it->Extension + ")|*." + it->Extension;
        patterns += "*." + it->Extension;
        ++count;
    }
    if (count > 1) {
        return "All (" + patterns + ")|" + patterns + "|" + descriptions;
    }
    return descriptions;
}

void TFileFormatsList::Clear() {
    FEntries.clear();
    FClipboard.clear();
}

TFileFormatsList& FileFormats() {
    // The registry is created on first use and shared by every caller of FileFormats.
    static TFileFormatsList registry;
    return registry;
}

std::string GraphicFilter(const TGraphicClass& graphicClass, const TFileFormatsList& registry) {
    return registry.BuildFilterStrings(graphicClass);
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const TGraphicClass& graphicClass) {
    FileFormats().Add(extension, description, 0, graphicClass);
}

void TPicture::RegisterClipboardFormat(uint32_t format, const TGraphicClass& graphicClass) {
    FileFormats().AddClipboardFormat(format, graphicClass);
}

void TPicture::UnregisterGraphicClass(const TGraphicClass& graphicClass) {
    FileFormats().Remove(graphicClass);
}

void TPicture::LoadFromFile(const std::string& fileName, const TFileFormatsList& registry) {
    // The registry keeps extensions without their dot.
    const std::string dotted = FileExtension(fileName);
    // Example: "a.PNG" gives ".PNG" and then "PNG"; FindExt lowercases it, while the error message
    // keeps it as written.
    const std::string extension = dotted.empty() ? dotted : dotted.substr(1);
    const TFileFormat* format = registry.FindExt(extension);
    // A class without Create, such as the root descriptor, cannot load a file, and is treated like
    // an unknown extension.
    if (format == nullptr || format->GraphicClass->Create == nullptr) {
        throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
    }
    std::unique_ptr<TGraphic> graphic = format->GraphicClass->Create();
    try {
        graphic->LoadFromFile(fileName);
    } catch (const Exception&) {
        // Renamed and downloaded files often carry another format's
        // extension: one whose start plainly shows a registered format is
        // read by that format's reader. Otherwise, or when that reader
        // fails too, the extension's reader has the say.
        const TFileFormat* actual = FindFormatBySignature(FileHead(fileName), registry);
        // A signature naming the same reader would only fail again, so the original error is
        // rethrown.
        if (actual == nullptr || actual->GraphicClass == format->GraphicClass) {
            throw;
        }
        // The first reader's error is kept so that a failed retry reports it, not the second
        // reader's.
        const std::exception_ptr refusal = std::current_exception();
        std::unique_ptr<TGraphic> other = actual->GraphicClass->Create();
        try {
            other->LoadFromFile(fileName);
        } catch (const Exception&) {
            std::rethrow_exception(refusal);
        }
        graphic = std::move(other);
    }
    // FGraphic changes only after a successful load, so any failure leaves the previous picture in
    // place.
    FGraphic = std::move(graphic);
}

} // namespace quillora
