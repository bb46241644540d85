// Pictures the benchmarks work on.
#pragma once

#include "complib/bitmapStuff.h"

#include <cstdint>
#include <memory>
#include <random>

namespace quillora::bench {

// Noise: the content does not change the work, and nothing is accidentally
// uniform. The seed keeps each benchmark's input the same from run to run.
inline std::unique_ptr<TBitmap> NoisePicture(int32_t width, int32_t height, unsigned seed) {
    auto bitmap = NewBitmap(width, height, clNone);
    std::minstd_rand random(seed);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        for (int32_t i = 0; i < 3 * width; ++i) {
            row[i] = static_cast<uint8_t>(random());
        }
    }
    return bitmap;
}

} // namespace quillora::bench
