// Where the view draws the picture, and the caption that reports it.
#pragma once

#include "platform/Types.h"

#include <string>

namespace quillora {

struct TViewSettings {
    bool Stretch = false;
    bool Proportional = true;
    bool Center = false;
};

// The rectangle of a cw x ch view in which a w x h picture is drawn. The
// products and quotients are formed in extended precision and truncated.
TRect DisplayRect(int32_t w, int32_t h, int32_t cw, int32_t ch, const TViewSettings& settings = {});

// "SWxSH [WxH] A.AA": the shown size, the pixel size and the shown aspect
// with two decimals. With a shown height of 0 the aspect is the picture's own.
std::string SizeCaption(int32_t shownWidth, int32_t shownHeight, int32_t width, int32_t height,
                        char decimalSeparator = '.');

// "Crop Size: %dx%d" for a selection of selWidth x selHeight view pixels, or
// an empty text when the estimate is not shown (width not positive, height
// negative).
std::string CropSizeCaption(int32_t width, int32_t height, int32_t shownWidth, int32_t shownHeight,
                            int32_t selWidth, int32_t selHeight);

} // namespace quillora
