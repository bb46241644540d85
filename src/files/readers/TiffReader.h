// Decoding a TIFF held in memory, shared by the TIFF reader and the preview
// inside EPS files.
#pragma once

#include "platform/Bitmap.h"

namespace quillora {

// Decodes the first page into image as 24-bit RGB, alpha composed over white,
// turned upright by its Orientation tag.
// Damaged or unsupported files raise EInvalidGraphic naming libtiff's reason;
// image is left as it was then.
void DecodeTiff(ByteSpan data, TBitmap& image);

} // namespace quillora
