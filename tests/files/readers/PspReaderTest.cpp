/*
 * Builds Paint Shop Pro files in memory and checks what the PSP reader decodes from them.
 * TPspWriter emits each piece as a block: the general attributes, palettes, channels, layers and a
 * composite bank holding a thumbnail and the full composite image. Blocks are framed differently
 * for major version 3 than for later versions, and File() joins them behind the signature header.
 * The tests decode composites in every compression and bit depth, fall back to the first raster
 * layer when no composite is present, and patch, truncate or mis-declare files to check the
 * exception classes thrown.
 */
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include "files/ReaderFixture.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>

namespace quillora {
namespace {

using test::At;
using test::Rgb;
using test::TBytes;

enum { kNone = 0, kRle = 1, kLz77 = 2 };

// Builds Paint Shop Pro files: version 5 (major 3) blocks carry an extra
// initial-length field, version 6 and later chunks start with their size.
class TPspWriter {
  public:
    // Major 3 selects the version 5 layout; any other value selects the version 6 and later
    // layout.
    explicit TPspWriter(int major) : FMajor(major) {}
    bool V5() const { return FMajor == 3; }

    // Every block starts with "~BK", a zero byte and a little-endian id. Version 5 adds a zero
    // 4-byte field before the body size.
    TBytes Block(int id, const TBytes& body) const {
        TBytes b;
        b.Text("~BK").U8(0).U16LE(id);
        if (V5()) {
            b.U32LE(0);
        }
        return b.U32LE(static_cast<int64_t>(body.Size())).Bytes(body);
    }
    // Version 6 chunks: their size, the fields, and extra bytes a newer
    // writer might add (which readers skip).
    TBytes Chunk(const TBytes& fields, size_t extra = 3) const {
        if (V5()) {
            return fields;
        }
        return TBytes()
            .U32LE(static_cast<int64_t>(4 + fields.Size() + extra))
            .Bytes(fields)
            .Fill(extra, 0xEE);
    }

    TBytes File(const std::vector<TBytes>& blocks) const {
        TBytes out;
        // The signature text is padded to 32 bytes, so the major version sits at offset 32 and the
        // minor version at 34.
        out.Text("Paint Shop Pro Image File\n\x1a", 32).U16LE(FMajor).U16LE(0);
        for (const TBytes& b : blocks) {
            out.Bytes(b);
        }
        return out;
    }

    // Block 0, which the reader needs for the canvas size. The colour count is capped at 1 << 24
    // so the shift stays within int for 48-bit files.
    TBytes Attributes(int w, int h, int compression, int bits, bool grey = false) const {
        TBytes f;
        f.U32LE(w)
            .U32LE(h)
            .Fill(8, 0)
            .U8(1)
            .U16LE(compression)
            .U16LE(bits)
            .U16LE(1)
            .U32LE(1 << std::min(bits, 24));
        f.U8(grey ? 1 : 0).U32LE(0).U32LE(0).U16LE(1);
        // Version 6 and later carry one more 4-byte field at the end.
        if (!V5()) {
            f.U32LE(1);
        }
        return Block(0, Chunk(f));
    }

    // Entries are written blue, green, red, then a zero byte. In version 6 only the count sits
    // inside the size-prefixed chunk (with no extra bytes), and the entries follow it.
    TBytes Palette(const std::function<Rgb(int)>& colour, int count = 256) const {
        TBytes f;
        f.U32LE(count);
        TBytes entries;
        for (int i = 0; i < count; ++i) {
            const Rgb c = colour(i);
            entries.U8(c[2]).U8(c[1]).U8(c[0]).U8(0);
        }
        return Block(2, V5() ? f.Bytes(entries) : Chunk(f, 0).Bytes(entries));
    }

    // rows holds height rows of rowBytes each, unpadded.
    TBytes Channel(int bitmapType, int channelType, int compression,
                   const std::vector<std::vector<uint8_t>>& rows) const {
        std::vector<uint8_t> raw;
        for (const auto& row : rows) {
            raw.insert(raw.end(), row.begin(), row.end());
            // Stored channels pad their rows to four bytes.
            for (size_t k = row.size(); compression == kNone && k % 4 != 0; ++k) {
                raw.push_back(0);
            }
        }
        const std::vector<uint8_t> data = Compress(raw, compression);
        TBytes f;
        // The compressed size, uncompressed size, bitmap type and channel type go inside the
        // chunk. The channel data follows the chunk, outside its size.
        f.U32LE(static_cast<int64_t>(data.size()))
            .U32LE(static_cast<int64_t>(raw.size()))
            .U16LE(bitmapType)
            .U16LE(channelType);
        return Block(5, Chunk(f).Bytes(data));
    }

    static std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw, int compression) {
        if (compression == kLz77) {
            // LZ77 is zlib deflate at level 9. The buffer is sized by compressBound, then shrunk
            // to the length compress2 reports.
            uLongf size = compressBound(static_cast<uLong>(raw.size()));
            std::vector<uint8_t> out(size);
            compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
            out.resize(size);
            return out;
        }
        if (compression == kNone) {
            return raw;
        }
        // Runs as 128 + count and the byte, literals as count and the bytes.
        TBytes out;
        // Unlike PackBits, a run header here is 128 + count, so four bytes of 250 become 132 and
        // 250. A literal header is the plain count. The cap of 127 keeps a run header within one
        // byte.
        test::SplitPackets(
            raw, 2, 127,
            [&](size_t count, uint8_t value) { out.U8(128 + static_cast<int>(count)).U8(value); },
            [&](size_t first, size_t count) {
                out.U8(static_cast<int>(count));
                for (size_t k = 0; k < count; ++k) {
                    out.U8(raw[first + k]);
                }
            });
        return out.Data();
    }

    // A layer of the given rectangles (left, top, right, bottom) holding blocks.
    TBytes Layer(int type, std::array<int, 4> image, std::array<int, 4> saved,
                 const std::vector<TBytes>& channels, bool extension = false) const {
        TBytes info;
        if (V5()) {
            // Version 5 names fill a fixed 256-byte field. Later versions write a 2-byte length
            // followed by the text.
            info.Text("Layer", 256);
        } else {
            info.U16LE(5).Text("Layer");
        }
        info.U8(type);
        // The image rectangle comes first, then the saved rectangle, each as left, top, right and
        // bottom.
        for (int v : image) {
            info.U32LE(v);
        }
        for (int v : saved) {
            info.U32LE(v);
        }
        info.U8(255).U8(0).U8(1).U8(0).U8(0).Fill(32, 0).U8(0).U8(0).U8(0).U16LE(5).Fill(40, 0);
        TBytes body;
        // In version 5 the two counts are appended straight to the info. Later versions put them
        // in their own chunk with no extra bytes, optionally after a block 0x21 of filler that the
        // reader must skip.
        if (V5()) {
            body.Bytes(info.U16LE(1).U16LE(static_cast<int>(channels.size())));
        } else {
            body.Bytes(Chunk(info));
            if (extension) {
                body.Bytes(Block(0x21, TBytes().Fill(12, 0x21)));
            }
            body.Bytes(Chunk(TBytes().U16LE(1).U16LE(static_cast<int>(channels.size())), 0));
        }
        for (const TBytes& c : channels) {
            body.Bytes(c);
        }
        return Block(4, body);
    }

    // A composite bank: a JPEG thumbnail, then the composite image.
    TBytes CompositeBank(int w, int h, int bits, int compression,
                         const std::vector<TBytes>& parts) const {
        // The bank chunk's count of 2 matches the two attribute blocks that follow. The first (2 ×
        // 2, 24 bits, compression 3, type 1) describes the thumbnail, whose body is block 18 of 20
        // 0xFF bytes. The second (type 0) describes the composite held in block 9.
        TBytes bank = Chunk(TBytes().U32LE(2), 0);
        auto attributes = [&](int aw, int ah, int abits, int acompression, int type) {
            return Block(17, Chunk(TBytes()
                                       .U32LE(aw)
                                       .U32LE(ah)
                                       .U16LE(abits)
                                       .U16LE(acompression)
                                       .U16LE(1)
                                       .U32LE(0)
                                       .U16LE(type),
                                   0));
        };
        bank.Bytes(attributes(2, 2, 24, 3, 1)).Bytes(attributes(w, h, bits, compression, 0));
        bank.Bytes(Block(18, TBytes().Fill(20, 0xFF)));
        // The composite image chunk carries 1 and the number of parts. The parts are channel
        // blocks, optionally preceded by a palette block.
        TBytes image = Chunk(TBytes().U16LE(1).U16LE(static_cast<int>(parts.size())), 0);
        for (const TBytes& p : parts) {
            image.Bytes(p);
        }
        return Block(16, bank.Bytes(Block(9, image)));
    }

  private:
    int FMajor;
};

using TRows = std::vector<std::vector<uint8_t>>;

// Builds rows[y][x] from value(x, y), truncated to a byte.
TRows Plane(int w, int h, const std::function<int(int, int)>& value) {
    TRows rows(h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            rows[y].push_back(static_cast<uint8_t>(value(x, y)));
        }
    }
    return rows;
}

// Red is fixed at 250 for x < 3, which gives runs for RLE. The other components wrap modulo 256.
Rgb Colour(int x, int y) {
    return {x < 3 ? 250 : x * 40 % 256, y * 60 % 256, (x + y) * 25 % 256};
}

// Channel types 1, 2 and 3 are red, green and blue. The tests pass bitmap type 8 for composite
// channels and 0 for layer channels.
std::vector<TBytes> RgbChannels(const TPspWriter& psp, int w, int h, int compression,
                                int bitmapType) {
    std::vector<TBytes> channels;
    for (int c = 0; c < 3; ++c) {
        channels.push_back(psp.Channel(bitmapType, c + 1, compression,
                                       Plane(w, h, [&](int x, int y) { return Colour(x, y)[c]; })));
    }
    return channels;
}

TEST(PspReaderTest, FixtureFilesMatchTheirReferences) {
    test::ExpectFixturesMatch(TPSPGraphicClassRef, "psp");
}

TEST(PspReaderTest, CompositeImageInEveryCompression) {
    const int w = 7;
    const int h = 3;
    for (int compression : {kNone, kRle, kLz77}) {
        const TPspWriter psp(6);
        // A layer of another picture: the composite wins.
        const TBytes layers = psp.Block(
            3,
            psp.Layer(1, {0, 0, w, h}, {0, 0, w, h},
                      {psp.Channel(0, 1, compression, Plane(w, h, [](int, int) { return 9; }))}));
        const TBytes file = psp.File(
            {psp.Attributes(w, h, compression, 24), layers,
             psp.CompositeBank(w, h, 24, compression, RgbChannels(psp, w, h, compression, 8))});
        const test::RgbImage image = test::Decode(TPSPGraphicClassRef, file);
        ASSERT_EQ(image.Width, w);
        ASSERT_EQ(image.Height, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(At(image, x, y), Colour(x, y))
                    << "compression " << compression << " at " << x << "," << y;
            }
        }
    }
}

TEST(PspReaderTest, PalettedDeepAndMaskedComposites) {
    const TPspWriter psp(8);
    auto palette = [](int i) { return Rgb{i, 255 - i, i / 2}; };
    // 8-bit indices with the composite's own palette.
    const TBytes indexed = psp.File(
        {psp.Attributes(3, 1, kRle, 8),
         psp.CompositeBank(3, 1, 8, kRle,
                           {psp.Palette(palette), psp.Channel(8, 0, kRle, {{0, 100, 255}})})});
    const test::RgbImage pal = test::Decode(TPSPGraphicClassRef, indexed);
    EXPECT_EQ(At(pal, 1, 0), palette(100));
    EXPECT_EQ(At(pal, 2, 0), palette(255));

    // 4-bit indices packed two to a byte, with the file's global palette.
    const TBytes packed =
        psp.File({psp.Attributes(3, 1, kNone, 4), psp.Palette(palette, 16),
                  psp.CompositeBank(3, 1, 4, kNone, {psp.Channel(8, 0, kNone, {{0x5F, 0x20}})})});
    const test::RgbImage nibbles = test::Decode(TPSPGraphicClassRef, packed);
    EXPECT_EQ(At(nibbles, 0, 0), palette(5));
    EXPECT_EQ(At(nibbles, 1, 0), palette(15));
    EXPECT_EQ(At(nibbles, 2, 0), palette(2));

    // 48 bits: little-endian 16-bit samples.
    std::vector<TBytes> wide;
    // Each row is two little-endian 16-bit samples: 0x8000 for pixel 0 and 0xFFFF for pixel 1.
    // They are expected back as their high bytes, 128 and 255.
    for (int c = 0; c < 3; ++c) {
        wide.push_back(psp.Channel(8, c + 1, kLz77, {{0x00, 0x80, 0xFF, 0xFF}}));
    }
    const test::RgbImage deep = test::Decode(
        TPSPGraphicClassRef,
        psp.File({psp.Attributes(2, 1, kLz77, 48), psp.CompositeBank(2, 1, 48, kLz77, wide)}));
    EXPECT_EQ(At(deep, 0, 0), (Rgb{128, 128, 128}));
    EXPECT_EQ(At(deep, 1, 0), (Rgb{255, 255, 255}));

    // A transparency mask composes the colour over white.
    std::vector<TBytes> masked = RgbChannels(psp, 2, 1, kNone, 8);
    // Bitmap type 9 is the transparency mask. Value 255 keeps pixel 0's colour, and 0 leaves pixel
    // 1 white.
    masked.push_back(psp.Channel(9, 0, kNone, {{255, 0}}));
    const test::RgbImage over = test::Decode(
        TPSPGraphicClassRef,
        psp.File({psp.Attributes(2, 1, kNone, 24), psp.CompositeBank(2, 1, 24, kNone, masked)}));
    EXPECT_EQ(At(over, 0, 0), Colour(0, 0));
    EXPECT_EQ(At(over, 1, 0), (Rgb{255, 255, 255}));
}

TEST(PspReaderTest, FirstRasterLayerWithoutComposite) {
    // Version 5: a vector layer (type 2 is a floating selection there, not
    // read), then a 4 x 2 raster layer saved at (3, 1) of its rectangle,
    // which starts at (1, 1) of a 9 x 5 canvas.
    for (int major : {3, 10}) {
        const TPspWriter psp(major);
        // Layer channels use bitmap type 0. The added bitmap type 1 channel is the layer mask,
        // which is zero in local column 3.
        std::vector<TBytes> channels = RgbChannels(psp, 4, 2, kRle, 0);
        channels.push_back(
            psp.Channel(1, 0, kRle, Plane(4, 2, [](int x, int) { return x == 3 ? 0 : 255; })));
        // The type 2 layer covers the whole canvas with other colours, yet none of it appears in
        // the expected image.
        const TBytes floating =
            psp.Layer(2, {0, 0, 9, 5}, {0, 0, 9, 5}, RgbChannels(psp, 9, 5, kRle, 0));
        // The layer rectangle starts at (1, 1), and the saved rectangle (3, 1)-(7, 3) is offset
        // within it, so the pixels land at canvas x 4 to 7 and y 2 to 3. The raster type is 0 in
        // version 5 and 1 later. Only the major 10 file carries the extension block.
        const TBytes raster =
            psp.Layer(major == 3 ? 0 : 1, {1, 1, 9, 5}, {3, 1, 7, 3}, channels, major == 10);
        const TBytes file = psp.File(
            {psp.Attributes(9, 5, kRle, 24), psp.Block(3, TBytes().Bytes(floating).Bytes(raster))});
        const test::RgbImage image = test::Decode(TPSPGraphicClassRef, file);
        ASSERT_EQ(image.Width, 9);
        ASSERT_EQ(image.Height, 5);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 9; ++x) {
                const bool inside =
                    x >= 4 && x < 7 && y >= 2 && y < 4; // the masked-out column 7 stays white
                // Pixel colours are indexed from the saved rectangle's own origin.
                const Rgb expected = inside ? Colour(x - 4, y - 2) : Rgb{255, 255, 255};
                ASSERT_EQ(At(image, x, y), expected)
                    << "major " << major << " at " << x << "," << y;
            }
        }
    }
    // A paletted layer takes the file's palette; without one it fails.
    const TPspWriter psp(6);
    // A paletted 8-bit layer holding indices 7 and 8, compressed with LZ77. Pixel 1 must read the
    // global palette's entry 8.
    const TBytes layer = psp.Block(
        3, psp.Layer(1, {0, 0, 2, 1}, {0, 0, 2, 1}, {psp.Channel(0, 0, kLz77, {{7, 8}})}));
    const test::RgbImage pal = test::Decode(
        TPSPGraphicClassRef, psp.File({psp.Attributes(2, 1, kLz77, 8), psp.Palette([](int i) {
                                           return Rgb{i, i, 0};
                                       }),
                                       layer}));
    EXPECT_EQ(At(pal, 1, 0), (Rgb{8, 8, 0}));
    // The same layer with no palette block in the file.
    EXPECT_THROW(
        test::Decode(TPSPGraphicClassRef, psp.File({psp.Attributes(2, 1, kLz77, 8), layer})),
        EInvalidGraphic);
}

TEST(PspReaderTest, BadFilesFailCleanly) {
    const TPspWriter psp(6);
    const TBytes good =
        psp.File({psp.Attributes(4, 2, kLz77, 24),
                  psp.CompositeBank(4, 2, 24, kLz77, RgbChannels(psp, 4, 2, kLz77, 8))});
    EXPECT_NO_THROW(test::Decode(TPSPGraphicClassRef, good));
    // Returns a copy of the valid file with the byte at offset `at` replaced.
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good.Data();
        bytes[at] = value;
        return bytes;
    };
    // Signature, a version before 5, a layer of an unknown depth.
    for (const auto& bad : {with(0, 'p'), with(32, 2)}) {
        // Offset 0 turns the leading 'P' into 'p', and offset 32 changes the major version from 6
        // to 2.
        EXPECT_THROW(test::Decode(TPSPGraphicClassRef, bad), EInvalidGraphic);
    }
    // The layer's channels hold 24-bit colour, but the attributes declare 16 bits.
    const TBytes layer =
        psp.Block(3, psp.Layer(1, {0, 0, 1, 1}, {0, 0, 1, 1}, RgbChannels(psp, 1, 1, kNone, 0)));
    EXPECT_THROW(
        test::Decode(TPSPGraphicClassRef, psp.File({psp.Attributes(1, 1, kNone, 16), layer})),
        EInvalidGraphic);
    // Damaged deflate data in the last channel.
    std::vector<uint8_t> damaged = good.Data();
    // The file ends with the blue channel's zlib stream. These two bytes lie just ahead of its
    // 4-byte Adler-32 trailer, inside the compressed data, so any Exception is accepted.
    damaged[damaged.size() - 6] ^= 0x55;
    damaged[damaged.size() - 7] ^= 0x55;
    EXPECT_THROW(test::Decode(TPSPGraphicClassRef, damaged), Exception);
    // The cuts fall at the start, inside the signature text, in the first block's header and one
    // byte short of the end.
    for (size_t size : {size_t{0}, size_t{30}, size_t{40}, good.Size() - 1}) {
        const std::vector<uint8_t> cut(good.Data().begin(),
                                       good.Data().begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW(test::Decode(TPSPGraphicClassRef, cut), EReadError) << size;
    }
    // No attributes; a composite without its blue channel; a file of only a vector layer.
    EXPECT_THROW(test::Decode(TPSPGraphicClassRef, psp.File({})), EInvalidGraphic);
    std::vector<TBytes> twoChannels = RgbChannels(psp, 4, 2, kNone, 8);
    twoChannels.pop_back();
    EXPECT_THROW(test::Decode(TPSPGraphicClassRef,
                              psp.File({psp.Attributes(4, 2, kNone, 24),
                                        psp.CompositeBank(4, 2, 24, kNone, twoChannels)})),
                 EInvalidGraphic);
    // A layer of type 3 with no channels, and no composite to fall back on.
    const TBytes vectorOnly = psp.Block(3, psp.Layer(3, {0, 0, 4, 2}, {0, 0, 4, 2}, {}));
    EXPECT_THROW(
        test::Decode(TPSPGraphicClassRef, psp.File({psp.Attributes(4, 2, kNone, 24), vectorOnly})),
        EInvalidGraphic);
    // A 30000 x 30000 composite of a few compressed bytes, and a canvas that
    // size around a tiny layer.
    EXPECT_THROW(test::Decode(TPSPGraphicClassRef,
                              psp.File({psp.Attributes(4, 2, kRle, 24),
                                        psp.CompositeBank(30000, 30000, 24, kRle,
                                                          RgbChannels(psp, 4, 2, kRle, 8))})),
                 EInvalidGraphic);
    // A 1 × 1 layer inside a declared 30000 × 30000 canvas. Like the oversized composite above,
    // whose bank declares 30000 × 30000 but holds 4 × 2 data, it must raise EInvalidGraphic.
    const TBytes small =
        psp.Block(3, psp.Layer(1, {0, 0, 1, 1}, {0, 0, 1, 1}, RgbChannels(psp, 1, 1, kNone, 0)));
    EXPECT_THROW(test::Decode(TPSPGraphicClassRef,
                              psp.File({psp.Attributes(30000, 30000, kNone, 24), small})),
                 EInvalidGraphic);
}

} // namespace
} // namespace quillora
