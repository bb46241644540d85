/*
 * Raises the readers' shared load errors and sizes a picture before allocating it. StartPicture
 * passes width and height to CheckPictureSize first, and only then makes the 24-bit bitmap.
 */
#include "files/readers/PictureStart.h"

#include "platform/Errors.h"
#include "platform/SizeCheck.h"

namespace quillora {

void RaiseInvalidFormat(const std::string& format) {
    throw EInvalidGraphic("Cannot load image. Invalid or unexpected " + format + " image format.");
}

void RaiseBadImage(const std::string& reason) {
    throw EInvalidGraphic("Cannot load image. " + reason);
}

uint64_t MaxPixelsForRows(int64_t width, uint64_t bytesPerRow, uint64_t availableBytes) {
    if (width <= 0 || bytesPerRow == 0) {
        return 0;
    }
    // Whole rows only: width 100, bytesPerRow 300 and 1000 bytes give 3 rows, so 300 pixels.
    const uint64_t rows = availableBytes / bytesPerRow;
    const auto columns = static_cast<uint64_t>(width);
    // Saturate rather than wrap: the caller only compares against it.
    return rows > UINT64_MAX / columns ? UINT64_MAX : rows * columns;
}

void StartPicture(TBitmap& picture, int64_t width, int64_t height, uint64_t maxPixels,
                  const std::string& format) {
    CheckPictureSize(width, height, maxPixels, format);
    // Reached only once CheckPictureSize has returned, so an oversized declaration throws before
    // SetSize allocates.
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
}

} // namespace quillora
