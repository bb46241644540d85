// The AVIF writer: AV1 in HEIF through libheif and its aom encoder.
#pragma once

#include "files/WriteMetadata.h"
#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace quillora {

// The quality of an AVIF file saved without a chosen one.
inline constexpr int kAvifQuality = 50;
// aom's speed (0 slowest to 9 fastest). Chosen by the save benchmark: a
// 12-megapixel picture saves in no more time than libvips takes at its
// default effort.
inline constexpr int kAvifSpeed = 6;

// Whether this system's libheif can encode AV1 (Debian's build does, with aom).
bool CanWriteAvif();

// Writes bitmap (any pixel format, as 24-bit RGB, 4:2:0 8-bit) as an AVIF
// file at quality kAvifQuality. Without an AV1 encoder, or when the encoder
// fails, raises EInvalidGraphic saying why; a write failure raises the
// stream's error.
void WriteAvif(const TBitmap& bitmap, TStream& stream);

// WriteAvif at a chosen quality, 1 to 100.
void WriteAvifAtQuality(const TBitmap& bitmap, TStream& stream, int quality);
// The same with the profile in the picture's colour box and the EXIF block
// as the file's Exif item, when the metadata has them.
void WriteAvifWithMetadata(const TBitmap& bitmap, TStream& stream, int quality,
                           const TWriteMetadata& metadata);

} // namespace quillora
