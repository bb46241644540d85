#include "complib/PictureOperations.h"

#include "complib/bitmapStuff.h"
#include "platform/SizeCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quillora {

namespace {

enum class TTurn { Right, Left };

void Rotate(TBitmap& graphic, TTurn turn) {
    graphic.SetPixelFormat(pf24bit);
    const int32_t width = graphic.Width();
    const int32_t height = graphic.Height();
    CheckOperationSize(height, width,
                       TPeakBytes()
                           .Picture(width, height)
                           .Picture(height, width)
                           .Table(static_cast<uint64_t>(width), sizeof(uint8_t*)));
    auto turned = NewBitmap(height, width, clNone);
    turned->SetTransparent(graphic.Transparent());
    turned->SetPixelFormat(graphic.PixelFormat());
    if (width > 0 && height > 0) {
        std::vector<uint8_t*> rows(static_cast<size_t>(width));
        for (int32_t y = 0; y < width; ++y) {
            rows[static_cast<size_t>(y)] = turned->ScanLine(y);
        }
        const TBitmap& source = graphic;
        // Square tiles keep both the rows read and the rows written in cache.
        constexpr int32_t Tile = 64;
        for (int32_t y0 = 0; y0 < height; y0 += Tile) {
            const int32_t y1 = std::min(height, y0 + Tile);
            for (int32_t x0 = 0; x0 < width; x0 += Tile) {
                const int32_t x1 = std::min(width, x0 + Tile);
                for (int32_t y = y0; y < y1; ++y) {
                    const uint8_t* row = source.ScanLine(y);
                    for (int32_t x = x0; x < x1; ++x) {
                        // Right: (x, y) -> (H - 1 - y, x). Left: (x, y) -> (y, W - 1 - x).
                        uint8_t* target = turn == TTurn::Right
                                              ? rows[static_cast<size_t>(x)] +
                                                    3 * static_cast<size_t>(height - 1 - y)
                                              : rows[static_cast<size_t>(width - 1 - x)] +
                                                    3 * static_cast<size_t>(y);
                        std::memcpy(target, row + 3 * static_cast<size_t>(x), 3);
                    }
                }
            }
        }
    }
    graphic.Assign(turned.get());
}

} // namespace

void RotateRight(TBitmap& graphic) {
    Rotate(graphic, TTurn::Right);
}

void RotateLeft(TBitmap& graphic) {
    Rotate(graphic, TTurn::Left);
}

} // namespace quillora
