#include "complib/ViewShrink.h"

#include "complib/bitmapStuff.h"
#include "platform/AsRgb24.h"
#include "resample/Filters.h"
#include "resample/Resampler.h"

#include <algorithm>
#include <memory>

namespace quillora {

namespace {

// Area averaging: every picture pixel counts once, so a one-pixel line
// still darkens each shown pixel it crosses.
constexpr TResampleFilter kViewFilter = rfBox;

// The source index under the centre of target pixel i of n, for m pixels:
// the same plain stretch the bitmap canvas uses.
int32_t Nearest(int64_t i, int64_t n, int64_t m) {
    return static_cast<int32_t>(((2 * i + 1) * m) / (2 * n));
}

uint32_t Premultiplied(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) {
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

TColor ColorAt(const uint8_t* bgr) {
    return RGBColor(bgr[2], bgr[1], bgr[0]);
}

// The picture pixel for pixel (or stretched by the nearest pixel when the
// view has more pixels than the picture, as on a scaled screen).
void Sample(const TBitmap& source, bool transparent, TColor key, TViewPixels& view) {
    const int32_t sw = source.Width();
    const int32_t sh = source.Height();
    std::vector<int32_t> columns(static_cast<size_t>(view.Width));
    for (int32_t x = 0; x < view.Width; ++x) {
        columns[static_cast<size_t>(x)] = Nearest(x, view.Width, sw);
    }
    uint32_t* target = view.Pixels.data();
    for (int32_t y = 0; y < view.Height; ++y) {
        const uint8_t* row = source.ScanLine(Nearest(y, view.Height, sh));
        for (const int32_t sx : columns) {
            const uint8_t* p = row + 3 * static_cast<size_t>(sx);
            *target++ = transparent && ColorAt(p) == key ? 0 : Premultiplied(p[0], p[1], p[2], 255);
        }
    }
}

// For a Transparent picture: the colours with the transparent ones made
// black (so that the shrink premultiplies them), and a coverage mask.
void SplitTransparency(const TBitmap& source, TColor key, TBitmap& colours, TBitmap& mask) {
    for (int32_t y = 0; y < source.Height(); ++y) {
        const uint8_t* from = source.ScanLine(y);
        uint8_t* colour = colours.ScanLine(y);
        uint8_t* cover = mask.ScanLine(y);
        for (int32_t x = 0; x < source.Width(); ++x) {
            const size_t i = 3 * static_cast<size_t>(x);
            const bool shown = ColorAt(from + i) != key;
            for (size_t c = 0; c < 3; ++c) {
                colour[i + c] = shown ? from[i + c] : 0;
                cover[i + c] = shown ? 255 : 0;
            }
        }
    }
}

std::unique_ptr<TBitmap> BoxShrink(const TBitmap& source, int32_t width, int32_t height) {
    auto shrunk = NewBitmap(width, height, clNone);
    StretchWithKernel(FilterKernels[kViewFilter], source, *shrunk, FilterRadii[kViewFilter]);
    return shrunk;
}

void Shrink(const TBitmap& source, bool transparent, TColor key, TViewPixels& view) {
    std::unique_ptr<TBitmap> shrunk;
    std::unique_ptr<TBitmap> cover;
    if (transparent) {
        const auto colours = NewBitmap(source.Width(), source.Height(), clNone);
        const auto mask = NewBitmap(source.Width(), source.Height(), clNone);
        SplitTransparency(source, key, *colours, *mask);
        shrunk = BoxShrink(*colours, view.Width, view.Height);
        cover = BoxShrink(*mask, view.Width, view.Height);
    } else {
        shrunk = BoxShrink(source, view.Width, view.Height);
    }
    uint32_t* target = view.Pixels.data();
    for (int32_t y = 0; y < view.Height; ++y) {
        const uint8_t* row = shrunk->ScanLine(y);
        const uint8_t* alphas = cover ? cover->ScanLine(y) : nullptr;
        for (int32_t x = 0; x < view.Width; ++x) {
            const uint8_t* p = row + 3 * static_cast<size_t>(x);
            const uint32_t a = alphas != nullptr ? alphas[3 * static_cast<size_t>(x)] : 255;
            // Rounding may leave a colour a step above its coverage.
            *target++ = Premultiplied(std::min<uint32_t>(p[0], a), std::min<uint32_t>(p[1], a),
                                      std::min<uint32_t>(p[2], a), a);
        }
    }
}

} // namespace

TViewPixels ShrinkForView(const TBitmap& picture, int32_t width, int32_t height) {
    TViewPixels view;
    if (picture.Empty() || width <= 0 || height <= 0) {
        return view;
    }
    // Pasted pictures may come in any pixel format; the view works on 24 bits.
    TBitmap converted;
    const TBitmap* source = &AsRgb24(picture, converted);
    const bool transparent = picture.Transparent();
    const TColor key = picture.TransparentColor() & 0xFFFFFF;
    view.Width = width;
    view.Height = height;
    view.Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (width >= source->Width() && height >= source->Height()) {
        Sample(*source, transparent, key, view);
    } else {
        Shrink(*source, transparent, key, view);
    }
    return view;
}

} // namespace quillora
