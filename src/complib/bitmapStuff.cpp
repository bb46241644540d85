#include "complib/bitmapStuff.h"

#include "platform/Canvas.h"
#include "platform/RasterGraphic.h"

namespace quillora {

std::unique_ptr<TBitmap> NewBitmap(int32_t width, int32_t height, TColor color) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    if (color != clNone) {
        FillBitmap(bitmap.get(), color);
    }
    return bitmap;
}

std::unique_ptr<TBitmap> NewBitmapForRect(const TRect& rect, TColor color) {
    return NewBitmap(rect.Right - rect.Left, rect.Bottom - rect.Top, color);
}

void FillBitmap(TBitmap* bitmap, TColor color) {
    if (bitmap == nullptr) {
        return;
    }
    TRect rect;
    GraphicRect(bitmap, rect);
    TCanvas& canvas = bitmap->Canvas();
    canvas.Brush.SetColor(color);
    canvas.FillRect(rect);
}

void GraphicRect(const TGraphic* graphic, TRect& rect) {
    if (graphic == nullptr) {
        return;
    }
    rect = TRect{0, 0, graphic->Width(), graphic->Height()};
}

void CopyGraphicProps(const TGraphic* source, TBitmap& target) {
    target.SetPalette(source->Palette());
    target.SetTransparent(source->Transparent());
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        target.SetTransparentMode(bitmap->TransparentMode());
        target.SetTransparentColor(bitmap->TransparentColor());
    } else {
        // Other graphics have no mode of their own: auto, bottom-left white.
        target.SetTransparentMode(tmAuto);
        target.SetTransparentColor(clWhite);
    }
}

namespace {

// The 24-bit bitmap that drawing the graphic at its own size would copy pixel
// for pixel, if there is one: a decoded picture, or a bitmap drawn without
// transparency.
const TBitmap* PixelsDrawnBy(const TGraphic& graphic) {
    const TBitmap* pixels = nullptr;
    if (const auto* raster = dynamic_cast<const TRasterGraphic*>(&graphic)) {
        pixels = &raster->Image();
    } else if (const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic)) {
        pixels = bitmap->Transparent() ? nullptr : bitmap;
    }
    const bool copied = pixels != nullptr && pixels->PixelFormat() == pf24bit &&
                        pixels->Width() == graphic.Width() && pixels->Height() == graphic.Height();
    return copied ? pixels : nullptr;
}

} // namespace

std::unique_ptr<TBitmap> GraphicToBitmap(const TGraphic* graphic, bool draw) {
    if (graphic == nullptr) {
        return nullptr;
    }
    const TBitmap* pixels = draw ? PixelsDrawnBy(*graphic) : nullptr;
    std::unique_ptr<TBitmap> result;
    if (pixels != nullptr) {
        // Shares the storage instead of copying a whole picture; the first
        // change to either bitmap makes its own copy.
        result = std::make_unique<TBitmap>();
        result->Assign(pixels);
        result->SetTransparent(false);
        result->SetTransparentColor(clDefault);
        result->Canvas();
    } else {
        result = NewBitmap(graphic->Width(), graphic->Height(), clNone);
    }
    if (draw) {
        if (pixels == nullptr) {
            result->Canvas().Draw(0, 0, *graphic);
        }
        result->SetPalette(graphic->Palette());
        if (graphic->Transparent()) {
            result->SetTransparent(true);
            result->SetTransparentMode(tmAuto);
        }
    }
    return result;
}

} // namespace quillora
