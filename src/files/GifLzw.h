// The LZW coder of the GIF writer.
#pragma once

#include "platform/Streams.h"

#include <cstdint>
#include <span>

namespace quillora {

// Writes the image data of one GIF image: the minimum code size byte, the
// LZW codes of pixels packed into data sub-blocks of at most 255 bytes, and
// the block terminator. minCodeSize is 2 to 8; a pixel of 2^minCodeSize or
// more raises EInvalidGraphic "Color not in color table".
void WriteGifImageData(std::span<const uint8_t> pixels, int minCodeSize, TStream& stream);

} // namespace quillora
