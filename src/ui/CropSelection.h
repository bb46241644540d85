// The geometry of the two crop gestures: the aspect strip that follows the
// pointer, and the mapping of a view rectangle to picture pixels.
#pragma once

#include "platform/Types.h"

namespace quillora {

// The ratio of aspect item 0..4 ("1:1" .. "16:9"); item 5 is the user ratio.
TPoint AspectForItem(int item, int userX, int userY);

// The strip of ratio aspect (X wide to Y high) for the pointer at (x, y) in a
// view showing the picture shownWidth x shownHeight: full width with its top
// at y, or full height with its left edge at x when a full-width strip would
// be taller than the view. Its size is fixed; its position is held so that it
// never reaches past the shown picture, which would crop white that was never
// in the picture.
TRect StripRect(int32_t shownWidth, int32_t shownHeight, TPoint aspect, int32_t x, int32_t y);

// The rectangle with its corners in order: a drag up or to the left selects
// what the drag the other way does.
TRect NormalizedRect(const TRect& rect);

// The view pixels a gesture must span before it crops: less is a click or a
// slip of the hand, and must not wreck the picture.
inline constexpr int32_t MinCropDrag = 5;

// Whether a free rectangle is a crop at all: at least MinCropDrag view
// pixels wide and tall, in whatever direction it was dragged.
bool IsCropSelection(const TRect& selection);

// Whether the pointer at (x, y) has gone MinCropDrag view pixels or more
// from the press, across or down.
bool MovedFarEnough(TPoint press, int32_t x, int32_t y);

// The point held inside rect (edges included): a free rectangle never
// reaches past the shown picture.
TPoint HoldInside(TPoint point, const TRect& rect);

// rect moved by (dx, dy).
TRect OffsetRect(const TRect& rect, int32_t dx, int32_t dy);

// The picture rectangle under a view selection: each edge scaled by
// width / shownWidth (or height / shownHeight, formed in extended precision,
// rounded to a double) and rounded half to even. Neither normalised nor
// clamped. The shown sizes must not be 0.
TRect CropSourceRect(const TRect& selection, int32_t width, int32_t height, int32_t shownWidth,
                     int32_t shownHeight);

} // namespace quillora
