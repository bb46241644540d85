// Small pixel helpers shared by the library-backed readers.
#pragma once

#include "platform/Bitmap.h"

#include <cstdint>

namespace quillora {

// A white 24-bit picture of the given size (already checked by the caller).
inline void PrepareRgbImage(TBitmap& image, int32_t width, int32_t height) {
    image.SetPixelFormat(pf24bit);
    image.SetSize(width, height);
}

// A sample composed with its alpha over white, both on the scale 0..max, as an
// 8-bit value: round((c * a + max * (max - a)) * 255 / max^2). With a = max
// this is the plain rescale round(c * 255 / max). No exact halves occur for
// 8- and 16-bit scales, so the rounding direction of ties does not matter.
constexpr uint8_t SampleOverWhite(uint32_t c, uint32_t a, uint32_t max) {
    const uint64_t num = (uint64_t{c} * a + uint64_t{max} * (max - a)) * 255;
    const uint64_t den = uint64_t{max} * max;
    return static_cast<uint8_t>((2 * num + den) / (2 * den));
}

static_assert(SampleOverWhite(0, 0, 255) == 255 && SampleOverWhite(10, 255, 255) == 10);
static_assert(SampleOverWhite(0, 128, 255) == 127 && SampleOverWhite(65535, 65535, 65535) == 255);
static_assert(SampleOverWhite(32896, 65535, 65535) == 128);

} // namespace quillora
