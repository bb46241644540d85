#include "ui/CropSelection.h"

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

TRect StripRect(int32_t shownWidth, int32_t shownHeight, TPoint aspect, int32_t x, int32_t y) {
    const int32_t a = MulDiv(shownWidth, aspect.Y, aspect.X);
    if (shownHeight < a) {
        return TRect{x, 0, x + MulDiv(shownHeight, aspect.X, aspect.Y), shownHeight};
    }
    return TRect{0, y, shownWidth, y + a};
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
    const auto sx = static_cast<double>(static_cast<long double>(width) / shownWidth);
    const auto sy = static_cast<double>(static_cast<long double>(height) / shownHeight);
    return TRect{ScaleEdge(selection.Left, sx), ScaleEdge(selection.Top, sy),
                 ScaleEdge(selection.Right, sx), ScaleEdge(selection.Bottom, sy)};
}

} // namespace quillora
