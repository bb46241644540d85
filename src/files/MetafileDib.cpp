/*
 * Decodes device-independent bitmaps held in metafile records into TDib pictures of 0xRRGGBB
 * pixels, with a separate alpha plane for 32-bit uncompressed data. ParseHeader reads either the
 * 12-byte core header or an information header of at least 40 bytes. Decode checks the format,
 * builds any colour table and unpacks each row. DecodeDib takes the header and the bits from
 * separate places inside a record, while DecodePackedDib splits one block where the colour table
 * ends. Each entry point returns null on data it rejects.
 */
#include "files/MetafileDib.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace quillora::metafile {

namespace {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

// Little-endian reads; callers check that the 2 or 4 bytes from at lie within d.
uint16_t U16(ByteSpan d, size_t at) {
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}
uint32_t U32(ByteSpan d, size_t at) {
    return static_cast<uint32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16)) |
           (static_cast<uint32_t>(d[at + 3]) << 24);
}

// Width and Height are 64-bit so that a negative 32-bit height can be negated without overflow.
struct TDibHeader {
    uint32_t Size = 0;
    int64_t Width = 0;
    int64_t Height = 0;
    uint16_t BitCount = 0;
    uint32_t Compression = BI_RGB;
    uint32_t ColorsUsed = 0;
    std::array<uint32_t, 3> Masks{};
    size_t TableOffset = 0; // within the header span
    // Bytes per colour-table entry: 4 normally, 3 for the core header's entries.
    size_t EntrySize = 4;
};

bool ParseHeader(ByteSpan h, TDibHeader& out) {
    if (h.size() < 4) {
        return false;
    }
    out.Size = U32(h, 0);
    // The core header holds unsigned 16-bit width and height and no compression field, so
    // Compression stays BI_RGB; it is accepted only when its plane count at offset 8 is 1.
    if (out.Size == kCoreHeaderSize && h.size() >= kCoreHeaderSize) {
        out.Width = U16(h, 4);
        out.Height = U16(h, 6);
        out.BitCount = U16(h, 10);
        out.TableOffset = kCoreHeaderSize;
        out.EntrySize = 3;
        return U16(h, 8) == 1;
    }
    // An information header must lie wholly inside h, because the masks and the colour table are
    // located by its Size.
    if (out.Size < kInfoHeaderSize || out.Size > h.size()) {
        return false;
    }
    // Signed 32-bit fields: a negative height marks rows stored top-down.
    out.Width = static_cast<int32_t>(U32(h, 4));
    out.Height = static_cast<int32_t>(U32(h, 8));
    out.BitCount = U16(h, 14);
    out.Compression = U32(h, 16);
    out.ColorsUsed = U32(h, 32);
    out.TableOffset = out.Size;
    if (out.Compression == BI_BITFIELDS) {
        // The masks follow a plain information header; later headers hold
        // them at the same place.
        const size_t at = kInfoHeaderSize;
        if (at + 12 > h.size()) {
            return false;
        }
        out.Masks = {U32(h, at), U32(h, at + 4), U32(h, at + 8)};
        // With a header of exactly 40 bytes, the three masks sit between it and the colour table,
        // so the table starts 12 bytes later; larger headers already contain the masks.
        if (out.Size == kInfoHeaderSize) {
            out.TableOffset += 12;
        }
    }
    return U16(h, 12) == 1;
}

// A channel under a bit mask, scaled to 0..255.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    // The field is shifted down and rescaled with rounding: mask 0x7C00 gives shift 10 and max 31,
    // so a field of 16 becomes (16*255+15)/31 = 132, and 31 becomes 255.
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    return static_cast<uint32_t>((static_cast<uint64_t>((pixel & mask) >> shift) * 255 + max / 2) /
                                 max);
}

std::shared_ptr<const TDib> Decode(ByteSpan header, ByteSpan bits) {
    TDibHeader h;
    // INT32_MIN is rejected because its magnitude does not fit the 32-bit TDib height.
    if (!ParseHeader(header, h) || h.Width <= 0 || h.Height == 0 || h.Height == INT32_MIN) {
        return nullptr;
    }
    const bool indexed = h.BitCount == 1 || h.BitCount == 4 || h.BitCount == 8;
    // Bit fields apply only to 16- and 32-bit pixels; indexed depths are accepted only
    // uncompressed.
    const bool masked = h.Compression == BI_BITFIELDS && (h.BitCount == 16 || h.BitCount == 32);
    if (!(h.Compression == BI_RGB &&
          (indexed || h.BitCount == 16 || h.BitCount == 24 || h.BitCount == 32)) &&
        !masked) {
        return nullptr;
    }
    const int64_t rows = h.Height < 0 ? -h.Height : h.Height;
    // Rows are padded to whole 32-bit words: 3 pixels at 24 bits take 72 bits, rounded up to 96,
    // so 12 bytes.
    const uint64_t rowSize = (static_cast<uint64_t>(h.Width) * h.BitCount + 31) / 32 * 4;
    // The rows must be present; that also bounds the pixel array by the data.
    if (rowSize * static_cast<uint64_t>(rows) > bits.size()) {
        return nullptr;
    }

    std::vector<uint32_t> table;
    if (indexed) {
        const uint32_t max = 1u << h.BitCount;
        const uint32_t count = h.ColorsUsed == 0 ? max : std::min(h.ColorsUsed, max);
        // The table always has 2^BitCount entries, so every index read from a row is in range;
        // entries that the count or the header does not supply stay 0.
        table.assign(max, 0);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = h.TableOffset + i * h.EntrySize;
            if (at + 3 > header.size()) {
                break;
            }
            // Entries are stored blue, green, red; a fourth byte, when EntrySize is 4, is skipped.
            table[i] =
                static_cast<uint32_t>(header[at + 2] << 16 | header[at + 1] << 8 | header[at]);
        }
    }
    if (!masked) {
        // Without explicit masks, 16-bit pixels are 5-5-5 and 32-bit pixels carry a byte per
        // channel, which Channel passes through unchanged because max is 255.
        h.Masks = h.BitCount == 16 ? std::array<uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                   : std::array<uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
    }

    auto dib = std::make_shared<TDib>();
    dib->Width = static_cast<int32_t>(h.Width);
    dib->Height = static_cast<int32_t>(rows);
    dib->BottomUp = h.Height > 0;
    const auto width = static_cast<size_t>(h.Width);
    dib->Pixels.resize(width * static_cast<size_t>(rows));
    // Only uncompressed 32-bit data takes its top byte as alpha; with bit fields that byte is
    // dropped.
    const bool alpha = h.BitCount == 32 && h.Compression == BI_RGB;
    if (alpha) {
        dib->Alpha.resize(dib->Pixels.size());
    }
    for (int64_t r = 0; r < rows; ++r) {
        const uint8_t* src = bits.data() + static_cast<size_t>(r) * rowSize;
        // Bottom-up data stores the lowest row first, so r = 0 fills the last output row.
        const auto y = static_cast<size_t>(dib->BottomUp ? rows - 1 - r : r);
        uint32_t* out = dib->Pixels.data() + y * width;
        for (size_t x = 0; x < width; ++x) {
            switch (h.BitCount) {
            case 1:
                // Pixels are packed from the most significant bit; at 4 bits the high nibble comes
                // first.
                out[x] = table[(src[x / 8] >> (7 - x % 8)) & 1];
                break;
            case 4:
                out[x] = table[(src[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F];
                break;
            case 8:
                out[x] = table[src[x]];
                break;
            case 24:
                out[x] =
                    static_cast<uint32_t>(src[3 * x + 2] << 16 | src[3 * x + 1] << 8 | src[3 * x]);
                break;
            default: {
                const uint32_t v = h.BitCount == 16
                                       ? static_cast<uint32_t>(src[2 * x] | src[2 * x + 1] << 8)
                                       : U32(ByteSpan(src, rowSize), 4 * x);
                out[x] = Channel(v, h.Masks[0]) << 16 | Channel(v, h.Masks[1]) << 8 |
                         Channel(v, h.Masks[2]);
                if (alpha) {
                    dib->Alpha[y * width + x] = static_cast<uint8_t>(v >> 24);
                }
            }
            }
        }
    }
    return dib;
}

} // namespace

std::shared_ptr<const TDib> DecodeDib(ByteSpan record, const TDibLocation& location) {
    const auto fits = [&](size_t offset, size_t size) {
        // Written as a subtraction so that offset + size cannot overflow.
        return offset <= record.size() && size <= record.size() - offset;
    };
    // An empty header is rejected here; ParseHeader in Decode also needs at least 4 bytes.
    if (location.HeaderSize == 0 || !fits(location.HeaderOffset, location.HeaderSize) ||
        !fits(location.BitsOffset, location.BitsSize)) {
        return nullptr;
    }
    return Decode(record.subspan(location.HeaderOffset, location.HeaderSize),
                  record.subspan(location.BitsOffset, location.BitsSize));
}

std::shared_ptr<const TDib> DecodePackedDib(ByteSpan data) {
    TDibHeader h;
    if (!ParseHeader(data, h)) {
        return nullptr;
    }
    uint64_t colors = 0;
    // Table sizing: an 8-bit picture with a 40-byte header and ColorsUsed 0 has 256 entries of 4
    // bytes, so its pixel bits start at byte 1064.
    if (h.BitCount <= 8) {
        const uint64_t max = uint64_t{1} << h.BitCount;
        colors = h.ColorsUsed == 0 ? max : std::min<uint64_t>(h.ColorsUsed, max);
    } else if (h.Size != kCoreHeaderSize) {
        colors = std::min<uint64_t>(h.ColorsUsed, 256); // an optional table before true colour
    }
    const uint64_t headerSize = h.TableOffset + colors * h.EntrySize;
    if (headerSize > data.size()) {
        return nullptr;
    }
    // The span handed to Decode as its header includes the table, which Decode reads only within
    // that span.
    const auto split = static_cast<size_t>(headerSize);
    return Decode(data.first(split), data.subspan(split));
}

} // namespace quillora::metafile
