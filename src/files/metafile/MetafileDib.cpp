#include "files/metafile/MetafileDib.h"

#include "platform/DibReader.h"
#include "platform/Errors.h"

namespace quillora::metafile {

namespace {

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kCompressionEnd = 20;

// The shared decoder gives top-down 24-bit colours; the player wants them
// as pixel values, and for AlphaBlend the fourth byte of plain 32-bit rows,
// which the decoder (like the platform for such bitmaps) does not treat as
// alpha.
std::shared_ptr<const TDib> Convert(ByteSpan data, size_t headerOffset, const TDibImage& image) {
    auto dib = std::make_shared<TDib>();
    const TBitmap& picture = image.Picture;
    dib->Width = picture.Width();
    dib->Height = picture.Height();
    const auto width = static_cast<size_t>(dib->Width);
    dib->Pixels.resize(width * static_cast<size_t>(dib->Height));
    for (int32_t y = 0; y < dib->Height; ++y) {
        const uint8_t* row = picture.ScanLine(y);
        uint32_t* out = dib->Pixels.data() + static_cast<size_t>(y) * width;
        for (size_t x = 0; x < width; ++x) {
            out[x] = static_cast<uint32_t>(row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x]);
        }
    }
    dib->Alpha = image.Alpha;

    const ByteSpan header = data.subspan(headerOffset);
    const uint32_t headerSize = ReadU32(header, 0, TByteOrder::Little);
    if (headerSize == kCoreHeaderSize) {
        return dib; // always bottom-up, never 32-bit
    }
    const auto height = static_cast<int32_t>(ReadU32(header, 8, TByteOrder::Little));
    dib->BottomUp = height > 0;
    const auto bitCount = ReadU16(header, 14, TByteOrder::Little);
    // A 16-byte OS/2 header ends before the compression field; what follows
    // it is the colour table or the rows, and may be the end of the record.
    const bool hasCompression = headerSize >= kCompressionEnd && header.size() >= kCompressionEnd;
    const uint32_t compression = hasCompression ? ReadU32(header, 16, TByteOrder::Little) : kBiRgb;
    if (bitCount == 32 && compression == kBiRgb && dib->Alpha.empty()) {
        const size_t rowSize = width * 4;
        const size_t start = image.PixelEnd - rowSize * static_cast<size_t>(dib->Height);
        std::vector<uint8_t> alpha(dib->Pixels.size());
        bool used = false;
        for (int32_t r = 0; r < dib->Height; ++r) {
            const size_t y = static_cast<size_t>(dib->BottomUp ? dib->Height - 1 - r : r);
            const uint8_t* row = data.data() + start + static_cast<size_t>(r) * rowSize;
            for (size_t x = 0; x < width; ++x) {
                alpha[y * width + x] = row[4 * x + 3];
                used = used || row[4 * x + 3] != 0;
            }
        }
        // Writers without alpha leave the byte zero; such a bitmap is opaque.
        if (used) {
            dib->Alpha = std::move(alpha);
        }
    }
    return dib;
}

std::shared_ptr<const TDib> Decode(ByteSpan data, const TDibSource& source) {
    TDibImage image;
    try {
        quillora::DecodeDib(data, source, image);
    } catch (const Exception&) {
        return nullptr;
    }
    return Convert(data, source.HeaderOffset, image);
}

} // namespace

std::shared_ptr<const TDib> DecodeDib(ByteSpan record, const TDibLocation& location) {
    const auto fits = [&](size_t offset, size_t size) {
        return offset <= record.size() && size <= record.size() - offset;
    };
    if (location.HeaderSize < 16 || !fits(location.HeaderOffset, location.HeaderSize) ||
        !fits(location.BitsOffset, location.BitsSize)) {
        return nullptr;
    }
    // Only the declared rows may be read, not whatever follows them.
    const ByteSpan data = record.first(std::max(location.HeaderOffset + location.HeaderSize,
                                                location.BitsOffset + location.BitsSize));
    return Decode(data, TDibSource{location.HeaderOffset, location.BitsOffset, false});
}

std::shared_ptr<const TDib> DecodePackedDib(ByteSpan data) {
    if (data.size() < 16) {
        return nullptr;
    }
    return Decode(data, TDibSource{0, std::nullopt, false});
}

} // namespace quillora::metafile
