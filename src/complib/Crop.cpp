#include "complib/PictureOperations.h"

#include "complib/bitmapStuff.h"
#include "platform/Canvas.h"
#include "platform/SizeCheck.h"

namespace quillora {

void CropToRect(TBitmap& picture, const TRect& rect) {
    const int64_t width = static_cast<int64_t>(rect.Right) - rect.Left;
    const int64_t height = static_cast<int64_t>(rect.Bottom) - rect.Top;
    // A selection dragged straight across, or backwards, selects nothing.
    if (width <= 0 || height <= 0) {
        return;
    }
    // The picture, the copy and the copy's per-column source table.
    CheckOperationSize(width, height,
                       TPeakBytes()
                           .Picture(picture.Width(), picture.Height())
                           .Picture(width, height)
                           .Table(static_cast<uint64_t>(width), sizeof(int32_t)));
    auto cropped = NewBitmap(static_cast<int32_t>(width), static_cast<int32_t>(height), clNone);
    TCanvas& canvas = cropped->Canvas();
    canvas.CopyRect(canvas.ClipRect(), picture, rect);
    picture.Assign(cropped.get());
}

} // namespace quillora
