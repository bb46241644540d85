/*
 * Tests the PCX reader on files built in memory. Pcx writes the 128-byte header from a TPcxLayout,
 * then each scan line, either run-length encoded by EncodeLine or raw. Pack fills bit-packed lines
 * for the small depths. Each test decodes through test::Decode and compares pixels. The cases are
 * 24-bit planes, 8-bit end palettes or grey, 1-, 2- and 4-bit palettes, monochrome, runs crossing
 * lines, and header, truncation and size errors.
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

// Run-length encodes one scan line the way Paintbrush does: runs of up to 63,
// and single bytes with both top bits set written as runs of one.
void EncodeLine(TBytes& out, const std::vector<uint8_t>& line) {
    // A run grows while bytes match and stops at 63, because the count has to fit the low six bits
    // of a 0xC0 marker byte.
    for (size_t i = 0; i < line.size();) {
        size_t run = 1;
        while (i + run < line.size() && line[i + run] == line[i] && run < 63) {
            ++run;
        }
        // A lone byte with both top bits set would read back as a marker, so it is written as a
        // run of one: 0xC5 becomes C1 C5.
        if (run > 1 || (line[i] & 0xC0) == 0xC0) {
            out.U8(0xC0 | static_cast<int>(run)).U8(line[i]);
        } else {
            out.U8(line[i]);
        }
        i += run;
    }
}

// The defaults describe one encoded 8-bit pixel in one plane, version 5, with a 2-byte line.
struct TPcxLayout {
    int Bpp = 8;
    int Planes = 1;
    int Width = 1;
    int Height = 1;
    int BytesPerLine = 2;
    bool Rle = true;
    int Version = 5;
    // The 48-byte header palette of 16 RGB entries, all zero unless a test sets it.
    std::vector<uint8_t> Palette16 = std::vector<uint8_t>(48, 0);
};

// lines holds Height lines of Planes * BytesPerLine bytes each.
TBytes Pcx(const TPcxLayout& s, const std::vector<std::vector<uint8_t>>& lines) {
    TBytes out;
    // Offsets 0 to 3 hold the identifier 10, the version, the encoding flag and the bits per
    // pixel.
    out.U8(10).U8(s.Version).U8(s.Rle ? 1 : 0).U8(s.Bpp);
    // The window is stored as inclusive coordinates, so a width of w is written as w - 1. The last
    // x sits at offset 8 and the last y at 10, followed by a 72 x 72 resolution.
    out.U16LE(0).U16LE(0).U16LE(s.Width - 1).U16LE(s.Height - 1).U16LE(72).U16LE(72);
    // The palette sits at 16, a zero at 64, planes at 65, bytes per line at 66 and the value 1 at
    // 68, with zeros up to 128.
    out.Bytes(s.Palette16).U8(0).U8(s.Planes).U16LE(s.BytesPerLine).U16LE(1).PadTo(128);
    for (const auto& line : lines) {
        // Each line is encoded on its own, so no run written here crosses a line.
        if (s.Rle) {
            EncodeLine(out, line);
        } else {
            out.Bytes(line);
        }
    }
    return out;
}

// Packs values of bits each into bytes, most significant first, padded to size.
std::vector<uint8_t> Pack(const std::vector<int>& values, int bits, size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        // Value i starts at bit i * bits, and the shift left-aligns it within its byte. With 4
        // bits, index 0 shifts by 4 and index 1 by 0. Values must fit their width, and the width
        // must divide 8 so that no value straddles bytes.
        const size_t bit = i * bits;
        bytes[bit / 8] |= static_cast<uint8_t>(values[i] << (8 - bits - bit % 8));
    }
    return bytes;
}

// Distinct per pixel and channel; green, 200 + y, stays under 256 for the three rows used.
Rgb Color24(int x, int y) {
    return {x * 60 % 256, 200 + y, (x + y) * 90 % 256};
}

TEST(PcxReaderTest, FixtureFilesMatchTheirReferences) {
    test::ExpectFixturesMatch(TPCXGraphicClassRef, "pcx");
}

TEST(PcxReaderTest, TrueColourPlanesEncodedAndStored) {
    const int w = 5;
    const int h = 3;
    for (bool rle : {true, false}) {
        // With 6 bytes per line for 5 pixels, each plane carries one padding byte to skip. The
        // planes follow one another: red at 0, green at 6, blue at 12.
        TPcxLayout s{.Bpp = 8, .Planes = 3, .Width = w, .Height = h, .BytesPerLine = 6, .Rle = rle};
        std::vector<std::vector<uint8_t>> lines;
        for (int y = 0; y < h; ++y) {
            std::vector<uint8_t> line(18, 0);
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    line[c * 6 + x] = static_cast<uint8_t>(Color24(x, y)[c]);
                }
            }
            lines.push_back(line);
        }
        const test::RgbImage image = test::Decode(TPCXGraphicClassRef, Pcx(s, lines));
        ASSERT_EQ(image.Width, w);
        ASSERT_EQ(image.Height, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(At(image, x, y), Color24(x, y)) << x << "," << y << " rle=" << rle;
            }
        }
    }
}

// The palette follows the pixels after a marker byte of 12. Entry i is (i, 255 - i, i / 2), so
// index 255 gives (255, 0, 127).
TEST(PcxReaderTest, EightBitUsesTheEndPaletteElseGrey) {
    TPcxLayout s{.Bpp = 8, .Planes = 1, .Width = 3, .Height = 2, .BytesPerLine = 4};
    TBytes file = Pcx(s, {{0, 1, 255, 0}, {200, 200, 200, 0}});
    // This copy is taken before the marker and palette are appended, to test the grey fallback.
    const TBytes withoutPalette = file;
    file.U8(12);
    for (int i = 0; i < 256; ++i) {
        file.U8(i).U8(255 - i).U8(i / 2);
    }
    const test::RgbImage image = test::Decode(TPCXGraphicClassRef, file);
    EXPECT_EQ(At(image, 0, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(At(image, 1, 0), (Rgb{1, 254, 0}));
    EXPECT_EQ(At(image, 2, 0), (Rgb{255, 0, 127}));
    EXPECT_EQ(At(image, 2, 1), (Rgb{200, 55, 100}));

    const test::RgbImage grey = test::Decode(TPCXGraphicClassRef, withoutPalette);
    // Without an end palette, each index is read as a grey level.
    EXPECT_EQ(At(grey, 2, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(At(grey, 0, 1), (Rgb{200, 200, 200}));
}

TEST(PcxReaderTest, PlanarAndPackedSmallPalettes) {
    std::vector<uint8_t> palette(48);
    for (int i = 0; i < 16; ++i) {
        palette[i * 3] = static_cast<uint8_t>(i * 16);
        palette[i * 3 + 1] = static_cast<uint8_t>(255 - i);
        palette[i * 3 + 2] = static_cast<uint8_t>(i);
    }
    auto expected = [](int index) { return Rgb{index * 16, 255 - index, index}; };
    const std::vector<int> indices = {0, 5, 10, 15, 3, 12, 9, 6, 1, 14}; // one row of 10 pixels

    // Sixteen colours as four 1-bit planes: plane p holds bit p of the index.
    std::vector<uint8_t> planar;
    // Plane p holds bit p of each index, so index 5 sets bits in planes 0 and 2.
    for (int p = 0; p < 4; ++p) {
        std::vector<int> bits;
        for (int v : indices) {
            bits.push_back((v >> p) & 1);
        }
        // Ten 1-bit values fill 10 bits, padded to the 2-byte line.
        const auto plane = Pack(bits, 1, 2);
        planar.insert(planar.end(), plane.begin(), plane.end());
    }
    TPcxLayout planarLayout{
        .Bpp = 1, .Planes = 4, .Width = 10, .BytesPerLine = 2, .Palette16 = palette};
    // Sixteen colours packed as 4-bit pixels in one plane.
    TPcxLayout packedLayout{
        .Bpp = 4, .Planes = 1, .Width = 10, .BytesPerLine = 6, .Palette16 = palette};
    // Both layouts hold the same indices and must decode to the same colours.
    for (const auto& [layout, line] :
         {std::pair{planarLayout, planar}, {packedLayout, Pack(indices, 4, 6)}}) {
        const test::RgbImage image = test::Decode(TPCXGraphicClassRef, Pcx(layout, {line}));
        ASSERT_EQ(image.Width, 10);
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(At(image, x, 0), expected(indices[x])) << "bpp " << layout.Bpp << " x " << x;
        }
    }

    // Four colours as 2-bit pixels.
    TPcxLayout fourLayout{
        .Bpp = 2, .Planes = 1, .Width = 4, .BytesPerLine = 2, .Palette16 = palette};
    // The 2-bit values 3, 2, 1, 0 pack into 0xE4 in the first byte.
    const test::RgbImage four =
        test::Decode(TPCXGraphicClassRef, Pcx(fourLayout, {Pack({3, 2, 1, 0}, 2, 2)}));
    EXPECT_EQ(At(four, 0, 0), expected(3));
    EXPECT_EQ(At(four, 3, 0), expected(0));
}

// 0xA0 0x80 are the bits 1010 0000 1000 0000. A set bit gives white and a clear bit black, so
// pixel 8 is white from the second byte's top bit.
TEST(PcxReaderTest, MonochromeWithoutPaletteIsBlackAndWhite) {
    TPcxLayout s{.Bpp = 1, .Planes = 1, .Width = 9, .Height = 1, .BytesPerLine = 2};
    const test::RgbImage image = test::Decode(TPCXGraphicClassRef, Pcx(s, {{0xA0, 0x80}}));
    EXPECT_EQ(At(image, 0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(At(image, 1, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(image, 2, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(At(image, 8, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(At(image, 7, 0), (Rgb{0, 0, 0}));

    // A version 3 file has no palette: the standard EGA colours apply.
    TPcxLayout ega{.Bpp = 4, .Planes = 1, .Width = 2, .BytesPerLine = 2, .Version = 3};
    ega.Palette16[3] = 99; // ignored
    // 0x1C as two 4-bit pixels gives indices 1 and 12.
    const test::RgbImage colours = test::Decode(TPCXGraphicClassRef, Pcx(ega, {{0x1C, 0}}));
    EXPECT_EQ(At(colours, 0, 0), (Rgb{0, 0, 170}));
    EXPECT_EQ(At(colours, 1, 0), (Rgb{255, 85, 85}));
}

TEST(PcxReaderTest, RunsMayContinueIntoTheNextLine) {
    TPcxLayout s{.Bpp = 8, .Planes = 1, .Width = 2, .Height = 2, .BytesPerLine = 2};
    // No lines are passed, so the pixel data written next follows the header directly.
    TBytes file = Pcx(s, {});
    file.U8(0xC3).U8(7).U8(9); // three 7s: a whole line and the first pixel of the next
    // A grey palette in which every index reads back as its own level.
    file.U8(12);
    for (int i = 0; i < 256; ++i) {
        file.U8(i).U8(i).U8(i);
    }
    const test::RgbImage image = test::Decode(TPCXGraphicClassRef, file);
    EXPECT_EQ(At(image, 1, 0), (Rgb{7, 7, 7}));
    EXPECT_EQ(At(image, 0, 1), (Rgb{7, 7, 7}));
    EXPECT_EQ(At(image, 1, 1), (Rgb{9, 9, 9}));
}

TEST(PcxReaderTest, BadFilesFailCleanly) {
    TPcxLayout s{.Bpp = 8, .Planes = 3, .Width = 4, .Height = 4, .BytesPerLine = 4};
    const std::vector<std::vector<uint8_t>> lines(4, std::vector<uint8_t>(12, 0x55));
    const std::vector<uint8_t> good = Pcx(s, lines);
    EXPECT_NO_THROW(test::Decode(TPCXGraphicClassRef, good));

    // Returns a copy of the good file with one byte replaced.
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // Not a PCX file, an unknown encoding, unsupported depth/plane combinations,
    // a line too short for the width, a last coordinate before the first.
    for (const auto& bad : {with(0, 'B'), with(2, 2), with(3, 16), with(65, 2), with(3, 3),
                            with(66, 3), with(4, 5)}) {
        // The offsets follow Pcx. 0 is the identifier and 2 the encoding. 3 sets 16 or 3 bits per
        // pixel with 3 planes, and 65 sets 2 planes at 8 bits. 66 sets 3 bytes per line under a
        // width of 4. 4 makes the first x 5, past the last x of 3.
        EXPECT_THROW(test::Decode(TPCXGraphicClassRef, bad), EInvalidGraphic);
    }
    // Data ending early: inside the header and inside the pixels.
    for (size_t size : {size_t{0}, size_t{60}, good.size() - 1}) {
        // Sizes 0 and 60 cut inside the header and one byte short cuts the last run; each must be
        // a read error, not invalid data.
        const std::vector<uint8_t> cut(good.begin(),
                                       good.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW(test::Decode(TPCXGraphicClassRef, cut), EReadError) << size;
    }
    // A 65535 x 65536 picture declared in a few bytes is refused before allocating.
    TPcxLayout huge{.Bpp = 8, .Planes = 3, .Width = 65535, .Height = 65536, .BytesPerLine = 65535};
    try {
        test::Decode(TPCXGraphicClassRef, Pcx(huge, {{0xFF, 0x00}}));
        // Reached only if no exception was thrown.
        FAIL();
    } catch (const EInvalidGraphic& e) {
        // The message fragment separates this refusal from the other EInvalidGraphic cases.
        EXPECT_NE(std::string(e.what()).find("more than its data can hold"), std::string::npos);
    }
}

} // namespace
} // namespace quillora
