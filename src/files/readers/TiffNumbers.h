// Numbers of TIFF-structured data (EXIF blocks) in the data's byte order.
#pragma once

#include "platform/Streams.h"

#include <cstdint>

namespace quillora {

// Every read is checked by the caller against the size first.
class TiffNumbers {
  public:
    TiffNumbers(ByteSpan data, bool bigEndian) : FData(data), FBigEndian(bigEndian) {}
    uint16_t U16(uint64_t at) const { return ReadU16(FData, static_cast<size_t>(at), Order()); }
    uint32_t U32(uint64_t at) const { return ReadU32(FData, static_cast<size_t>(at), Order()); }
    bool BigEndian() const { return FBigEndian; }

  private:
    TByteOrder Order() const { return FBigEndian ? TByteOrder::Big : TByteOrder::Little; }

    ByteSpan FData;
    bool FBigEndian;
};

} // namespace quillora
