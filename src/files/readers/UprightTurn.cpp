#include "files/readers/UprightTurn.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quillora {

namespace {

constexpr size_t kPixelBytes = 3;

uint8_t* PixelAt(uint8_t* row, int32_t x) {
    return row + kPixelBytes * static_cast<size_t>(x);
}
const uint8_t* PixelAt(const uint8_t* row, int32_t x) {
    return row + kPixelBytes * static_cast<size_t>(x);
}

// Orientations 2 to 4: whole rows keep together, maybe reversed.
void MirrorRows(const TBitmap& stored, TBitmap& upright, bool reverseRows, bool reverseColumns) {
    const int32_t width = stored.Width();
    const int32_t height = stored.Height();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* source = stored.ScanLine(reverseRows ? height - 1 - y : y);
        uint8_t* target = upright.ScanLine(y);
        if (!reverseColumns) {
            std::memcpy(target, source, kPixelBytes * static_cast<size_t>(width));
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            std::memcpy(PixelAt(target, x), PixelAt(source, width - 1 - x), kPixelBytes);
        }
    }
}

// Orientations 5 to 8: upright pixel (x, y) comes from stored column y (or
// its mirror) and stored row x (or its mirror).
void Transpose(const TBitmap& stored, TBitmap& upright, bool reverseStoredColumns,
               bool reverseStoredRows) {
    const int32_t storedWidth = stored.Width();
    const int32_t storedHeight = stored.Height();
    std::vector<const uint8_t*> sourceRows(static_cast<size_t>(storedHeight));
    for (int32_t y = 0; y < storedHeight; ++y) {
        sourceRows[static_cast<size_t>(reverseStoredRows ? storedHeight - 1 - y : y)] =
            stored.ScanLine(y);
    }
    // Square tiles keep the rows read and the rows written in cache.
    constexpr int32_t kTile = 64;
    const int32_t width = upright.Width(); // storedHeight
    const int32_t height = upright.Height();
    for (int32_t y0 = 0; y0 < height; y0 += kTile) {
        const int32_t y1 = std::min(height, y0 + kTile);
        for (int32_t x0 = 0; x0 < width; x0 += kTile) {
            const int32_t x1 = std::min(width, x0 + kTile);
            for (int32_t y = y0; y < y1; ++y) {
                const int32_t column = reverseStoredColumns ? storedWidth - 1 - y : y;
                uint8_t* target = upright.ScanLine(y);
                for (int32_t x = x0; x < x1; ++x) {
                    std::memcpy(PixelAt(target, x),
                                PixelAt(sourceRows[static_cast<size_t>(x)], column), kPixelBytes);
                }
            }
        }
    }
}

} // namespace

void TurnUpright(TBitmap& picture, TOrientation orientation) {
    if (orientation == TOrientation::Upright || picture.Width() == 0 || picture.Height() == 0) {
        return;
    }
    const TBitmap& stored = picture;
    const bool transposes = orientation >= TOrientation::Transposed;
    TBitmap upright;
    upright.SetPixelFormat(pf24bit);
    // Every pixel of every row is written below.
    upright.SetSizeForOverwrite(transposes ? stored.Height() : stored.Width(),
                                transposes ? stored.Width() : stored.Height());
    switch (orientation) {
    case TOrientation::Upright:
        break;
    case TOrientation::Mirrored:
        MirrorRows(stored, upright, false, true);
        break;
    case TOrientation::HalfTurn:
        MirrorRows(stored, upright, true, true);
        break;
    case TOrientation::Flipped:
        MirrorRows(stored, upright, true, false);
        break;
    case TOrientation::Transposed:
        Transpose(stored, upright, false, false);
        break;
    case TOrientation::QuarterTurnRight:
        Transpose(stored, upright, false, true);
        break;
    case TOrientation::Transverse:
        Transpose(stored, upright, true, true);
        break;
    case TOrientation::QuarterTurnLeft:
        Transpose(stored, upright, true, false);
        break;
    }
    picture.Assign(&upright);
}

} // namespace quillora
