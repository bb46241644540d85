// Reading and writing single pixels of any pixel format; shared by the bitmap
// and its canvas. Not for hot loops over 24-bit data, which address rows
// directly.
#pragma once

#include "platform/Bitmap.h"

#include <cstdint>
#include <memory>

namespace quillora {

// Frees picture storage: large pictures live in mappings of their own (so
// the kernel can back them with huge pages), small ones on the heap.
struct TPixelStorageRelease {
    size_t MappedBytes = 0; // 0: heap
    void operator()(uint8_t* bits) const;
};
using TPixelStorage = std::unique_ptr<uint8_t[], TPixelStorageRelease>;

struct TBitmap::Image {
    TPixelFormat Format = pf24bit;
    int32_t Width = 0;
    int32_t Height = 0;
    size_t RowSize = 0;
    TPixelStorage Bits;      // null when Width or Height is 0
    TPaletteData ColorTable; // indexed formats only
    HPALETTE Palette;

    uint8_t* Row(int32_t row) const {
        return Bits.get() + static_cast<size_t>(Height - 1 - row) * RowSize;
    }
};

// The colour (red in the low byte) of pixel x of a stored row.
TColor ReadPixel(const TBitmap::Image& image, const uint8_t* row, int32_t x);
// Stores a colour into pixel x of a row of a 15-, 16-, 24- or 32-bit image;
// indexed images take the nearest colour-table entry.
void WritePixel(const TBitmap::Image& image, uint8_t* row, int32_t x, TColor color);
// Nearest entry by squared RGB distance, lowest index on a tie.
int NearestIndex(const TPaletteData& table, TColor color);

} // namespace quillora
