// A quick first look at a large JPEG: libjpeg shrinks it while decoding, in
// the DCT domain, for a fraction of a full decode's time. The window shows
// this while the full picture decodes.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Streams.h"

#include <cstdint>

namespace quillora {

// The full picture's size, upright: what a full load will give.
struct TFullSize {
    int32_t Width = 0;
    int32_t Height = 0;
};

// Decodes data into preview (24-bit, upright) at 1/8, 1/4, 1/2 or full size, whichever is the
// smallest that still covers coverWidth x coverHeight (upright), so that the view shrinks it rather
// than enlarging it. Refuses what the full reader refuses, with the same errors (EJPEG and the size
// checks).
TFullSize ReadJpegPreview(ByteSpan data, int32_t coverWidth, int32_t coverHeight, TBitmap& preview);

} // namespace quillora
