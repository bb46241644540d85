// The GIF writer: colour reduction to the working palette and the LZW coder.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace quillora {

// Writes bitmap as a GIF file (pictures wider or taller than 65535 pixels are
// refused with EInvalidGraphic before anything is written).
void WriteGif(const TBitmap& bitmap, TStream& stream);

} // namespace quillora
