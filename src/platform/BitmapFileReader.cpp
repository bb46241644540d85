#include "platform/BitmapFile.h"

#include "platform/Errors.h"

#include <cstring>

namespace quillora {

// Interim reader: uncompressed 24-bit files with a 40-byte header.
void ReadBmp(ByteSpan data, TBitmap& bitmap) {
    TByteReader in(data);
    if (in.U8() != 'B' || in.U8() != 'M') {
        throw EInvalidGraphic(SInvalidBitmap);
    }
    in.Skip(8);
    const uint32_t offBits = in.U32LE();
    const uint32_t headerSize = in.U32LE();
    const int32_t width = in.I32LE();
    const int32_t height = in.I32LE();
    in.Skip(2);
    const uint16_t bits = in.U16LE();
    const uint32_t compression = in.U32LE();
    if (headerSize < 40 || width <= 0 || height == 0 || bits != 24 || compression != 0) {
        throw EInvalidGraphic(SInvalidBitmap);
    }
    const int32_t rows = height < 0 ? -height : height;
    const size_t rowSize = BytesPerRow(width, pf24bit);
    in.Seek(offBits);
    if (static_cast<uint64_t>(rowSize) * static_cast<uint64_t>(rows) > in.Remaining()) {
        throw EReadError(SReadError);
    }
    TBitmap result;
    result.SetPixelFormat(pf24bit);
    result.SetSize(width, rows);
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t y = height < 0 ? i : rows - 1 - i;
        std::memcpy(result.ScanLine(y), in.Read(rowSize).data(), rowSize);
    }
    bitmap.Assign(&result);
}

void TBitmap::LoadFromStream(ByteSpan data) {
    ReadBmp(data, *this);
}

void TBitmap::SaveToStream(TStream& stream) const {
    WriteBmp(*this, stream);
}

} // namespace quillora
