// Composing a picture's alpha channel over the white background that every
// reader delivers its pictures on.
#pragma once

#include "platform/Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace quillora {

// round((c * a + 255 * (255 - a)) / 255); the divisor is odd, so there is
// never an exact half to settle.
inline uint8_t OverWhite(unsigned color, unsigned alpha) {
    return static_cast<uint8_t>((color * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Writers that have no alpha often leave the channel zero; such a picture is
// meant to be opaque, not invisible.
inline bool AlphaIsUnused(std::span<const uint8_t> alpha) {
    return std::all_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a == 0; });
}

// alpha holds one value per pixel, top row first; picture is 24-bit.
inline void ComposeOverWhite(TBitmap& picture, std::span<const uint8_t> alpha) {
    const auto width = static_cast<size_t>(picture.Width());
    for (int32_t y = 0; y < picture.Height(); ++y) {
        uint8_t* row = picture.ScanLine(y);
        const uint8_t* a = alpha.data() + static_cast<size_t>(y) * width;
        for (size_t x = 0; x < width; ++x) {
            for (size_t c = 0; c < 3; ++c) {
                row[3 * x + c] = OverWhite(row[3 * x + c], a[x]);
            }
        }
    }
}

} // namespace quillora
