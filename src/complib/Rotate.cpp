/*
 * Turns a picture a quarter turn in place. Rotate makes it 24-bit and checks that both pictures
 * and a row table fit. It then builds a height x width bitmap with the same transparency and pixel
 * format, fills it through TransposePixels and assigns it back.
 */
#include "complib/PictureOperations.h"

#include "complib/Transpose.h"
#include "complib/bitmapStuff.h"
#include "platform/SizeCheck.h"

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
                           .Table(static_cast<uint64_t>(height), sizeof(uint8_t*)));
    auto turned = NewBitmap(height, width, clNone);
    turned->SetTransparent(graphic.Transparent());
    turned->SetPixelFormat(graphic.PixelFormat());
    // A picture with no pixels still has its sides swapped.
    if (width > 0 && height > 0) {
        TransposePixels(graphic, *turned, turn == TTurn::Left, turn == TTurn::Right);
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
