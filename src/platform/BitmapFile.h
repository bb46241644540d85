// The Windows BMP file format, the bitmap's own file format.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace quillora {

inline constexpr const char* SInvalidBitmap = "Bitmap image is not valid";

// Decodes a BMP file into bitmap as a 24-bit picture (the colour table of an
// indexed file becomes the bitmap's palette). Bad data raises EInvalidGraphic
// "Bitmap image is not valid"; data that ends early raises EReadError.
void ReadBmp(ByteSpan data, TBitmap& bitmap);

// Writes bitmap as a BMP file of its own pixel format: file header, a
// 40-byte information header, the colour table or bit masks, bottom-up rows.
void WriteBmp(const TBitmap& bitmap, TStream& stream);

} // namespace quillora
