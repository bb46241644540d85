#include "cli/CliModernSizes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

namespace quillora {

namespace {

// WebP's 24-bit sides: the only width the shared byte-order reader lacks.
uint32_t LittleEndian24(ByteSpan bytes, size_t at) {
    return ReadU16(bytes, at, TByteOrder::Little) | uint32_t{bytes[at + 2]} << 16;
}

bool ReadAt(const TInputFile& in, uint64_t offset, std::span<uint8_t> buffer) {
    return in.ReadAt(offset, buffer) == buffer.size();
}

// One ISO base media box: its type and where its content lies.
struct TBox {
    std::array<char, 4> Type{};
    uint64_t Content = 0; // offset of the content
    uint64_t Size = 0;    // bytes of content
    bool Is(const char* type) const { return std::memcmp(Type.data(), type, 4) == 0; }
};

// The box at offset within a stretch ending at end; empty when its header
// does not fit or its size runs past the end.
std::optional<TBox> BoxAt(std::span<const uint8_t> header, uint64_t offset, uint64_t end) {
    if (header.size() < 8) {
        return std::nullopt;
    }
    TBox box;
    std::memcpy(box.Type.data(), &header[4], 4);
    uint64_t size = ReadU32(header, 0, TByteOrder::Big);
    uint64_t headerSize = 8;
    if (size == 1) { // the size follows in 64 bits
        if (header.size() < 16) {
            return std::nullopt;
        }
        size = uint64_t{ReadU32(header, 8, TByteOrder::Big)} << 32 |
               ReadU32(header, 12, TByteOrder::Big);
        headerSize = 16;
    } else if (size == 0) { // to the end
        size = end - offset;
    }
    if (size < headerSize || size > end - offset) {
        return std::nullopt;
    }
    box.Content = offset + headerSize;
    box.Size = size - headerSize;
    return box;
}

// Calls visit for each box in the file from offset, stopping after a bounded
// number of boxes, at the first that does not fit, or when visit returns false.
void ForEachFileBox(const TInputFile& in, uint64_t offset,
                    const std::function<bool(const TBox&)>& visit) {
    for (int count = 0; count < 64 && offset < in.Size(); ++count) {
        std::array<uint8_t, 16> header{};
        const size_t got = in.ReadAt(offset, header);
        const std::optional<TBox> box = BoxAt({header.data(), got}, offset, in.Size());
        if (!box || !visit(*box)) {
            return;
        }
        offset = box->Content + box->Size;
    }
}

// The same within bytes already read.
void ForEachBox(std::span<const uint8_t> bytes, const std::function<void(const TBox&)>& visit) {
    uint64_t offset = 0;
    for (int count = 0; count < 4096 && offset < bytes.size(); ++count) {
        const std::optional<TBox> box = BoxAt(bytes.subspan(offset), offset, bytes.size());
        if (!box) {
            return;
        }
        visit(*box);
        offset = box->Content + box->Size;
    }
}

std::span<const uint8_t> ContentOf(std::span<const uint8_t> bytes, const TBox& box) {
    return bytes.subspan(box.Content, box.Size);
}

// Reads JPEG XL's bit fields, least significant bit first.
class TBitReader {
  public:
    explicit TBitReader(std::span<const uint8_t> bytes) : FBytes(bytes) {}
    uint32_t Bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++FPosition) {
            const size_t byte = FPosition / 8;
            if (byte >= FBytes.size()) {
                FOverrun = true;
                return 0;
            }
            value |= static_cast<uint32_t>(FBytes[byte] >> (FPosition % 8) & 1) << i;
        }
        return value;
    }
    bool Overrun() const { return FOverrun; }

  private:
    std::span<const uint8_t> FBytes;
    size_t FPosition = 0;
    bool FOverrun = false;
};

// A side that is not a multiple of 8: 1 + 9, 13, 18 or 30 bits.
uint64_t JxlSide(TBitReader& bits) {
    static constexpr int kWidths[] = {9, 13, 18, 30};
    return uint64_t{bits.Bits(kWidths[bits.Bits(2)])} + 1;
}

std::optional<TPictureDimensions> JxlSizeHeader(std::span<const uint8_t> header) {
    TBitReader bits(header);
    const bool small = bits.Bits(1) != 0; // both sides multiples of 8, up to 256
    const uint64_t height = small ? (uint64_t{bits.Bits(5)} + 1) * 8 : JxlSide(bits);
    // Width as a fixed ratio of the height, or given on its own.
    static constexpr std::array<std::array<uint64_t, 2>, 7> kRatios{
        {{1, 1}, {12, 10}, {4, 3}, {3, 2}, {16, 9}, {5, 4}, {2, 1}}};
    const uint32_t ratio = bits.Bits(3);
    uint64_t width = 0;
    if (ratio != 0) {
        width = height * kRatios[ratio - 1][0] / kRatios[ratio - 1][1];
    } else {
        width = small ? (uint64_t{bits.Bits(5)} + 1) * 8 : JxlSide(bits);
    }
    if (bits.Overrun()) {
        return std::nullopt;
    }
    return TPictureDimensions{width, height};
}

} // namespace

std::optional<TPictureDimensions> WebpDimensions(const TInputFile& in) {
    std::array<uint8_t, 30> head{};
    if (!ReadAt(in, 0, head) || std::memcmp(head.data(), "RIFF", 4) != 0 ||
        std::memcmp(&head[8], "WEBP", 4) != 0) {
        return std::nullopt;
    }
    const uint8_t* chunk = &head[12];
    if (std::memcmp(chunk, "VP8 ", 4) == 0 && head[23] == 0x9D && head[24] == 0x01 &&
        head[25] == 0x2A) {
        return TPictureDimensions{ReadU16(head, 26, TByteOrder::Little) & 0x3FFFu,
                                  ReadU16(head, 28, TByteOrder::Little) & 0x3FFFu};
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0 && head[20] == 0x2F) {
        const uint32_t sides = ReadU32(head, 21, TByteOrder::Little);
        return TPictureDimensions{(sides & 0x3FFF) + 1, (sides >> 14 & 0x3FFF) + 1};
    }
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        return TPictureDimensions{uint64_t{LittleEndian24(head, 24)} + 1,
                                  uint64_t{LittleEndian24(head, 27)} + 1};
    }
    return std::nullopt;
}

std::optional<TPictureDimensions> HeifDimensions(const TInputFile& in) {
    // The item boxes of a large photo take some kilobytes; more is no
    // picture worth weighing.
    constexpr uint64_t kMaxMetaBytes = 4 << 20;
    std::array<uint8_t, 8> head{};
    if (!ReadAt(in, 0, head) || std::memcmp(&head[4], "ftyp", 4) != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> meta;
    ForEachFileBox(in, 0, [&](const TBox& box) {
        if (!box.Is("meta")) {
            return true;
        }
        if (box.Size >= 4 && box.Size <= kMaxMetaBytes) {
            meta.resize(box.Size);
            if (!ReadAt(in, box.Content, meta)) {
                meta.clear();
            }
        }
        return false;
    });
    if (meta.size() < 4) {
        return std::nullopt;
    }
    std::optional<TPictureDimensions> largest;
    const std::span<const uint8_t> children = std::span<const uint8_t>(meta).subspan(4);
    ForEachBox(children, [&](const TBox& iprp) {
        if (!iprp.Is("iprp")) {
            return;
        }
        const std::span<const uint8_t> properties = ContentOf(children, iprp);
        ForEachBox(properties, [&](const TBox& ipco) {
            if (!ipco.Is("ipco")) {
                return;
            }
            const std::span<const uint8_t> list = ContentOf(properties, ipco);
            ForEachBox(list, [&](const TBox& ispe) {
                if (!ispe.Is("ispe") || ispe.Size < 12) {
                    return;
                }
                const size_t size = ispe.Content + 4; // after version and flags
                const TPictureDimensions found{ReadU32(list, size, TByteOrder::Big),
                                               ReadU32(list, size + 4, TByteOrder::Big)};
                if (!largest || found.Width * found.Height > largest->Width * largest->Height) {
                    largest = found;
                }
            });
        });
    });
    return largest;
}

std::optional<TPictureDimensions> JxlDimensions(const TInputFile& in) {
    static constexpr uint8_t kContainer[] = {0,   0,   0,    0x0C, 'J',  'X',
                                             'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    std::array<uint8_t, 12> head{};
    const size_t got = in.ReadAt(0, head);
    std::optional<uint64_t> codestream;
    if (got >= 2 && head[0] == 0xFF && head[1] == 0x0A) {
        codestream = 0;
    } else if (got == head.size() && std::memcmp(head.data(), kContainer, head.size()) == 0) {
        ForEachFileBox(in, 0, [&](const TBox& box) {
            if (box.Is("jxlc")) {
                codestream = box.Content;
            } else if (box.Is("jxlp")) {
                codestream = box.Content + 4; // after the part's index
            }
            return !codestream;
        });
    }
    if (!codestream) {
        return std::nullopt;
    }
    // The signature, then the size header: at most 2 + 2 * 32 bits.
    std::array<uint8_t, 12> header{};
    const size_t read = in.ReadAt(*codestream, header);
    if (read < 3 || header[0] != 0xFF || header[1] != 0x0A) {
        return std::nullopt;
    }
    return JxlSizeHeader(std::span<const uint8_t>(header).subspan(2, read - 2));
}

} // namespace quillora
