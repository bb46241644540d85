// Playing a Windows metafile (WMF) into a picture.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace quillora {

// The picture is the placeable header's bounds at its units per inch, shown
// at 96 dpi; without that header, the first window extent the records set.
void PlayWmf(ByteSpan data, TBitmap& picture);

} // namespace quillora
