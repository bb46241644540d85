/*
 * Transposes a 24-bit picture. A table of source row pointers, filled in reverse when rows are
 * reversed, makes sourceRows[x] the row that feeds target column x. The target is then filled in
 * 64 x 64 tiles, copying three bytes per pixel.
 */
#include "complib/Transpose.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quillora {

void TransposePixels(const TBitmap& source, TBitmap& target, bool reverseSourceColumns,
                     bool reverseSourceRows) {
    constexpr size_t kPixelBytes = 3;
    const int32_t sourceWidth = source.Width();
    const int32_t sourceHeight = source.Height();
    std::vector<const uint8_t*> sourceRows(static_cast<size_t>(sourceHeight));
    for (int32_t y = 0; y < sourceHeight; ++y) {
        sourceRows[static_cast<size_t>(reverseSourceRows ? sourceHeight - 1 - y : y)] =
            source.ScanLine(y);
    }
    // Square tiles keep the rows read and the rows written in cache.
    constexpr int32_t kTile = 64;
    const int32_t width = target.Width(); // sourceHeight
    const int32_t height = target.Height();
    for (int32_t y0 = 0; y0 < height; y0 += kTile) {
        const int32_t y1 = std::min(height, y0 + kTile);
        for (int32_t x0 = 0; x0 < width; x0 += kTile) {
            const int32_t x1 = std::min(width, x0 + kTile);
            for (int32_t y = y0; y < y1; ++y) {
                // Target row y reads source column y, or sourceWidth - 1 - y when columns are
                // reversed; for a 10-pixel-wide source, row 0 then reads column 9.
                const size_t column =
                    kPixelBytes *
                    static_cast<size_t>(reverseSourceColumns ? sourceWidth - 1 - y : y);
                uint8_t* row = target.ScanLine(y);
                for (int32_t x = x0; x < x1; ++x) {
                    std::memcpy(row + kPixelBytes * static_cast<size_t>(x),
                                sourceRows[static_cast<size_t>(x)] + column, kPixelBytes);
                }
            }
        }
    }
}

} // namespace quillora
