// The GIF writer: colour reduction to the working palette and the LZW coder.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace quillora {

// Writes bitmap as a GIF file of one image. A 1-, 4- or 8-bit picture keeps
// its colour table; any other is reduced to the 256-entry working palette.
// A Transparent picture gets its transparent colour as an extra table entry
// when the table has room. Pictures wider or taller than 65535 pixels are
// refused with EInvalidGraphic before anything is written.
void WriteGif(const TBitmap& bitmap, TStream& stream);

} // namespace quillora
