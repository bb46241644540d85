// Turning a picture about its diagonal, the pixel work of quarter turns.
#pragma once

#include "platform/Bitmap.h"

namespace quillora {

// Fills target, a 24-bit picture of source's height x width, with source
// (24-bit) turned about its diagonal: target pixel (x, y) is source pixel
// (y, x), with the source's columns and/or rows taken in reverse. A quarter
// turn right reverses the rows, a left one the columns.
void TransposePixels(const TBitmap& source, TBitmap& target, bool reverseSourceColumns,
                     bool reverseSourceRows);

} // namespace quillora
