// The WebP writer: lossy WebP through libwebp.
#pragma once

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

} // namespace quillora
