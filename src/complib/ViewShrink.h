// The pixels the picture view paints. A picture larger than the shown size is
// shrunk through the box (area-averaging) resampler, so that thin lines and
// text stay whole instead of breaking into dashes; a picture that fits is
// copied pixel for pixel. Kept apart from the window so that it can be
// measured and tested without one.
#pragma once

#include "platform/Bitmap.h"

#include <cstdint>
#include <vector>

namespace quillora {

// Width x height pixels, top row first, each a 32-bit premultiplied
// 0xAARRGGBB value (the layout of Qt's premultiplied ARGB32 images).
struct TViewPixels {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;
};

// The picture drawn into width x height pixels. Pixels of a Transparent
// picture that have its transparent colour come out fully transparent (and
// blend at the shrunk edges), so that the window colour shows through. An
// empty picture or size gives no pixels.
TViewPixels ShrinkForView(const TBitmap& picture, int32_t width, int32_t height);

} // namespace quillora
