// Numbers of TIFF-structured data (EXIF blocks) in the data's byte order.
#pragma once

#include "platform/Streams.h"

#include <cstdint>

namespace quillora {

// Every read is checked by the caller against the size first.
class TiffNumbers {
  public:
    TiffNumbers(ByteSpan data, bool bigEndian) : FData(data), FBigEndian(bigEndian) {}
    uint16_t U16(uint64_t at) const {
        const uint16_t a = FData[at];
        const uint16_t b = FData[at + 1];
        return static_cast<uint16_t>(FBigEndian ? a << 8 | b : b << 8 | a);
    }
    uint32_t U32(uint64_t at) const {
        const uint32_t high = U16(at + (FBigEndian ? 0 : 2));
        const uint32_t low = U16(at + (FBigEndian ? 2 : 0));
        return high << 16 | low;
    }
    bool BigEndian() const { return FBigEndian; }

  private:
    ByteSpan FData;
    bool FBigEndian;
};

} // namespace quillora
