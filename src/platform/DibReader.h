// Decoding a device-independent bitmap: an information header, its colour
// table or bit masks and the pixel rows. BMP files hold one behind a file
// header; icons hold them as their images.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillora {

struct TDibSource {
    size_t HeaderOffset = 0;
    // Where the rows start; without it they follow the colour table directly.
    std::optional<size_t> PixelOffset;
    // An icon image: the header's height covers the image and its AND mask,
    // and the fourth byte of a 32-bit pixel is alpha.
    bool IconImage = false;
};

struct TDibImage {
    TBitmap Picture;            // 24-bit, colours not yet composed with Alpha
    std::vector<uint8_t> Alpha; // one per pixel, top row first; empty when opaque
    TPaletteData ColorTable;    // indexed images only
    size_t PixelEnd = 0;        // offset just past the stored rows
};

// Bad data raises EInvalidGraphic "Bitmap image is not valid"; uncompressed
// rows that end early raise EReadError. A run-length stream that ends early
// keeps what it has decoded; pixels it never reaches (also those it skips)
// stay white.
void DecodeDib(ByteSpan data, const TDibSource& source, TDibImage& image);

} // namespace quillora
