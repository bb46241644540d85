// How a reader starts its picture: the common error texts, and the white
// 24-bit picture made once the declared size has passed the size checks.
#pragma once

#include "platform/Bitmap.h"

#include <cstdint>
#include <string>

namespace quillora {

// EInvalidGraphic "Cannot load image. Invalid or unexpected %s image format."
[[noreturn]] void RaiseInvalidFormat(const std::string& format);
// EInvalidGraphic "Cannot load image. %s" for a specific fault of a file.
[[noreturn]] void RaiseBadImage(const std::string& reason);

// The most pixels a picture of this width can have when each row takes
// bytesPerRow of the available bytes.
uint64_t MaxPixelsForRows(int64_t width, uint64_t bytesPerRow, uint64_t availableBytes);

// Checks the declared size against what the data can hold and against
// memory (CheckPictureSize), then makes picture a white 24-bit bitmap.
void StartPicture(TBitmap& picture, int64_t width, int64_t height, uint64_t maxPixels,
                  const std::string& format);

// A white 24-bit picture of the given size (already checked by the caller).
inline void PrepareRgbImage(TBitmap& image, int32_t width, int32_t height) {
    image.SetPixelFormat(pf24bit);
    image.SetSize(width, height);
}

// PrepareRgbImage for a decoder that writes every pixel of every row before
// the picture is used: the pixels are not made white first.
inline void PrepareRgbImageForOverwrite(TBitmap& image, int32_t width, int32_t height) {
    image.SetPixelFormat(pf24bit);
    image.SetSizeForOverwrite(width, height);
}

} // namespace quillora
