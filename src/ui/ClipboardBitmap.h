// Moving pictures between the bitmap and Qt's clipboard image.
#pragma once

#include "platform/Bitmap.h"

#include <QImage>

namespace quillora {

// The picture as a 24-bit image for the clipboard.
QImage BitmapToImage(const TBitmap& bitmap);

// A clipboard image as a bitmap that keeps its pixel format where the bitmap
// has one (Mono -> 1 bit, Indexed8 -> 8 bit with its colours, RGB888/BGR888
// -> 24 bit, RGB32/ARGB32 -> 32 bit, RGB555 -> 15 bit, RGB16 -> 16 bit,
// anything else -> 32 bit). Transparency is laid over white, as the file
// readers do: a bitmap has no alpha, and its fourth byte is never shown.
void ImageToBitmap(const QImage& image, TBitmap& bitmap);

} // namespace quillora
