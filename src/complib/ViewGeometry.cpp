/*
 * Computes where a picture sits in the view and builds the size captions. DisplayRect scales and
 * centres the picture, while the captions format pixel sizes and a two-decimal aspect.
 */
#include "complib/ViewGeometry.h"

#include <cstdio>

namespace quillora {

TRect DisplayRect(int32_t w, int32_t h, int32_t cw, int32_t ch, const TViewSettings& settings) {
    // A picture is scaled when Stretch is set, or when a proportional picture exceeds the view on
    // either side; otherwise it keeps its own size.
    if (settings.Stretch || (settings.Proportional && (w > cw || h > ch))) {
        if (settings.Proportional && w > 0 && h > 0) {
            // The aspect is a double; products and quotients are extended.
            const double aspect = static_cast<double>(w) / static_cast<double>(h);
            const long double a = aspect;
            // A wide picture fills the view's width first, then falls back to its height: 400 x
            // 200 in a 300 x 100 view gives 300 x 150, then 200 x 100.
            if (w > h) {
                w = cw;
                h = static_cast<int32_t>(static_cast<long double>(cw) / a);
                if (h > ch) {
                    h = ch;
                    w = static_cast<int32_t>(static_cast<long double>(ch) * a);
                }
            } else {
                h = ch;
                w = static_cast<int32_t>(static_cast<long double>(ch) * a);
                if (w > cw) {
                    w = cw;
                    h = static_cast<int32_t>(static_cast<long double>(cw) / a);
                }
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    TRect rect{0, 0, w, h};
    if (settings.Center) {
        // Integer halves of the spare space, negative when the picture is larger than the view.
        const int32_t dx = (cw - w) / 2;
        const int32_t dy = (ch - h) / 2;
        rect = TRect{dx, dy, dx + w, dy + h};
    }
    return rect;
}

namespace {

// numerator / denominator (both positive) with two decimals, an exact half
// rounded away from zero as the platform's number formatting does.
std::string TwoDecimals(int64_t numerator, int64_t denominator, char separator) {
    // (200n + d) / (2d) is 100n/d plus a half, floored: 4/3 gives 803 / 6 = 133, shown as 1.33.
    const int64_t hundredths = (200 * numerator + denominator) / (2 * denominator);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld%c%02lld", static_cast<long long>(hundredths / 100),
                  separator, static_cast<long long>(hundredths % 100));
    return buffer;
}

} // namespace

std::string SizeCaption(int32_t shownWidth, int32_t shownHeight, int32_t width, int32_t height,
                        char decimalSeparator) {
    int64_t num = shownWidth;
    int64_t den = shownHeight;
    // With no usable shown height, or a negative shown width, the picture's own size gives the
    // aspect, and a zero picture height becomes 1.
    if (den <= 0 || num < 0) {
        num = width;
        den = height > 0 ? height : 1;
    }
    return std::to_string(shownWidth) + "x" + std::to_string(shownHeight) + " [" +
           std::to_string(width) + "x" + std::to_string(height) + "] " +
           TwoDecimals(num, den, decimalSeparator);
}

std::string CropSizeCaption(int32_t width, int32_t height, int32_t shownWidth, int32_t shownHeight,
                            int32_t selWidth, int32_t selHeight) {
    const int32_t a = MulDiv(width, selWidth, shownWidth);
    const int32_t b = MulDiv(height, selHeight, shownHeight);
    if (a > 0 && b >= 0) {
        return "Crop Size: " + std::to_string(a) + "x" + std::to_string(b);
    }
    return {};
}

} // namespace quillora
