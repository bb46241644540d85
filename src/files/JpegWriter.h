// The JPEG writer: baseline JFIF through libjpeg at quality 90.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace quillora {

// Compresses bitmap (any pixel format, as 24-bit RGB) at quality 90 with
// force-baseline, the floating-point DCT, standard Huffman tables and 2x2 chroma subsampling, and
// appends the stream to the output. An empty picture writes nothing. libjpeg's errors raise EJPEG;
// the output stream's own errors pass through unchanged.
void WriteJpeg(const TBitmap& bitmap, TStream& stream);

// The quality of the program's JPEG files.
inline constexpr int kJpegQuality = 90;

// WriteJpeg at a chosen quality, 1 to 100.
void WriteJpegAtQuality(const TBitmap& bitmap, TStream& stream, int quality);

} // namespace quillora
