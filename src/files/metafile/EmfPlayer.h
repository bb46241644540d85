// Playing an enhanced metafile (EMF) into a picture.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace quillora {

// The picture is the header's frame (hundredths of a millimetre) at 96 dpi.
void PlayEmf(ByteSpan data, TBitmap& picture);

} // namespace quillora
