#include "complib/PictureOperations.h"

#include "complib/bitmapStuff.h"
#include "platform/Canvas.h"
#include "platform/SizeCheck.h"

#include <algorithm>
#include <limits>

namespace quillora {

void DrawFrameBorder(TBitmap* bitmap, TColor bandColor, TColor edgeColor, int32_t frameWidth) {
    if (bitmap == nullptr) {
        return;
    }
    TCanvas& canvas = bitmap->Canvas();
    TRect whole;
    GraphicRect(bitmap, whole);
    canvas.Pen.SetColor(bandColor);
    // The pen is centred on the border: its inner half covers frameWidth pixels.
    const int64_t penWidth = 2 * static_cast<int64_t>(frameWidth);
    canvas.Pen.SetWidth(
        static_cast<int32_t>(std::min<int64_t>(penWidth, std::numeric_limits<int32_t>::max())));
    canvas.Brush.SetStyle(bsClear);
    canvas.Rectangle(whole);
    canvas.Brush.SetColor(edgeColor);
    canvas.FrameRect(whole);
}

void AddFrame(TBitmap* graphic, TColor bandColor, TColor edgeColor, int32_t frameWidth) {
    if (graphic == nullptr) {
        return;
    }
    // A negative width frames like 0: drawing the picture at a negative
    // offset would cut off its top and left edges.
    const int32_t margin = std::max(frameWidth, 0);
    TRect rect;
    GraphicRect(graphic, rect);
    const int64_t width = rect.Width() + 2 * static_cast<int64_t>(margin);
    const int64_t height = rect.Height() + 2 * static_cast<int64_t>(margin);
    // The picture, the framed copy and the per-column table of drawing the
    // picture onto it.
    CheckOperationSize(width, height,
                       TPeakBytes()
                           .Picture(rect.Width(), rect.Height())
                           .Picture(width, height)
                           .Table(static_cast<uint64_t>(rect.Width()), sizeof(int32_t)));
    auto framed = NewBitmap(static_cast<int32_t>(width), static_cast<int32_t>(height), clNone);
    DrawFrameBorder(framed.get(), bandColor, edgeColor, frameWidth);
    CopyGraphicProps(graphic, *framed);
    framed->Canvas().Draw(margin, margin, *graphic);
    graphic->Assign(framed.get());
}

} // namespace quillora
