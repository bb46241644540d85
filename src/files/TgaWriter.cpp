#include "files/TgaWriter.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quillora {

namespace {

constexpr int32_t kMaxTgaSide = 65535;
constexpr int kMaxPacket = 128;

// Encodes one row into out (at least width * (bytesPerPixel + 1) bytes);
// returns the bytes used. Runs of equal pixels become run packets, the rest
// raw packets that stop just before a pair of equal neighbours.
size_t EncodeRow(const uint8_t* row, int32_t width, int bytesPerPixel, uint8_t* out) {
    const auto bpp = static_cast<size_t>(bytesPerPixel);
    auto equal = [row, bpp](int32_t a, int32_t b) {
        return std::memcmp(row + static_cast<size_t>(a) * bpp, row + static_cast<size_t>(b) * bpp,
                           bpp) == 0;
    };
    uint8_t* const start = out;
    int32_t p = 0;
    while (p < width) {
        const int32_t remaining = width - p;
        int32_t count = 1;
        bool run = false;
        if (remaining > 1) {
            // Distinct pixels before the first equal pair; the row's last
            // pixel is never counted, it gets a packet of its own. Counting
            // stops at a full packet.
            int32_t distinct = 0;
            while (distinct <= remaining - 2 && distinct < kMaxPacket &&
                   !equal(p + distinct, p + distinct + 1)) {
                ++distinct;
            }
            if (distinct > 0) {
                count = std::min(distinct, kMaxPacket);
            } else {
                run = true;
                count = 1;
                while (count < remaining && count < kMaxPacket && equal(p, p + count)) {
                    ++count;
                }
            }
        }
        const size_t pixelBytes = static_cast<size_t>(run ? 1 : count) * bpp;
        *out++ = static_cast<uint8_t>((run ? 0x80 : 0) | (count - 1));
        std::memcpy(out, row + static_cast<size_t>(p) * bpp, pixelBytes);
        out += pixelBytes;
        p += count;
    }
    return static_cast<size_t>(out - start);
}

void WriteColorMap(const TBitmap& bitmap, TStream& stream) {
    uint8_t map[256 * 3] = {};
    const auto table = bitmap.ColorTable();
    const size_t entries = std::min<size_t>(table.size(), 256);
    for (size_t i = 0; i < entries; ++i) {
        map[3 * i] = table[i].Blue;
        map[3 * i + 1] = table[i].Green;
        map[3 * i + 2] = table[i].Red;
    }
    stream.Write(map, sizeof(map));
}

} // namespace

void WriteTga(const TBitmap& source, TStream& stream) {
    if (source.Empty()) {
        return;
    }
    const int32_t width = source.Width();
    const int32_t height = source.Height();
    // The header's 16-bit size fields must never hold a truncated size.
    if (width > kMaxTgaSide || height > kMaxTgaSide) {
        throw EInvalidGraphic("TGA pictures cannot be wider or taller than 65535 pixels");
    }

    // 1- and 4-bit pictures are written as 8-bit colour-mapped ones; the
    // conversion works on a copy and leaves the caller's picture alone.
    TBitmap converted;
    const TBitmap* bitmap = &source;
    if (source.PixelFormat() == pf1bit || source.PixelFormat() == pf4bit) {
        converted.Assign(&source);
        converted.SetPixelFormat(pf8bit);
        bitmap = &converted;
    }
    const int bytesPerPixel = BitsPerPixel(bitmap->PixelFormat()) / 8;
    const bool colorMapped = bytesPerPixel == 1;

    stream.WriteU8(0); // no identification field
    stream.WriteU8(colorMapped ? 1 : 0);
    stream.WriteU8(colorMapped ? 9 : 10);
    stream.WriteU16LE(0);   // first colour map entry
    stream.WriteU16LE(256); // colour map length and entry size, also without a map
    stream.WriteU8(24);
    stream.WriteU16LE(0); // origin
    stream.WriteU16LE(0);
    stream.WriteU16LE(static_cast<uint16_t>(width));
    stream.WriteU16LE(static_cast<uint16_t>(height));
    stream.WriteU8(static_cast<uint8_t>(bytesPerPixel * 8));
    stream.WriteU8(0x20); // top-left origin, no attribute bits
    if (colorMapped) {
        WriteColorMap(*bitmap, stream);
    }

    std::vector<uint8_t> encoded(static_cast<size_t>(width) *
                                 static_cast<size_t>(bytesPerPixel + 1));
    for (int32_t y = 0; y < height; ++y) {
        const size_t size = EncodeRow(bitmap->ScanLine(y), width, bytesPerPixel, encoded.data());
        stream.Write(encoded.data(), size);
    }
}

} // namespace quillora
