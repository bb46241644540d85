#include "complib/bitmapStuff.h"

#include "platform/Canvas.h"
#include "platform/Picture.h"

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

std::unique_ptr<TBitmap> GraphicToBitmap(const TGraphic* graphic, bool draw) {
    if (graphic == nullptr) {
        return nullptr;
    }
    auto result = NewBitmap(graphic->Width(), graphic->Height(), clNone);
    if (draw) {
        result->Canvas().Draw(0, 0, *graphic);
        result->SetPalette(graphic->Palette());
        if (graphic->Transparent()) {
            result->SetTransparent(true);
            result->SetTransparentMode(tmAuto);
        }
    }
    return result;
}

std::unique_ptr<TBitmap> LoadBitmapFromFile(const std::string& fileName) {
    TPicture picture;
    picture.LoadFromFile(fileName);
    return GraphicToBitmap(picture.Graphic(), true);
}

} // namespace quillora
