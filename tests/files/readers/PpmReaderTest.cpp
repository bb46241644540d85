/*
 * Tests the Netpbm reader in all six plain and raw forms. LoadRgb loads bytes through the PPM
 * graphic class, checks the size and opacity, and returns the bitmap's packed RGB, which each case
 * compares against expected triples. Further tests cover the rounding of 16-bit samples, loading
 * by path under three extensions once formats are registered, and refusals. test::ExpectRefused
 * separates invalid data from data cut short.
 */
#include "complib/bitmapStuff.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "files/RefusedLoad.h"
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quillora {
namespace {

// The string's characters only, with no terminator.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Takes a by value, so appending changes a copy that is then returned.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> LoadRgb(const std::vector<uint8_t>& bytes, int32_t width, int32_t height) {
    const std::unique_ptr<TGraphic> pnm = TPPMGraphicClassRef.Create();
    pnm->LoadFromStream(bytes);
    // None of these forms carry alpha, so every load must be opaque.
    EXPECT_FALSE(pnm->Transparent());
    EXPECT_EQ(pnm->Width(), width);
    EXPECT_EQ(pnm->Height(), height);
    return test::ToRgb(*GraphicToBitmap(pnm.get(), true)).Rgb;
}

// Grey values as RGB triples.
std::vector<uint8_t> Grey(std::initializer_list<uint8_t> values) {
    std::vector<uint8_t> rgb;
    for (uint8_t v : values) {
        // Each grey value becomes an equal RGB triple.
        rgb.insert(rgb.end(), {v, v, v});
    }
    return rgb;
}

TEST(PpmReader, PlainAndRawForms) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> File;
        int32_t Width;
        int32_t Height;
        std::vector<uint8_t> Rgb;
    };
    // Samples scale as round(v * 255 / maxval): 7 of 15 gives 119, and 500 of 1000 gives 128 from
    // 127.5. A sample above maxval, 200 of 100, clamps to 255. In P1 and P4 a 1 bit is black. The
    // 10-pixel P4 rows pad to 2 bytes, so 0x40 in the second byte is pixel 9.
    const std::vector<Case> cases = {
        {"plain bitmap, digits without separators, comments",
         Bytes("P1\n# a comment\n3 2 # another\n010\n1 1 0\n"), 3, 2,
         Grey({255, 0, 255, 0, 0, 255})},
        {"plain grey map, maxval 15", Bytes("P2 3 1 15\n0 7 15\n"), 3, 1, Grey({0, 119, 255})},
        {"plain pixel map, sample over maxval",
         Bytes("P3\n2 1\n#c\n100\n100 50 0 0 0 200\n"),
         2,
         1,
         {255, 128, 0, 0, 0, 255}},
        {"raw bitmap, padded rows",
         Bytes("P4\n10 2\n") + std::vector<uint8_t>{0x80, 0x40, 0x00, 0x00}, 10, 2,
         Grey({0,   255, 255, 255, 255, 255, 255, 255, 255, 0,
               255, 255, 255, 255, 255, 255, 255, 255, 255, 255})},
        {"raw grey map", Bytes("P5 2 1 255\n") + std::vector<uint8_t>{0, 200}, 2, 1,
         Grey({0, 200})},
        {"raw grey map, 16-bit samples",
         Bytes("P5 3 1 65535\n") + std::vector<uint8_t>{0x00, 0x80, 0x80, 0x80, 0xFF, 0xFF}, 3, 1,
         Grey({0, 128, 255})},
        {"raw pixel map, maxval 1000",
         Bytes("P6 1 1 1000 ") + std::vector<uint8_t>{0x03, 0xE8, 0x01, 0xF4, 0, 2},
         1,
         1,
         {255, 128, 1}},
        {"raw pixel map, white space byte as the first sample",
         Bytes("P6 1 1 255\n") + std::vector<uint8_t>{'\n', 0, 255},
         1,
         1,
         {10, 0, 255}},
        {"only the first picture counts",
         Bytes("P5 1 1 255\n") + std::vector<uint8_t>{7} + Bytes("P5 1 1 255\n9"), 1, 1, Grey({7})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // LoadRgb also checks width, height and opacity for each case.
        EXPECT_EQ(LoadRgb(c.File, c.Width, c.Height), c.Rgb);
    }
}

TEST(PpmReader, SixteenBitSamplesRound) {
    // round(v * 255 / 65535) near every 8-bit result and halfway between.
    std::vector<uint8_t> file = Bytes("P5 256 1 65535\n");
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < 256; ++i) {
        // Each value is near i * 257, the exact 16-bit form of i, shifted by -128, 0 or +128 as i
        // % 3 is 0, 1 or 2, which lands beside halfway points. The clamp holds i = 0 at 0.
        const auto v = static_cast<uint32_t>(std::clamp<int>(
            static_cast<int>(i * 257) + (static_cast<int>(i % 3) - 1) * 128, 0, 65535));
        // Stored big-endian, high byte first.
        file.insert(file.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
        // The expectation rounds half up in floating point.
        const auto rounded = static_cast<uint8_t>((v * 255.0) / 65535.0 + 0.5);
        expected.insert(expected.end(), {rounded, rounded, rounded});
    }
    EXPECT_EQ(LoadRgb(file, 256, 1), expected);
}

TEST(PpmReader, OpensUnderItsThreeExtensions) {
    // The extensions lead to this reader only after the formats are registered.
    EnsurePictureFormatsRegistered();
    test::TTempDir dir;
    for (const char* name : {"a.ppm", "b.PGM", "c.pbm"}) {
        // Every name holds the same colour P3 file, and the .PGM and .pbm names still load it as
        // colour.
        test::WriteBytes(dir.File(name), Bytes("P3 1 1 255 1 2 3"));
        EXPECT_EQ(LoadBitmapFromFile(dir.File(name))->Pixel(0, 0), RGBColor(1, 2, 3)) << name;
    }
}

// ReadError separates data cut short from malformed headers and samples.
TEST(PpmReader, RefusesBadFiles) {
    struct Case {
        const char* Name;
        std::string Text;
        bool ReadError;
    };
    // The huge pictures declare 30000 x 30000 with almost no data and count as read errors, not as
    // invalid data.
    const std::vector<Case> cases = {
        {"not Netpbm", "GIF89a", false},
        {"PAM", "P7\nWIDTH 1\n", false},
        {"letters for a size", "P2 x 1 255 0", false},
        {"maxval 0", "P2 1 1 0 0", false},
        {"maxval over 65535", "P2 1 1 65536 0", false},
        {"zero width", "P5 0 1 255\n", false},
        {"zero height, plain", "P2 1 0 255\n", false},
        {"width over 31 bits", "P6 2147483648 1 255\n", false},
        {"no white space after a raw header", "P5 1 1 255x", false},
        {"a plain bitmap digit other than 0 and 1", "P1 2 1 0 2", false},
        {"garbage among plain samples", "P2 2 1 255 0 ?", false},
        {"empty", "", true},
        {"header cut short", "P6 1 1", true},
        {"raw header without its last white space", "P5 1 1 255", true},
        {"raw samples cut short", "P6 2 1 255\nabcde", true},
        {"16-bit raw samples cut short", "P5 2 1 65535\nabc", true},
        {"plain samples cut short", "P2 2 2 255 1 2 3", true},
        {"huge raw picture", "P6 30000 30000 255\n0", true},
        {"huge plain picture", "P3 30000 30000 255 0 0 0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh graphic is created for each case.
        test::ExpectRefused(*TPPMGraphicClassRef.Create(), Bytes(c.Text), c.ReadError);
    }
}

} // namespace
} // namespace quillora
