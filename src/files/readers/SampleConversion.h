// Sample conversions the readers share: colour-map entries, placing a pixel
// in a 24-bit row, rescaling samples and laying alpha over white.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillora {

struct TRgb {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    friend bool operator==(const TRgb&, const TRgb&) = default;
};
using TColorMap = std::array<TRgb, 256>;

inline void PutRgb(uint8_t* row, int32_t x, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* pixel = row + static_cast<size_t>(x) * 3;
    pixel[0] = b;
    pixel[1] = g;
    pixel[2] = r;
}
inline void PutRgb(uint8_t* row, int32_t x, TRgb color) {
    PutRgb(row, x, color.R, color.G, color.B);
}

// round(v * 255 / 65535)
inline uint8_t Scale16To8(uint32_t v) {
    return static_cast<uint8_t>((v * 255 + 32767) / 65535);
}
// round(v * 255 / 63) for the 6-bit palettes of VGA-era formats.
inline uint8_t Scale6To8(uint8_t v) {
    return static_cast<uint8_t>((v * 255 + 31) / 63);
}
// Entry i is the grey (i, i, i).
TColorMap GreyRamp();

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
