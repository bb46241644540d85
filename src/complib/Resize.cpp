#include "complib/PictureOperations.h"

#include "complib/bitmapStuff.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/SizeCheck.h"
#include "resample/Resampler.h"

namespace quillora {

void ResizeGraphicToRect(TBitmap& graphic, TRect rect, TResampleFilter filter) {
    if (graphic.Empty()) {
        return;
    }
    ResizeGraphic(&graphic, rect.Right, rect.Bottom, filter);
}

namespace {

// Everything a resize holds at its peak: the picture, the target, the
// resampler's intermediate (target width, source height) and its tables.
// Each axis has at most (2 radius + 2) (source + target) contributions; the
// resampler keeps under 64 bytes per contribution and 128 per pixel of a side.
TPeakBytes ResizePeak(const TBitmap& source, int32_t width, int32_t height,
                      TResampleFilter filter) {
    const int64_t sw = source.Width();
    const int64_t sh = source.Height();
    TPeakBytes peak;
    peak.Picture(sw, sh).Picture(width, height);
    if (filter == rfPlainStretch) {
        return peak.Table(static_cast<uint64_t>(width), sizeof(int32_t));
    }
    const auto taps = static_cast<uint64_t>(2 * FilterRadii[filter] + 2);
    const auto sides = static_cast<uint64_t>(sw + sh + width + height);
    return peak.Picture(width, sh).Table(taps * sides, 64).Table(sides, 128);
}

} // namespace

void ResizeGraphic(TBitmap* graphic, int32_t width, int32_t height, TResampleFilter filter) {
    if (graphic == nullptr) {
        return;
    }
    if (filter > rfPlainStretch) {
        throw EInvalidGraphicOperation("Invalid resampling filter " + std::to_string(filter));
    }
    if (width > 0 && height > 0 && !graphic->Empty()) {
        CheckOperationSize(width, height, ResizePeak(*graphic, width, height, filter));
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
