// The PNG writer: the chunks, row filters and deflate settings of the
// program's PNG files, driven directly with zlib.
#pragma once

#include "files/WriteMetadata.h"
#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace quillora {

// Writes bitmap as a PNG file: IHDR, PLTE for 1-, 4- and 8-bit pictures, tRNS
// when the picture is marked transparent, IDAT chunks of 65535 bytes, IEND.
// Each row takes the better scoring of the Sub and Up filters, or None when
// both score 0; the data is deflated at level 8. Other pixel formats are
// written as 24-bit truecolour. An empty picture raises EInvalidGraphic; a
// zlib failure raises EInvalidGraphic, a write failure the stream's error.
void WritePng(const TBitmap& bitmap, TStream& stream);
// The same with an iCCP chunk holding the profile and an eXIf chunk, both
// after IHDR.
void WritePng(const TBitmap& bitmap, TStream& stream, const TWriteMetadata& metadata);

} // namespace quillora
