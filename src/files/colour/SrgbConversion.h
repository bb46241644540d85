// Converting a loaded picture from its embedded profile to sRGB.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace quillora {

// Converts the 24-bit picture's pixels from the RGB profile (or the grey
// profile of a grey picture) to sRGB, in row bands on several threads.
// Returns false, with the pixels untouched, when there is nothing to do: no
// profile, an sRGB one, or one that is damaged, truncated, unsupported or of
// another colour model than the pixels.
bool ConvertToSrgb(TBitmap& picture, ByteSpan profile);

} // namespace quillora
