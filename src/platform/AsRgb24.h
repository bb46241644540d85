// One way for writers and views that work on 24 bits a pixel to take any picture.
#pragma once

#include "platform/Bitmap.h"

namespace quillora {

// The picture itself when it holds 24 bits a pixel, else a 24-bit copy of it
// made in `copy`; the picture is not changed.
const TBitmap& AsRgb24(const TBitmap& picture, TBitmap& copy);

} // namespace quillora
