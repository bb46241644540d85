// Decoding a TIFF held in memory, shared by the TIFF reader and the preview
// inside EPS files.
#pragma once

#include "platform/Bitmap.h"

#include <cstdint>
#include <vector>

namespace quillora {

// Decodes the first page into image as 24-bit RGB, alpha composed over white,
// turned upright by its Orientation tag.
// Damaged or unsupported files raise EInvalidGraphic naming libtiff's reason;
// image is left as it was then. The ICC profile (tag 34675), if any, goes
// into profile when it is given.
void DecodeTiff(ByteSpan data, TBitmap& image, std::vector<uint8_t>* profile = nullptr);

} // namespace quillora
