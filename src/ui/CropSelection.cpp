/*
 * Works out crop geometry in view pixels and maps it back to picture pixels. A ratio from the
 * aspect list sizes a strip that fills the width or height of the shown picture, and the strip's
 * position is clamped so that it stays on the picture. Free drags are normalised, clamped to the
 * picture and accepted only beyond a minimum size. The final view rectangle is then scaled to
 * source pixels.
 */
#include "ui/CropSelection.h"

#include <algorithm>
#include <cmath>

namespace quillora {

TPoint AspectForItem(int item, int userX, int userY) {
    switch (item) {
    case 0:
        return {1, 1};
    case 1:
        return {5, 4};
    case 2:
        return {4, 3};
    case 3:
        return {8, 5};
    case 4:
        return {16, 9};
    default:
        return {userX, userY};
    }
}

namespace {

// A strip of the given length starting at position, held inside 0..room.
int32_t HeldPosition(int32_t position, int32_t length, int32_t room) {
    // The upper bound is raised to 0 when the strip is longer than the room, which keeps clamp's
    // bounds ordered; room 100, length 40 and position 80 give 60.
    return std::clamp(position, 0, std::max(room - length, 0));
}

} // namespace

TRect StripRect(int32_t shownWidth, int32_t shownHeight, TPoint aspect, int32_t x, int32_t y) {
    // a is the height of a full-width strip. For a 400x300 view at 16:9 it is 225, so the strip
    // spans the full width and its top is held in 0..75.
    const int32_t a = MulDiv(shownWidth, aspect.Y, aspect.X);
    if (shownHeight < a) {
        // At 1:1 in a 400x300 view a is 400, which is taller than the view, so the strip is 300
        // wide and full height, with its left edge held in 0..100.
        const int32_t w = MulDiv(shownHeight, aspect.X, aspect.Y);
        const int32_t left = HeldPosition(x, w, shownWidth);
        return TRect{left, 0, left + w, shownHeight};
    }
    const int32_t top = HeldPosition(y, a, shownHeight);
    return TRect{0, top, shownWidth, top + a};
}

TRect NormalizedRect(const TRect& rect) {
    return TRect{std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom),
                 std::max(rect.Left, rect.Right), std::max(rect.Top, rect.Bottom)};
}

bool IsCropSelection(const TRect& selection) {
    const TRect r = NormalizedRect(selection);
    // Both sides must reach MinCropDrag, so a 100x3 rectangle is not a crop.
    return r.Right - r.Left >= MinCropDrag && r.Bottom - r.Top >= MinCropDrag;
}

bool MovedFarEnough(TPoint press, int32_t x, int32_t y) {
    // The differences are taken in 64 bits so that far-apart 32-bit coordinates cannot overflow.
    const auto distance = [](int32_t a, int32_t b) {
        return std::abs(static_cast<int64_t>(a) - static_cast<int64_t>(b));
    };
    // Unlike IsCropSelection, one axis is enough: moving 5 across and 0 down counts.
    return distance(x, press.X) >= MinCropDrag || distance(y, press.Y) >= MinCropDrag;
}

TPoint HoldInside(TPoint point, const TRect& rect) {
    // For an inverted rect the upper bound becomes Left or Top, so clamp keeps ordered bounds and
    // the point lands on that edge.
    return TPoint{std::clamp(point.X, rect.Left, std::max(rect.Left, rect.Right)),
                  std::clamp(point.Y, rect.Top, std::max(rect.Top, rect.Bottom))};
}

TRect OffsetRect(const TRect& rect, int32_t dx, int32_t dy) {
    return TRect{rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy};
}

namespace {

int32_t ScaleEdge(int32_t edge, double scale) {
    // The product is extended; lrint rounds half to even in the default mode.
    const long double product = static_cast<long double>(edge) * static_cast<long double>(scale);
    return static_cast<int32_t>(std::llrint(product));
}

} // namespace

TRect CropSourceRect(const TRect& selection, int32_t width, int32_t height, int32_t shownWidth,
                     int32_t shownHeight) {
    // Width 1000 shown at 400 gives sx 2.5. An edge at 3 maps to 7.5, which rounds to 8, and an
    // edge at 1 maps to 2.5, which rounds to 2.
    const auto sx = static_cast<double>(static_cast<long double>(width) / shownWidth);
    const auto sy = static_cast<double>(static_cast<long double>(height) / shownHeight);
    return TRect{ScaleEdge(selection.Left, sx), ScaleEdge(selection.Top, sy),
                 ScaleEdge(selection.Right, sx), ScaleEdge(selection.Bottom, sy)};
}

} // namespace quillora
