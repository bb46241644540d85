// TCanvas: the drawing operations the program uses on a bitmap. Drawing goes
// straight into the bitmap's 24- or 32-bit pixels; any other destination
// format is converted to 24 bits first.
#pragma once

#include "platform/Types.h"

namespace quillora {

class TBitmap;
class TGraphic;

enum TBrushStyle { bsSolid, bsClear };

class TBrush {
  public:
    TColor Color() const { return FColor; }
    // A clear brush becomes solid when it is given a colour.
    void SetColor(TColor color) {
        FColor = color;
        FStyle = bsSolid;
    }
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle style) { FStyle = style; }

  private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

class TPen {
  public:
    TColor Color() const { return FColor; }
    void SetColor(TColor color) { FColor = color; }
    int32_t Width() const { return FWidth; }
    // A negative width is ignored; 0 draws one-pixel lines.
    void SetWidth(int32_t width) {
        if (width >= 0) {
            FWidth = width;
        }
    }

  private:
    TColor FColor = clBlack;
    int32_t FWidth = 1;
};

class TCanvas {
  public:
    explicit TCanvas(TBitmap& bitmap) : FBitmap(bitmap) {}

    TBrush Brush;
    TPen Pen;

    // The whole bitmap: (0, 0, Width, Height).
    TRect ClipRect() const;

    // Fills rect (right and bottom exclusive) with the brush colour.
    void FillRect(const TRect& rect);
    // A one-pixel ring just inside rect in the brush colour.
    void FrameRect(const TRect& rect);
    // An outline in the pen colour, centred on rect's border so that the
    // inner half of the pen (at least one pixel) lies inside; the inside is
    // filled with the brush unless the brush is clear.
    void Rectangle(const TRect& rect);
    // The graphic at its own size with its top-left corner at (x, y).
    void Draw(int32_t x, int32_t y, const TGraphic& graphic);
    // The graphic scaled into rect, each target pixel taking one source pixel.
    void StretchDraw(const TRect& rect, const TGraphic& graphic);
    // Copies pixels of sourceRect of source one to one (scaled when the sizes
    // differ) into rect; source pixels outside the source bitmap are white.
    void CopyRect(const TRect& rect, const TBitmap& source, const TRect& sourceRect) {
        BlitBitmap(rect, source, sourceRect, false);
    }
    // CopyRect that, when transparent is set, leaves the destination unchanged
    // where the source pixel has the source's transparent colour.
    void BlitBitmap(const TRect& rect, const TBitmap& source, const TRect& sourceRect,
                    bool transparent);

    TColor Pixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, TColor color);

    TBitmap& Bitmap() { return FBitmap; }

  private:
    void FillClipped(TRect rect, TColor color);

    TBitmap& FBitmap;
};

} // namespace quillora
