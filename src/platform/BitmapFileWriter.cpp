/*
 * Writes a bitmap as a BMP file in four parts: the 14-byte file header, the 40-byte information
 * header, then the 5-6-5 masks (16-bit only) or colour table (indexed only), then the rows.
 */
#include "platform/BitmapFile.h"

#include "platform/Errors.h"

#include <limits>

namespace quillora {

void WriteBmp(const TBitmap& bitmap, TStream& stream) {
    const TPixelFormat format = bitmap.PixelFormat();
    const int bits = BitsPerPixel(format);
    const int32_t width = bitmap.Width();
    const int32_t height = bitmap.Height();
    const size_t rowSize = BytesPerRow(width, format);
    // Computed in 64 bits so that a large picture cannot wrap before the size check below.
    const uint64_t imageSize = static_cast<uint64_t>(rowSize) * static_cast<uint64_t>(height);

    const auto table = bitmap.ColorTable();
    // Only indexed formats write a table; for example, 256 entries add 1024 bytes.
    const uint32_t colours = bits <= 8 ? static_cast<uint32_t>(table.size()) : 0;
    const bool bitFields = format == pf16bit;
    const uint32_t headerBytes = 14 + 40 + colours * 4 + (bitFields ? 12 : 0);
    // The file size field is 32 bits wide, so a bigger file could not state its size.
    if (imageSize + headerBytes > std::numeric_limits<uint32_t>::max()) {
        throw EInvalidGraphic("Bitmap is too large for a BMP file");
    }

    stream.WriteU8('B');
    stream.WriteU8('M');
    stream.WriteU32LE(static_cast<uint32_t>(headerBytes + imageSize));
    stream.WriteU32LE(0);
    stream.WriteU32LE(headerBytes);

    stream.WriteU32LE(40);
    stream.WriteU32LE(static_cast<uint32_t>(width));
    // A positive height marks the rows as stored bottom-up.
    stream.WriteU32LE(static_cast<uint32_t>(height));
    stream.WriteU16LE(1);
    stream.WriteU16LE(static_cast<uint16_t>(bits));
    stream.WriteU32LE(bitFields ? 3 : 0);
    stream.WriteU32LE(static_cast<uint32_t>(imageSize));
    stream.WriteU32LE(3780); // 96 dpi in pixels per metre
    stream.WriteU32LE(3780);
    stream.WriteU32LE(colours);
    stream.WriteU32LE(0);
    // Without these masks a reader takes 16-bit pixels as 5-5-5.
    if (bitFields) {
        stream.WriteU32LE(0xF800);
        stream.WriteU32LE(0x07E0);
        stream.WriteU32LE(0x001F);
    }
    for (uint32_t i = 0; i < colours; ++i) {
        const uint8_t quad[4] = {table[i].Blue, table[i].Green, table[i].Red, 0};
        stream.Write(quad, 4);
    }
    // Storage is bottom-up already: write from the bottom row to the top.
    for (int32_t y = height - 1; y >= 0; --y) {
        stream.Write(bitmap.ScanLine(y), rowSize);
    }
}

} // namespace quillora
