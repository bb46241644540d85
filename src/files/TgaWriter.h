// The TGA writer: run-length encoded Truevision files, top row first.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace quillora {

// Writes bitmap as an RLE TGA file (image type 10, or 9 with a 256-entry
// colour map for indexed pictures) starting at the stream's position. An
// empty picture writes nothing; one wider or taller than 65535 pixels is
// refused with EInvalidGraphic before anything is written.
void WriteTga(const TBitmap& bitmap, TStream& stream);

} // namespace quillora
