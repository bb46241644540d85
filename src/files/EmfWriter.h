// The enhanced-metafile writer: the picture drawn once at its size.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace quillora {

// Writes an enhanced metafile whose frame is the picture's pixel size at
// 96 dpi and whose one drawing is the picture stretched to (0, 0, width,
// height) from a 24-bit DIB. A picture with its Transparent flag set is drawn
// through a monochrome mask so that its transparent colour is left out.
// Raises EInvalidGraphic when the picture is too large for the format's
// 32-bit sizes.
void WriteEmf(const TBitmap& bitmap, TStream& stream);

} // namespace quillora
