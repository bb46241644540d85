// The common face of every picture class: size, drawing, palette,
// transparency and loading. Readers are TGraphic subclasses registered in the
// picture-format registry by their class descriptor.
#pragma once

#include "platform/Streams.h"
#include "platform/Types.h"

#include <memory>
#include <string>
#include <vector>

namespace quillora {

class TCanvas;
class TGraphic;

struct TPaletteEntry {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    uint8_t Flags = 0;
    friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

// What a file says about its pixels besides them, each exactly as stored and
// empty when absent: the embedded ICC colour profile, and the camera's EXIF
// data (TIFF-structured, without the "Exif\0\0" prefix of a JPEG segment).
struct TEmbeddedData {
    std::vector<uint8_t> IccProfile;
    std::vector<uint8_t> Exif;
};

// Stands in for a palette handle: none (null) or a shared, immutable list.
using TPaletteData = std::vector<TPaletteEntry>;
using HPALETTE = std::shared_ptr<const TPaletteData>;

// A class reference: the descriptor of a TGraphic subclass. InheritsFrom
// follows the Parent chain, as the registry's class tests need.
struct TGraphicClass {
    const char* ClassName;
    const TGraphicClass* Parent;
    std::unique_ptr<TGraphic> (*Create)();

    bool InheritsFrom(const TGraphicClass& other) const;
};

// The root descriptor, TGraphic itself.
extern const TGraphicClass TGraphicClassRef;

// The descriptor of a reader class Graphic (a direct descendant of
// TGraphic) whose Create makes a fresh object of it:
//   const TGraphicClass TFooGraphicClassRef = GraphicClassOf<TFooGraphic>("TFooGraphic");
template <typename Graphic> constexpr TGraphicClass GraphicClassOf(const char* className) {
    return {className, &TGraphicClassRef,
            [] { return std::unique_ptr<TGraphic>(std::make_unique<Graphic>()); }};
}

class TGraphic {
  public:
    virtual ~TGraphic() = default;
    TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;

    virtual const TGraphicClass& ClassType() const = 0;

    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    bool Empty() const { return Width() <= 0 || Height() <= 0; }

    virtual bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool value) { FTransparent = value; }

    virtual HPALETTE Palette() const { return nullptr; }

    // Draws the graphic into rect of the canvas (scaled when the rect's size
    // differs from the graphic's).
    virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;

    // Reads a whole file's bytes; raises the reader's errors on bad data.
    virtual void LoadFromStream(ByteSpan data) = 0;
    // Maps the file read-only and calls LoadFromStream (TMappedFile's rules).
    virtual void LoadFromFile(const std::string& fileName);

    const TEmbeddedData& Embedded() const { return FEmbedded; }
    // A reader hands over its file's ICC profile with one call after
    // decoding, as stored, without checking it: SetIccProfile(bytes). The
    // loading sequence converts the pixels from it to sRGB (files/colour); a
    // damaged or unusable profile is ignored there. A reader that applies a
    // profile itself (CMYK JPEG, TIFF and Photoshop) does not record it. A
    // HEIF colour description (nclx) is handed over as the profile that
    // IccProfileFromNclx (files/colour/NclxProfile.h) makes of it.
    void SetIccProfile(ByteSpan profile) {
        FEmbedded.IccProfile.assign(profile.begin(), profile.end());
    }
    // The EXIF block, TIFF-structured; the writers copy it only on request.
    void SetExif(ByteSpan exif) { FEmbedded.Exif.assign(exif.begin(), exif.end()); }

  private:
    bool FTransparent = false;
    TEmbeddedData FEmbedded;
};

} // namespace quillora
