// The WebP writer: lossy WebP through libwebp.
#pragma once

#include "files/WriteMetadata.h"
#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace quillora {

// The quality of a WebP file saved without a chosen one.
inline constexpr int kWebpQuality = 80;

// Writes bitmap (any pixel format, as 24-bit RGB) as a lossy WebP file at
// quality kWebpQuality. WebP has no room for pictures wider or taller than
// 16383 pixels: those raise EInvalidGraphic and nothing is written. Encoder
// failures raise EInvalidGraphic, a write failure the stream's error.
void WriteWebp(const TBitmap& bitmap, TStream& stream);

// WriteWebp at a chosen quality, 1 to 100.
void WriteWebpAtQuality(const TBitmap& bitmap, TStream& stream, int quality);
// The same in WebP's extended format with an ICCP chunk for the profile and
// an EXIF chunk, when the metadata has them.
void WriteWebpWithMetadata(const TBitmap& bitmap, TStream& stream, int quality,
                           const TWriteMetadata& metadata);

} // namespace quillora
