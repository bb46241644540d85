// TBitmap: the in-memory picture every operation works on. Rows are stored
// bottom-up and padded to 4 bytes, as a device-independent bitmap is; pixel
// storage is shared between bitmaps by Assign and copied on the first write.
#pragma once

#include "platform/Graphic.h"

#include <cstddef>
#include <memory>
#include <span>

namespace quillora {

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };
enum TTransparentMode { tmAuto, tmFixed };

extern const TGraphicClass TBitmapClassRef;

int BitsPerPixel(TPixelFormat format);
// Bytes of one stored row: floor((width * bits + 31) / 32) * 4.
size_t BytesPerRow(int32_t width, TPixelFormat format);

// The largest picture storage the program allocates at once: pictures must fit
// three times (picture, undo copy, working copy) into the machine's memory.
uint64_t PictureMemoryBudget();

class TCanvas;

class TBitmap : public TGraphic {
  public:
    TBitmap();
    ~TBitmap() override;

    static std::unique_ptr<TGraphic> CreateInstance();
    const TGraphicClass& ClassType() const override { return TBitmapClassRef; }

    int32_t Width() const override;
    int32_t Height() const override;
    // Keep the pixels at the top-left; new area is white until the bitmap has
    // a canvas, then the canvas brush colour. Negative sizes raise
    // EInvalidGraphic and leave the bitmap as it was.
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetSize(int32_t width, int32_t height);
    // A fresh width x height picture of the same pixel format whose pixels
    // are left unset, for a caller that writes every pixel of every row
    // before anything reads them (a decoder, a resampler). Skipping the fill
    // spares a pass over memory the caller overwrites anyway. The old pixels
    // are dropped; row padding is as SetSize would leave it.
    void SetSizeForOverwrite(int32_t width, int32_t height);

    TPixelFormat PixelFormat() const;
    // Converts the pixels in place (palette indices become their colours).
    void SetPixelFormat(TPixelFormat format);

    size_t RowSize() const;
    // Row 0 is the top row. The writable form first gives this bitmap a
    // private copy of shared storage and completes canvas drawing.
    uint8_t* ScanLine(int32_t row);
    const uint8_t* ScanLine(int32_t row) const;

    // The colour table of an indexed bitmap (empty for the others).
    std::span<const TPaletteEntry> ColorTable() const;
    void SetColorTable(std::span<const TPaletteEntry> entries);

    HPALETTE Palette() const override;
    void SetPalette(HPALETTE palette);

    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode mode);
    // The effective transparent colour: under tmAuto the bottom-left pixel
    // (white for a monochrome bitmap), under tmFixed the stored colour.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor color);

    // Shares source's storage and copies its transparency settings; a null
    // source empties this bitmap.
    void Assign(const TBitmap* source);

    // Drops the image (size 0 x 0); pixel format and palette stay.
    void ReleaseImage();
    // Device resources are not kept apart from the storage; kept so callers
    // can follow the platform's order of release.
    void Dormant() {}
    void FreeImage() {}

    TCanvas& Canvas();
    bool HasCanvas() const { return FCanvas != nullptr; }

    // Colour of one pixel (any pixel format); (x, y) must be inside.
    TColor Pixel(int32_t x, int32_t y) const;

    void Draw(TCanvas& canvas, const TRect& rect) const override;
    // Reads a Windows BMP file (core and info headers, 1 to 32 bits, RLE,
    // bit fields) into a 24-bit bitmap.
    void LoadFromStream(ByteSpan data) override;
    // Writes a Windows BMP file of the bitmap's own pixel format.
    void SaveToStream(TStream& stream) const;

    // True when the storage is shared with another bitmap (for tests).
    bool SharesStorageWith(const TBitmap& other) const;

    struct Image;

  private:
    void MakeUnique();
    void Resize(int32_t width, int32_t height);
    std::shared_ptr<Image> NewImage(int32_t width, int32_t height) const;
    TColor NewAreaColor() const;

    std::shared_ptr<Image> FImage;
    std::unique_ptr<TCanvas> FCanvas;
    TTransparentMode FTransparentMode = tmAuto;
    TColor FTransparentColor = clDefault;
};

} // namespace quillora
