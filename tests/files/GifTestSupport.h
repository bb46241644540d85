// Shared by the GIF writer tests: decoding with giflib, and the mapping the
// writer is expected to produce, built from the plain nearest-entry search.
#pragma once

#include "platform/Bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillora::test {

struct DecodedGif {
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    int ImageCount = 0;
    std::vector<TPaletteEntry> ColorTable; // the first image's local table
    std::vector<uint8_t> Indices;          // the first image, top row first
    int TransparentIndex = -1;
};

// The blocks of a file holding at most one image, read byte by byte; a layout
// other than the writer's fails the calling test.
struct GifLayout {
    std::string Version;                   // "87a" or "89a"
    std::vector<uint8_t> Screen;           // the 7 bytes of the logical screen descriptor
    std::vector<uint8_t> Control;          // the graphic control extension, empty if none
    std::vector<uint8_t> Descriptor;       // the image descriptor, empty if no image
    std::vector<TPaletteEntry> ColorTable; // all 2^b entries written
    int MinCodeSize = 0;
};
GifLayout ParseLayout(const std::vector<uint8_t>& bytes);

// Decodes a whole GIF file from memory with giflib; a decoding error fails
// the calling test (the result is then empty).
DecodedGif DecodeGif(const std::vector<uint8_t>& bytes);

// The working palette and the per-pixel indices a 24-bit picture reduces to,
// pixels mapped with the plain search over all 256 entries.
struct ExpectedReduction {
    std::vector<TPaletteEntry> Palette;
    std::vector<uint8_t> Indices;
};
ExpectedReduction ReduceLikeTheWriter(const TBitmap& bitmap);

// Writes bitmap as a GIF into memory.
std::vector<uint8_t> GifBytes(const TBitmap& bitmap);

} // namespace quillora::test
