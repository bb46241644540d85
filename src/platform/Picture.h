// TPicture and the picture-format registry: the ordered list of
// (reader class, extension, description) that opening a file consults.
#pragma once

#include "platform/Graphic.h"
#include "platform/Text.h"

#include <memory>
#include <string>
#include <vector>

namespace quillora {

struct TFileFormat {
    const TGraphicClass* GraphicClass = nullptr;
    std::string Extension; // lower-cased, without the dot
    std::string Description;
    int32_t DescResID = 0;
};

struct TClipboardFormat {
    uint32_t Format = 0;
    const TGraphicClass* GraphicClass = nullptr;
};

class TFileFormatsList {
  public:
    void Add(const std::string& extension, const std::string& description, int32_t descResID,
             const TGraphicClass& graphicClass);
    void AddClipboardFormat(uint32_t format, const TGraphicClass& graphicClass);
    // Removes every entry whose class is graphicClass or inherits from it.
    void Remove(const TGraphicClass& graphicClass);
    // The last entry registered for the (lower-cased) extension, or null.
    const TFileFormat* FindExt(const std::string& extension) const;
    const TGraphicClass* FindClipboardFormat(uint32_t format) const;
    std::string BuildFilterStrings(const TGraphicClass& graphicClass) const;
    void Clear();

    const std::vector<TFileFormat>& Entries() const { return FEntries; }
    const std::vector<TClipboardFormat>& ClipboardFormats() const { return FClipboard; }

  private:
    std::vector<TFileFormat> FEntries;
    std::vector<TClipboardFormat> FClipboard;
};

// The process-wide registry.
TFileFormatsList& FileFormats();

// The open-dialog filter text for the entries whose class inherits from
// graphicClass: "All (patterns)|patterns|Desc (*.ext)|*.ext|...".
std::string GraphicFilter(const TGraphicClass& graphicClass,
                          const TFileFormatsList& registry = FileFormats());

class TPicture {
  public:
    TPicture();
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                   const TGraphicClass& graphicClass);
    static void RegisterClipboardFormat(uint32_t format, const TGraphicClass& graphicClass);
    static void UnregisterGraphicClass(const TGraphicClass& graphicClass);

    // Picks the reader by the extension (the last registration wins) and lets
    // it load the file. Unknown extension: EInvalidGraphic "Unknown picture
    // file extension (.%s)" before the file is opened. On failure the picture
    // keeps what it held.
    void LoadFromFile(const std::string& fileName,
                      const TFileFormatsList& registry = FileFormats());

    TGraphic* Graphic() const { return FGraphic.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> graphic) { FGraphic = std::move(graphic); }

  private:
    std::unique_ptr<TGraphic> FGraphic;
};

} // namespace quillora
