// The JPEG writer: baseline JFIF through libjpeg at quality 90.
#pragma once

#include "files/WriteMetadata.h"
#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace quillora {

// Compresses bitmap (any pixel format, as 24-bit RGB) at quality 90 with
// force-baseline, the floating-point DCT, standard Huffman tables and 2x2 chroma subsampling, and
// appends the stream to the output. An empty picture writes nothing. libjpeg's errors raise EJPEG;
// the output stream's own errors pass through unchanged.
void WriteJpeg(const TBitmap& bitmap, TStream& stream);
// The same with an APP1 Exif segment (left out when it does not fit in one
// segment) and the ICC profile in APP2 segments after the JFIF header.
void WriteJpeg(const TBitmap& bitmap, TStream& stream, const TWriteMetadata& metadata);

// The quality of the program's JPEG files.
inline constexpr int kJpegQuality = 90;

// WriteJpeg at a chosen quality, 1 to 100.
void WriteJpegAtQuality(const TBitmap& bitmap, TStream& stream, int quality);
void WriteJpegWithMetadata(const TBitmap& bitmap, TStream& stream, int quality,
                           const TWriteMetadata& metadata);

} // namespace quillora
