/*
 * Builds an upright copy of a 24-bit picture, then puts it in place of the picture. Orientations
 * that keep rows whole are mirrored row by row here, and the four that transpose go to
 * TransposePixels. The picture is read through a const alias while the copy is filled.
 */
#include "files/readers/UprightTurn.h"

#include "complib/Transpose.h"

#include <cstring>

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
        // With reverseRows, target row y takes stored row height-1-y; for height 4, target row 0
        // takes stored row 3.
        const uint8_t* source = stored.ScanLine(reverseRows ? height - 1 - y : y);
        uint8_t* target = upright.ScanLine(y);
        if (!reverseColumns) {
            std::memcpy(target, source, kPixelBytes * static_cast<size_t>(width));
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            // Pixels are copied three bytes at a time; for width 5, target pixel 0 takes stored
            // pixel 4.
            std::memcpy(PixelAt(target, x), PixelAt(source, width - 1 - x), kPixelBytes);
        }
    }
}

} // namespace

void TurnUpright(TBitmap& picture, TOrientation orientation) {
    // An empty picture returns early, so nothing is allocated for it.
    if (orientation == TOrientation::Upright || picture.Width() == 0 || picture.Height() == 0) {
        return;
    }
    const TBitmap& stored = picture;
    // This relies on the enum's order: every orientation from Transposed on exchanges width and
    // height.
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
        TransposePixels(stored, upright, false, false);
        break;
    case TOrientation::QuarterTurnRight:
        TransposePixels(stored, upright, false, true);
        break;
    case TOrientation::Transverse:
        TransposePixels(stored, upright, true, true);
        break;
    case TOrientation::QuarterTurnLeft:
        TransposePixels(stored, upright, true, false);
        break;
    }
    // This comes last because stored is the same object as picture and is read until the switch
    // ends.
    picture.Assign(&upright);
}

} // namespace quillora
