/*
 * Tests the CUT picture reader with files built in memory: Cut packs lines of indices into the
 * format and Pal writes a companion palette, both through TBytes. The file tests save these into a
 * temporary directory and load by file name, so a palette can sit beside its picture. The stream
 * tests decode the bytes directly through TCUTGraphicClassRef. Expected colours come from the
 * palette scaled to 0..255 or, when there is none, from a grey ramp over the largest index used.
 */
#include "complib/bitmapStuff.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include "files/ReaderFixture.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::At;
using test::Rgb;
using test::TBytes;

// Encodes packed lines: runs of three or more as (128 | n, value), the rest
// as literal packets, then the 0 that ends the line; each line is preceded
// by its byte count.
TBytes Cut(int width, const std::vector<std::vector<uint8_t>>& lines) {
    TBytes out;
    // Header: width, height and a zero word, all 16-bit little-endian, six bytes in all.
    out.U16LE(width).U16LE(static_cast<int>(lines.size())).U16LE(0);
    for (const auto& line : lines) {
        TBytes body;
        // The line {1,2,3,3,3,3} becomes a literal packet 02 01 02, a run 84 03 and the end 00.
        // That is six bytes, preceded by 06 00.
        test::SplitPackets(
            line, 3, 127,
            [&](size_t count, uint8_t value) { body.U8(0x80 | static_cast<int>(count)).U8(value); },
            [&](size_t first, size_t count) {
                body.U8(static_cast<int>(count));
                for (size_t k = 0; k < count; ++k) {
                    body.U8(line[first + k]);
                }
            });
        body.U8(0);
        // The byte count comes before its body, which is why the body is built separately first.
        out.U16LE(static_cast<int>(body.Size())).Bytes(body);
    }
    return out;
}

// A Dr. Halo palette of count entries with components 0..maxima.
TBytes Pal(int count, int maximum, int (*component)(int, int)) {
    TBytes out;
    // The header holds 'AH', layout words, count - 1, the three maxima and the name padded to 20
    // bytes: 40 bytes before the first entry.
    out.Text("AH").U16LE(0xE3).U16LE(0).U8(10).U8(0).U16LE(0).U16LE(0);
    out.U16LE(count - 1).U16LE(maximum).U16LE(maximum).U16LE(maximum).Text("Dr. Halo", 20);
    for (int i = 0; i < count; ++i) {
        // No entry crosses a 512-byte block. Beyond 506 used bytes fewer than six remain, so the
        // block's rest is skipped. Entry 77 sits at 40 + 6*77 = 502; entry 78 would start at 508
        // and moves to 512 instead.
        if (out.Size() % 512 > 506) {
            out.PadTo((out.Size() / 512 + 1) * 512);
        }
        out.U16LE(component(i, 0)).U16LE(component(i, 1)).U16LE(component(i, 2));
    }
    return out;
}

int Component(int i, int k) {
    // Values stay within 0..63, matching the maximum of 63 the palettes declare.
    return (i * 5 + k * 40) % 64;
}

std::vector<std::vector<uint8_t>> Indices(int width, int height, int maxIndex) {
    std::vector<std::vector<uint8_t>> lines;
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> line;
        for (int x = 0; x < width; ++x) {
            // The first four columns stay 0. For 10 by 3 the largest value is 9*3 + 2*7 = 41, so
            // the modulus used here never wraps anything.
            line.push_back(static_cast<uint8_t>(x < 4 ? 0 : (x * 3 + y * 7) % (maxIndex + 1)));
        }
        lines.push_back(line);
    }
    return lines;
}

class CutReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { EnsurePictureFormatsRegistered(); }
    test::RgbImage Load(const std::string& name) {
        // Loads from the temporary directory, where the companion palettes were written.
        return test::ToRgb(*LoadBitmapFromFile(Dir.File(name)));
    }
    test::TTempDir Dir;
};

TEST_F(CutReaderTest, CompanionPaletteInAnyCaseElseGrey) {
    const auto lines = Indices(10, 3, 255);
    test::WriteBytes(Dir.File("a.cut"), Cut(10, lines));
    test::WriteBytes(Dir.File("b.CUT"), Cut(10, lines));
    test::WriteBytes(Dir.File("c.cut"), Cut(10, lines));
    test::WriteBytes(Dir.File("d.cut"), Cut(10, lines));
    const TBytes palette = Pal(256, 63, Component);
    test::WriteBytes(Dir.File("a.pal"), palette);
    test::WriteBytes(Dir.File("b.PAL"), palette);
    test::WriteBytes(Dir.File("c.Pal"), palette);
    // d has no palette of its own; a.pal belongs to another picture.
    auto colour = [](int i) {
        // Scales 0..63 to 0..255, rounding to the nearest value: 63 gives 255 and 1 gives 4.
        auto scale = [](int v) { return (v * 255 + 31) / 63; };
        return Rgb{scale(Component(i, 0)), scale(Component(i, 1)), scale(Component(i, 2))};
    };
    // Each palette matches its picture in any mix of upper and lower case, for example b.CUT with
    // b.PAL.
    for (const char* name : {"a.cut", "b.CUT", "c.cut"}) {
        const test::RgbImage image = Load(name);
        ASSERT_EQ(image.Width, 10);
        ASSERT_EQ(image.Height, 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 10; ++x) {
                EXPECT_EQ(At(image, x, y), colour(lines[y][x])) << name << " " << x << "," << y;
            }
        }
    }
    const test::RgbImage grey = Load("d.cut");
    int maxIndex = 0;
    for (const auto& line : lines) {
        for (uint8_t v : line) {
            maxIndex = std::max<int>(maxIndex, v);
        }
    }
    // This pixel holds 41, the largest index, so the grey ramp must give white.
    const int i = lines[2][9];
    EXPECT_EQ(At(grey, 9, 2), (Rgb{i * 255 / maxIndex, i * 255 / maxIndex, i * 255 / maxIndex}));
}

TEST_F(CutReaderTest, PaletteEntriesSkipTheEndOfEach512ByteBlock) {
    // Entry 78 is the first one in the second block; entry 163 in the third.
    std::vector<std::vector<uint8_t>> lines = {{0, 77, 78, 163, 200, 255}};
    test::WriteBytes(Dir.File("p.cut"), Cut(6, lines));
    // Entry i holds i, i+1 and i+2 modulo 256, so each pixel shows whether the reader skipped
    // block ends the way the writer did.
    test::WriteBytes(Dir.File("p.pal"), Pal(256, 255, [](int i, int k) { return (i + k) % 256; }));
    const test::RgbImage image = Load("p.cut");
    for (int x = 0; x < 6; ++x) {
        const int i = lines[0][x];
        EXPECT_EQ(At(image, x, 0), (Rgb{i, (i + 1) % 256, (i + 2) % 256})) << i;
    }
}

TEST_F(CutReaderTest, OtherPalettesAreIgnoredBrokenOnesRefused) {
    test::WriteBytes(Dir.File("q.cut"), Cut(2, {{0, 1}}));
    // A palette in another format is skipped, so the two indices fall back to grey: black and
    // white.
    test::WriteBytes(Dir.File("q.pal"), TBytes().Text("JASC-PAL\r\n0100\r\n2\r\n"));
    const test::RgbImage image = Load("q.cut");
    EXPECT_EQ(At(image, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(image, 1, 0), (Rgb{255, 255, 255}));

    test::WriteBytes(Dir.File("r.cut"), Cut(2, {{0, 1}}));
    std::vector<uint8_t> truncated = Pal(16, 63, Component).Data();
    // 60 bytes hold the 40-byte header but not the 96 bytes of 16 entries.
    truncated.resize(60);
    test::WriteBytes(Dir.File("r.pal"), truncated);
    EXPECT_THROW(LoadBitmapFromFile(Dir.File("r.cut")), EReadError);
    std::vector<uint8_t> tooMany = Pal(16, 63, Component).Data();
    tooMany[13] = 1; // 256 + 16 entries
    test::WriteBytes(Dir.File("r.pal"), tooMany);
    // A count past 256 entries is refused as an invalid graphic, not as a read error.
    EXPECT_THROW(LoadBitmapFromFile(Dir.File("r.cut")), EInvalidGraphic);
}

TEST(CutReaderStreamTest, FixtureFilesMatchTheirReferences) {
    test::ExpectFixturesMatch(TCUTGraphicClassRef, "cut");
}

TEST(CutReaderStreamTest, NibbleAndBitPackedLines) {
    // Width 5: 3 bytes of nibbles or 1 byte of bits per line.
    const test::RgbImage nibbles =
        test::Decode(TCUTGraphicClassRef, Cut(5, {{0x01, 0x23, 0x40}, {0x44, 0x44, 0x00}}));
    const int levels[5] = {0, 1, 2, 3, 4};
    for (int x = 0; x < 5; ++x) {
        // The largest index is 4, so the ramp gives 0, 63, 127, 191 and 255.
        const int v = levels[x] * 255 / 4;
        EXPECT_EQ(At(nibbles, x, 0), (Rgb{v, v, v})) << x;
    }
    // Column 4 of row 1 is the high nibble of the third byte, which is 0.
    EXPECT_EQ(At(nibbles, 4, 1), (Rgb{0, 0, 0}));
    const test::RgbImage bits = test::Decode(TCUTGraphicClassRef, Cut(5, {{0xA8}}));
    // 0xA8, read from its high bit down, gives 1, 0, 1, 0, 1.
    const int on[5] = {1, 0, 1, 0, 1};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(At(bits, x, 0), (Rgb{on[x] * 255, on[x] * 255, on[x] * 255})) << x;
    }
}

TEST(CutReaderStreamTest, BadFilesFailCleanly) {
    // A six-byte first line and a three-byte second line, 6 + 8 + 5 = 19 bytes in all.
    const TBytes good = Cut(6, {{1, 2, 3, 3, 3, 3}, {9, 9, 9, 9, 9, 9}});
    EXPECT_NO_THROW(test::Decode(TCUTGraphicClassRef, good));
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good.Data();
        bytes[at] = value;
        return bytes;
    };
    // Zero width or height, a first line fitting no packing, a run past the
    // end of a line, a later line shorter than the first.
    const size_t line0 = 8;
    const size_t line1 = line0 + 6 + 2;
    for (const auto& bad :
         {with(0, 0), with(2, 0), with(line0, 0), with(line0 + 3, 0x85), with(line1, 0x84)}) {
        EXPECT_THROW(test::Decode(TCUTGraphicClassRef, bad), EInvalidGraphic);
    }
    for (size_t size : {size_t{0}, size_t{5}, size_t{7}, good.Size() - 1}) {
        const std::vector<uint8_t> cut(good.Data().begin(),
                                       good.Data().begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW(test::Decode(TCUTGraphicClassRef, cut), EReadError) << size;
    }
    // 65535 lines declared, two present.
    EXPECT_THROW(test::Decode(TCUTGraphicClassRef, with(3, 0xFF)), EInvalidGraphic);
}

} // namespace
} // namespace quillora
