// Device-independent bitmaps embedded in metafile records, decoded into
// plain pixel arrays the player samples from.
#pragma once

#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillora::metafile {

struct TDib {
    int32_t Width = 0;
    int32_t Height = 0;
    // Stored bottom-up: the source rectangles of the DIB-to-device records
    // then count rows from the bottom.
    bool BottomUp = true;
    std::vector<uint32_t> Pixels; // 0x00RRGGBB, top row first
    std::vector<uint8_t> Alpha;   // one per pixel, top row first; empty when opaque

    uint32_t At(int32_t x, int32_t y) const {
        return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
    }
};

// Where a record keeps its bitmap: the information header with its colour
// table, and the pixel rows, as offsets and sizes within the record.
struct TDibLocation {
    size_t HeaderOffset = 0;
    size_t HeaderSize = 0;
    size_t BitsOffset = 0;
    size_t BitsSize = 0;
};

// Decodes the bitmap of a record; null when the location or the bitmap is
// not valid (the record is then skipped, as the platform skips a call that
// fails).
std::shared_ptr<const TDib> DecodeDib(ByteSpan record, const TDibLocation& location);

// A packed DIB (header, colour table and rows back to back), as the Windows
// metafile records hold them.
std::shared_ptr<const TDib> DecodePackedDib(ByteSpan data);

} // namespace quillora::metafile
