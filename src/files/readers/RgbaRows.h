// Decoded rows of 8-bit RGB or RGBA samples into the 24-bit picture every
// reader delivers: alpha composed over white, straight or premultiplied.
#pragma once

#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>

namespace quillora {

struct TRgbaLayout {
    int Channels = 3;           // 3 (RGB) or 4 (RGBA)
    bool Premultiplied = false; // colour already multiplied by alpha
};

// One row of width pixels into a 24-bit row (blue, green, red).
void PutRgbaRow(const uint8_t* source, uint8_t* target, int32_t width, TRgbaLayout layout);

// rows holds picture's height rows of picture's width pixels, top row
// first, stride bytes apart.
void PutRgbaRows(TBitmap& picture, const uint8_t* rows, size_t stride, TRgbaLayout layout);

// Raises EOutOfMemory when a decoder's own copy of a width x height picture
// of bytesPerPixel would not fit beside the pictures the budget holds.
void CheckDecodeBuffer(int64_t width, int64_t height, uint64_t bytesPerPixel);

} // namespace quillora
