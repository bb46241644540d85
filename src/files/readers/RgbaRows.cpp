#include "files/readers/RgbaRows.h"

#include "files/readers/SampleConversion.h"
#include "platform/Errors.h"

#include <string>

namespace quillora {

void PutRgbaRow(const uint8_t* source, uint8_t* target, int32_t width, TRgbaLayout layout) {
    if (layout.Channels == 3) {
        for (int32_t x = 0; x < width; ++x) {
            PutRgb(target, x, source[3 * x], source[3 * x + 1], source[3 * x + 2]);
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = source + static_cast<size_t>(x) * 4;
        const uint32_t alpha = p[3];
        if (layout.Premultiplied) {
            // c * a already stored; white adds the uncovered share. A
            // damaged file can hold colour above its alpha, hence the clamp.
            auto over = [alpha](uint32_t c) {
                const uint32_t v = c + (255 - alpha);
                return static_cast<uint8_t>(v > 255 ? 255 : v);
            };
            PutRgb(target, x, over(p[0]), over(p[1]), over(p[2]));
        } else {
            PutRgb(target, x, SampleOverWhite(p[0], alpha, 255), SampleOverWhite(p[1], alpha, 255),
                   SampleOverWhite(p[2], alpha, 255));
        }
    }
}

void PutRgbaRows(TBitmap& picture, const uint8_t* rows, size_t stride, TRgbaLayout layout) {
    for (int32_t y = 0; y < picture.Height(); ++y) {
        PutRgbaRow(rows + static_cast<size_t>(y) * stride, picture.ScanLine(y), picture.Width(),
                   layout);
    }
}

void CheckDecodeBuffer(int64_t width, int64_t height, uint64_t bytesPerPixel) {
    // Sizes were checked against the pixel limit already, so this cannot wrap.
    const auto bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bytesPerPixel;
    if (bytes > PictureMemoryBudget()) {
        throw EOutOfMemory("Not enough memory for a " + std::to_string(width) + "x" +
                           std::to_string(height) + " picture");
    }
}

} // namespace quillora
