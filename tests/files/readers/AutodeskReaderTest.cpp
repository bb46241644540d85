/*
 * Decodes Animator cels and Animator Pro pictures built in memory and checks each pixel against
 * the palette and indices used to build it. Cel and ProPic write the header, palette and pixel
 * data. Because the index pattern and the palette functions are plain formulas, each expected
 * colour can be recomputed from x and y. The last test changes single bytes or cuts the data
 * short, and expects EInvalidGraphic for refused contents and EReadError for data that ends early.
 */
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include "files/ReaderFixture.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::At;
using test::Rgb;
using test::TBytes;

// An original Animator cel: palette component k of entry i is palette(i, k).
TBytes Cel(int w, int h, int (*palette)(int, int), int (*pixel)(int, int)) {
    TBytes out;
    // Magic at byte 0, width at 2, height at 4, two words 10 and 20, bits per pixel at 10,
    // compression at 11 and the pixel byte count at 12; the 768-byte palette starts at 32 and the
    // pixels at 800.
    out.U16LE(0x9119).U16LE(w).U16LE(h).U16LE(10).U16LE(20).U8(8).U8(0).U32LE(w * h).PadTo(32);
    for (int i = 0; i < 256; ++i) {
        out.U8(palette(i, 0)).U8(palette(i, 1)).U8(palette(i, 2));
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            out.U8(pixel(x, y));
        }
    }
    return out;
}

int Pixel(int x, int y) {
    // Indices step by 7 along a row and 31 down, so neighbouring pixels use different palette
    // entries.
    return (x * 7 + y * 31) % 256;
}
int SixBit(int i, int k) {
    // Components stay within 0..63, the range of a six-bit palette.
    return (i + k * 20) % 64;
}
int EightBit(int i, int k) {
    // Entry i gives i, 2i and 3i modulo 256, which reach well above 63.
    return (i * (k + 1)) % 256;
}

TEST(AutodeskReaderTest, FixtureFilesMatchTheirReferences) {
    test::ExpectFixturesMatch(TAutodeskGraphicClassRef, "autodesk");
}

TEST(AutodeskReaderTest, AnimatorCelsWithSixAndEightBitPalettes) {
    const test::RgbImage six = test::Decode(TAutodeskGraphicClassRef, Cel(5, 3, SixBit, Pixel));
    ASSERT_EQ(six.Width, 5);
    ASSERT_EQ(six.Height, 3);
    // Six-bit components are widened with rounding: 32 gives (8160 + 31) / 63 = 130.
    auto scale = [](int v) { return (v * 255 + 31) / 63; };
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const int i = Pixel(x, y);
            EXPECT_EQ(At(six, x, y),
                      (Rgb{scale(SixBit(i, 0)), scale(SixBit(i, 1)), scale(SixBit(i, 2))}));
        }
    }
    // Component 63 is full intensity.
    EXPECT_EQ(scale(63), 255);

    const test::RgbImage eight = test::Decode(TAutodeskGraphicClassRef, Cel(5, 3, EightBit, Pixel));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const int i = Pixel(x, y);
            EXPECT_EQ(At(eight, x, y), (Rgb{EightBit(i, 0), EightBit(i, 1), EightBit(i, 2)}));
        }
    }
}

TBytes ProPic(int w, int h, int bits, bool palette) {
    TBytes out;
    // Bits per pixel sits at byte 18. Chunks begin after the 64-byte header, each with a 32-bit
    // size that counts its own 6 bytes of size and type.
    out.U32LE(0).U16LE(0x9500).U16LE(w).U16LE(h).U16LE(0).U16LE(0).U32LE(0).U8(bits).PadTo(64);
    // An unknown chunk first: skipped by its size.
    out.U32LE(10).U16LE(77).U32LE(0);
    if (palette) {
        // Type 0 palette chunk: one word, then 256 entries with red falling, green rising and blue
        // fixed at 100.
        out.U32LE(6 + 2 + 768).U16LE(0).U16LE(0);
        for (int i = 0; i < 256; ++i) {
            out.U8(255 - i).U8(i).U8(100);
        }
    }
    const int rowBytes = bits == 8 ? w : (w + 7) / 8;
    // Type 1 holds one index byte per pixel; type 2 holds mask rows packed eight pixels to a byte.
    out.U32LE(6 + rowBytes * h).U16LE(bits == 8 ? 1 : 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < rowBytes; ++x) {
            out.U8(bits == 8 ? Pixel(x, y) : 0xA5 ^ y);
        }
    }
    return out;
}

TEST(AutodeskReaderTest, AnimatorProPictures) {
    const test::RgbImage image = test::Decode(TAutodeskGraphicClassRef, ProPic(4, 2, 8, true));
    EXPECT_EQ(At(image, 3, 1), (Rgb{255 - Pixel(3, 1), Pixel(3, 1), 100}));
    // Without a palette chunk the indices are grey levels.
    const test::RgbImage grey = test::Decode(TAutodeskGraphicClassRef, ProPic(4, 2, 8, false));
    EXPECT_EQ(At(grey, 3, 1), (Rgb{Pixel(3, 1), Pixel(3, 1), Pixel(3, 1)}));
    // A mask: set bits are white.
    const test::RgbImage mask = test::Decode(TAutodeskGraphicClassRef, ProPic(10, 2, 1, false));
    // Row 0 is 0xA5 twice, 10100101 then 10, read from the high bit.
    const int row0[10] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 0};
    for (int x = 0; x < 10; ++x) {
        const int v = row0[x] ? 255 : 0;
        EXPECT_EQ(At(mask, x, 0), (Rgb{v, v, v})) << x;
    }
}

TEST(AutodeskReaderTest, BadFilesFailCleanly) {
    const TBytes good = Cel(4, 4, SixBit, Pixel);
    auto with = [&](const std::vector<uint8_t>& source, size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = source;
        bytes[at] = value;
        return bytes;
    };
    const TBytes pro = ProPic(4, 2, 8, true);
    // Unknown magic, 4 bits per pixel, compressed, a Pro picture of 4 bits,
    // a chunk of size 0, zero width, more pixels declared than present.
    for (const auto& bad :
         {with(good, 0, 0), with(good, 10, 4), with(good, 11, 1), with(pro, 18, 4),
          with(pro, 64, 0), with(good, 2, 0), with(good, 2, 200)}) {
        // Offsets follow Cel and ProPic: 10 is the bit count, 11 compression, 18 the Pro bit
        // count, 64 the first chunk's size, and 2 the width's low byte.
        EXPECT_THROW(test::Decode(TAutodeskGraphicClassRef, bad), EInvalidGraphic);
    }
    // A Pro picture without a pixel chunk.
    std::vector<uint8_t> noPixels(pro.Data().begin(), pro.Data().begin() + 64 + 10 + 776);
    // The kept bytes are the header, the 10-byte unknown chunk and the 776-byte palette chunk.
    EXPECT_THROW(test::Decode(TAutodeskGraphicClassRef, noPixels), EInvalidGraphic);
    for (size_t size : {size_t{0}, size_t{3}, size_t{20}, size_t{500}}) {
        const std::vector<uint8_t> cut(good.Data().begin(),
                                       good.Data().begin() + static_cast<std::ptrdiff_t>(size));
        // Every cut size ends before the pixels at byte 800.
        EXPECT_THROW(test::Decode(TAutodeskGraphicClassRef, cut), EReadError) << size;
    }
    // A chunk running past the end of the file.
    const std::vector<uint8_t> cutPro(pro.Data().begin(), pro.Data().end() - 1);
    EXPECT_THROW(test::Decode(TAutodeskGraphicClassRef, cutPro), EReadError);
    // 65535 x 65535 declared with a handful of pixels.
    EXPECT_THROW(test::Decode(TAutodeskGraphicClassRef, with(with(good, 2, 0xFF), 3, 0xFF)),
                 EInvalidGraphic);
}

} // namespace
} // namespace quillora
