/*
 * Sharpens a 24-bit picture with a five-point cross. Each inner channel byte becomes alpha times
 * itself minus beta times the sum of itself and its four neighbours, worked in 16-bit fixed point
 * and clamped to 0..255. Edge rows and columns are copied unchanged, and the result replaces the
 * picture through Assign.
 */
#include "complib/PictureOperations.h"

#include "platform/Errors.h"
#include "platform/SizeCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace quillora {

namespace {

// The file's name after its last slash, worked out at compile time; with no slash, npos + 1 wraps
// to 0 and the whole path is kept.
constexpr std::string_view SourceName() {
    constexpr std::string_view path = __FILE__;
    return path.substr(path.find_last_of('/') + 1);
}

[[noreturn]] void FailAssertion(const char* message, int line) {
    throw MakeAssertionFailed(message, std::string(SourceName()), line);
}

} // namespace

void SharpenBitmap(TBitmap& bitmap, float alpha) {
    const int32_t width = bitmap.Width();
    const int32_t height = bitmap.Height();
    if (width < 3 || height < 3) {
        FailAssertion("Bitmap must be at least 3x3", __LINE__);
    }
    if (!(alpha > 1.0f && alpha < 6.0f)) {
        FailAssertion("Alpha must be >1 and <6", __LINE__);
    }
    // beta = (alpha - 1) / 5 makes the centre weight alpha - beta and the four neighbour weights
    // -beta sum to 1, so flat areas keep their value: with alpha 2, a flat 100 gives 200 - 100 =
    // 100.
    const auto beta = static_cast<float>((static_cast<long double>(alpha) - 1) / 5);
    // 16 fraction bits, rounded half to even: 2.0 gives 131072 and 13107.
    const auto a = static_cast<int32_t>(std::nearbyint(static_cast<long double>(alpha) * 65536));
    const auto b = static_cast<int32_t>(std::nearbyint(static_cast<long double>(beta) * 65536));

    CheckOperationSize(width, height, TPeakBytes().Picture(width, height).Picture(width, height));
    bitmap.SetPixelFormat(pf24bit);
    TBitmap sharpened;
    sharpened.SetPixelFormat(pf24bit);
    sharpened.SetWidth(width);
    sharpened.SetHeight(height);
    const TBitmap& source = bitmap;
    const size_t rowBytes = 3 * static_cast<size_t>(width);
    std::memcpy(sharpened.ScanLine(0), source.ScanLine(0), rowBytes);
    std::memcpy(sharpened.ScanLine(height - 1), source.ScanLine(height - 1), rowBytes);
    for (int32_t y = 1; y < height - 1; ++y) {
        const uint8_t* above = source.ScanLine(y - 1);
        const uint8_t* row = source.ScanLine(y);
        const uint8_t* below = source.ScanLine(y + 1);
        uint8_t* out = sharpened.ScanLine(y);
        std::memcpy(out, row, 3);
        std::memcpy(out + rowBytes - 3, row + rowBytes - 3, 3);
        // Stepping 3 bytes reaches the same channel of the next pixel, so i covers every channel
        // byte except those of the first and last pixel.
        for (size_t i = 3; i < rowBytes - 3; ++i) {
            // Both products are non-negative and below 2^31; adding 32767
            // before the shift rounds to nearest with a half going down.
            const int32_t c = row[i];
            const int32_t sum = above[i] + row[i - 3] + c + row[i + 3] + below[i];
            const int32_t value = ((c * a + 32767) >> 16) - ((sum * b + 32767) >> 16);
            out[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
        }
    }
    bitmap.Assign(&sharpened);
}

} // namespace quillora
