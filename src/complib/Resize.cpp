#include "complib/PictureOperations.h"

#include "complib/bitmapStuff.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "resample/Resampler.h"

namespace quillora {

void ResizeGraphicToRect(TBitmap& graphic, TRect rect, TResampleFilter filter) {
    if (graphic.Empty()) {
        return;
    }
    ResizeGraphic(&graphic, rect.Right, rect.Bottom, filter);
}

void ResizeGraphic(TBitmap* graphic, int32_t width, int32_t height, TResampleFilter filter) {
    if (graphic == nullptr) {
        return;
    }
    if (filter > rfPlainStretch) {
        throw EInvalidGraphicOperation("Invalid resampling filter " + std::to_string(filter));
    }
    auto resized = NewBitmap(width, height, clNone);
    resized->SetPalette(graphic->Palette());
    if (filter == rfPlainStretch) {
        TCanvas& canvas = resized->Canvas();
        canvas.StretchDraw(canvas.ClipRect(), *graphic);
    } else {
        StretchBitmap(width, height, filter, 0.0f, *graphic, *resized);
    }
    // Only a finished bitmap replaces the picture; on failure the old one stays.
    graphic->Dormant();
    graphic->FreeImage();
    graphic->Assign(resized.get());
}

TRect RectForWidth(const TGraphic* picture, int32_t width) {
    const int32_t w = picture != nullptr ? picture->Width() : 0;
    const int32_t h = picture != nullptr ? picture->Height() : 0;
    return TRect{0, 0, width, MulDiv(h, width, w)};
}

TRect RectForHeight(const TGraphic* picture, int32_t height) {
    const int32_t w = picture != nullptr ? picture->Width() : 0;
    const int32_t h = picture != nullptr ? picture->Height() : 0;
    return TRect{0, 0, MulDiv(w, height, h), height};
}

TResampleFilter ResizeFilterFor(int32_t oldWidth, int32_t newWidth) {
    return oldWidth < newWidth ? rfMitchell : rfLanczos3;
}

} // namespace quillora
