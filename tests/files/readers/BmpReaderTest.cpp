/*
 * Checks the BMP reading of TBitmap against files built from a BmpLayout, files written by
 * WriteBmp and, when present, a shared suite of sample files with reference images. MakeBmp writes
 * the file header, the info header for the chosen size, the bit masks and the colour table. Decode
 * loads the bytes, requires a 24-bit result that is not transparent, and compares it as top-down
 * RGB built by Image. Refused files go through ExpectRefused, which tells read errors from
 * invalid-image errors.
 */
#include "platform/BitmapFile.h"
#include "platform/Errors.h"

#include "files/ReaderFixture.h"
#include "files/RefusedLoad.h"
#include "files/SuiteManifest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iostream>

namespace quillora {
namespace {

using Rgb = std::array<uint8_t, 3>;

// The fields of a BMP file that the cases below vary.
struct BmpLayout {
    // The defaults describe a 2 x 2, 24-bit file with a 40-byte header and no colour table.
    uint32_t HeaderSize = 40;
    int32_t Width = 2;
    int32_t Height = 2;
    uint16_t Planes = 1;
    uint16_t Bits = 24;
    uint32_t Compression = 0;
    uint32_t ColorsUsed = 0;
    std::vector<uint32_t> Masks{}; // after a 40-byte header, inside larger ones
    // Entries are in RGB order; MakeBmp writes them as BGR.
    std::vector<Rgb> Palette{};
    std::vector<uint8_t> Pixels{};
};

std::vector<uint8_t> MakeBmp(const BmpLayout& layout) {
    test::TBytes header;
    header.U32LE(layout.HeaderSize);
    // The 12-byte core header stores width and height in 16 bits.
    if (layout.HeaderSize == 12) {
        header.U16LE(layout.Width).U16LE(layout.Height).U16LE(layout.Planes).U16LE(layout.Bits);
    } else {
        header.U32LE(layout.Width).U32LE(layout.Height).U16LE(layout.Planes).U16LE(layout.Bits);
        // Writes compression, image size, 3780 pixels per metre both ways, colours used and
        // colours important. Each field is written only while the header is still short of
        // HeaderSize, so a 16-byte header ends right after the bit count.
        for (int64_t field : {int64_t{layout.Compression}, int64_t{0}, int64_t{3780}, int64_t{3780},
                              int64_t{layout.ColorsUsed}, int64_t{0}}) {
            if (header.Size() < layout.HeaderSize) {
                header.U32LE(field);
            }
        }
        // Masks go at byte 40 inside headers longer than 40 bytes, and after the header when it is
        // exactly 40 bytes.
        for (size_t i = 0; i < layout.Masks.size() && layout.HeaderSize > 40; ++i) {
            header.U32LE(layout.Masks[i]);
        }
        header.PadTo(layout.HeaderSize);
        for (size_t i = 0; i < layout.Masks.size() && layout.HeaderSize == 40; ++i) {
            header.U32LE(layout.Masks[i]);
        }
    }
    for (const Rgb& c : layout.Palette) {
        header.U8(c[2]).U8(c[1]).U8(c[0]);
        // Colour entries take three bytes after a core header and four after any other.
        if (layout.HeaderSize != 12) {
            header.U8(0);
        }
    }
    // Pixels start after the 14-byte file header, the info header and the colour table.
    const auto offBits = static_cast<int64_t>(14 + header.Size());
    test::TBytes file;
    file.Text("BM")
        .U32LE(offBits + static_cast<int64_t>(layout.Pixels.size()))
        .U32LE(0)
        .U32LE(offBits);
    return file.Bytes(header).Bytes(layout.Pixels);
}

test::RgbImage Decode(const std::vector<uint8_t>& bytes) {
    TBitmap bitmap;
    bitmap.LoadFromStream(bytes);
    // Every decoded case must come out as 24 bits and not transparent.
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    EXPECT_FALSE(bitmap.Transparent());
    return test::ToRgb(bitmap);
}

test::RgbImage Image(int32_t width, int32_t height, const std::vector<Rgb>& topDown) {
    test::RgbImage image{width, height, {}};
    for (const Rgb& c : topDown) {
        image.Rgb.insert(image.Rgb.end(), c.begin(), c.end());
    }
    return image;
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};

TEST(BmpReader, ReadsBackEveryPixelFormatItWrites) {
    auto source = test::MakeBitmap(13, 5, [](int x, int y) {
        return RGBColor(static_cast<uint8_t>(x * 19), static_cast<uint8_t>(y * 60), 200);
    });
    for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(BitsPerPixel(format));
        TBitmap stored;
        stored.Assign(source.get());
        stored.SetPixelFormat(format);
        TMemoryStream bmp;
        WriteBmp(stored, bmp);
        TBitmap loaded;
        loaded.LoadFromStream(bmp.Bytes());
        EXPECT_EQ(loaded.PixelFormat(), pf24bit);
        // 5-bit fields are widened by rounding, the bitmap's own reading by
        // bit replication: they may differ by one.
        const int tolerance = (format == pf15bit || format == pf16bit) ? 1 : 0;
        EXPECT_LE(test::MaxDiff(test::ToRgb(loaded), test::ToRgb(stored)), tolerance);
        EXPECT_GE(test::MaxDiff(test::ToRgb(loaded), test::ToRgb(stored)), 0);
        // Formats of 8 bits or fewer load with the stored bitmap's colour table as their palette;
        // wider formats load without one.
        if (BitsPerPixel(format) <= 8) {
            ASSERT_NE(loaded.Palette(), nullptr);
            const auto table = stored.ColorTable();
            EXPECT_EQ(*loaded.Palette(), TPaletteData(table.begin(), table.end()));
        } else {
            EXPECT_EQ(loaded.Palette(), nullptr);
        }
    }
}

// Rows are stored bottom-up unless the height is negative, each padded to 4 bytes. In the core
// case the bottom row byte 0x40 gives red then blue, and the top row byte 0x80 gives blue then
// red.
TEST(BmpReader, HeaderVersionsAndPixelLayouts) {
    // Widened fields in the expected colours: the 5-5-5 blue of 16 rounds 16 x 255 / 31 up to 132,
    // the 5-6-5 green of 1 gives 4, and the 11-bit red of 1024 gives 128.
    struct Case {
        const char* Name;
        BmpLayout Layout;
        test::RgbImage Expected;
    };
    // Alpha is composed over white: black at 0x80 gives 127, and a 4-bit alpha of 8 gives 255 x 7
    // / 15 = 119. Pixels an RLE stream never writes stay white. The RLE4 run of 5 alternates
    // indices 1 and 2 and stops at the 3-pixel row end. In RLE24, after the run of two greens,
    // only the first pixel of the absolute run still fits in the row.
    const std::vector<Case> cases = {
        {"core header, 3-byte colour entries",
         {.HeaderSize = 12,
          .Bits = 1,
          .Palette = {kRed, kBlue},
          .Pixels = {0x40, 0, 0, 0, 0x80, 0, 0, 0}},
         Image(2, 2, {kBlue, kRed, kRed, kBlue})},
        {"OS/2 2.x header cut to 16 bytes",
         {.HeaderSize = 16,
          .Bits = 8,
          .Palette = {kRed, kGreen, kBlue},
          .Pixels = {0, 1, 0, 0, 2, 0, 0, 0}},
         Image(2, 2, {kBlue, kRed, kRed, kGreen})},
        {"2 bits per pixel",
         {.Width = 3,
          .Height = 1,
          .Bits = 2,
          .Palette = {kRed, kGreen, kBlue, kWhite},
          .Pixels = {0x6C, 0, 0, 0}},
         Image(3, 1, {kGreen, kBlue, kWhite})},
        {"short colour table: missing entries are black",
         {.Width = 2,
          .Height = 1,
          .Bits = 8,
          .ColorsUsed = 1,
          .Palette = {kRed},
          .Pixels = {0, 7, 0, 0}},
         Image(2, 1, {kRed, kBlack})},
        {"top-down rows",
         {.Height = -2, .Pixels = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}},
         Image(2, 2, {kRed, kGreen, kBlue, kWhite})},
        {"16-bit default 5-5-5 ignores the unused bit",
         {.Width = 2, .Height = 1, .Bits = 16, .Pixels = {0xFF, 0xFF, 0x10, 0x00}},
         Image(2, 1, {kWhite, {0, 0, 132}})},
        {"16-bit 5-6-5 bit fields reach full white",
         {.Width = 2,
          .Height = 1,
          .Bits = 16,
          .Compression = 3,
          .Masks = {0xF800, 0x07E0, 0x001F},
          .Pixels = {0xFF, 0xFF, 0x20, 0x00}},
         Image(2, 1, {kWhite, {0, 4, 0}})},
        {"32-bit 11-11-10 bit fields in a v5 header",
         {.HeaderSize = 124,
          .Width = 1,
          .Height = 1,
          .Bits = 32,
          .Compression = 3,
          .Masks = {0xFFE00000, 0x001FFC00, 0x000003FF},
          .Pixels = {0xFF, 0x03, 0x00, 0x80}},
         Image(1, 1, {{128, 0, 255}})},
        {"32-bit without bit fields ignores the fourth byte",
         {.Width = 1, .Height = 1, .Bits = 32, .Pixels = {10, 20, 30, 0}},
         Image(1, 1, {{30, 20, 10}})},
        {"v5 alpha mask: composed over white",
         {.HeaderSize = 124,
          .Width = 3,
          .Height = 1,
          .Bits = 32,
          .Compression = 3,
          .Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
          .Pixels = {0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0, 128}},
         Image(3, 1, {kRed, kWhite, {127, 127, 127}})},
        {"alpha bit fields after a 40-byte header",
         {.Width = 1,
          .Height = 1,
          .Bits = 16,
          .Compression = 6,
          .Masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
          .Pixels = {0x00, 0x80, 0, 0}},
         Image(1, 1, {{119, 119, 119}})},
        {"an alpha channel that is zero everywhere is opaque",
         {.HeaderSize = 108,
          .Width = 1,
          .Height = 1,
          .Bits = 32,
          .Compression = 3,
          .Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
          .Pixels = {1, 2, 3, 0}},
         Image(1, 1, {{3, 2, 1}})},
        {"RLE8: runs, an odd absolute run, delta, early end of line and bitmap",
         // Bottom row: run of 2 red, absolute [green blue green] padded, EOL;
         // next row: delta (1, 0), one blue, end of bitmap.
         {.Width = 6,
          .Height = 2,
          .Bits = 8,
          .Compression = 1,
          .Palette = {kRed, kGreen, kBlue},
          .Pixels = {2, 0, 0, 3, 1, 2, 1, 0, 0, 0, 0, 2, 1, 0, 1, 2, 0, 1}},
         Image(6, 2,
               {kWhite, kBlue, kWhite, kWhite, kWhite, kWhite, kRed, kRed, kGreen, kBlue, kGreen,
                kWhite})},
        {"RLE4: alternating run cut at the row end; stream without end code",
         {.Width = 3,
          .Height = 1,
          .Bits = 4,
          .Compression = 2,
          .Palette = {kRed, kGreen, kBlue},
          .Pixels = {5, 0x12}},
         Image(3, 1, {kGreen, kBlue, kGreen})},
        {"RLE4 absolute run",
         {.Width = 3,
          .Height = 1,
          .Bits = 4,
          .Compression = 2,
          .Palette = {kRed, kGreen, kBlue},
          .Pixels = {0, 3, 0x21, 0x00, 0, 1}},
         Image(3, 1, {kBlue, kGreen, kRed})},
        {"OS/2 RLE24",
         {.HeaderSize = 64,
          .Width = 3,
          .Height = 1,
          .Bits = 24,
          .Compression = 4,
          .Pixels = {2, 0, 255, 0, 0, 3, 255, 0, 0, 9, 9, 9, 9, 9, 9, 0, 0, 1}},
         Image(3, 1, {kGreen, kGreen, kBlue})},
    };
    // Each layout is built, decoded and compared exactly, both by largest difference and byte for
    // byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const test::RgbImage decoded = Decode(MakeBmp(c.Layout));
        EXPECT_EQ(test::MaxDiff(decoded, c.Expected), 0);
        EXPECT_EQ(decoded.Rgb, c.Expected.Rgb);
    }
}

TEST(BmpReader, IndexedFilesCarryTheirColourTable) {
    TBitmap bitmap;
    bitmap.LoadFromStream(MakeBmp(
        {.Width = 1, .Height = 1, .Bits = 8, .Palette = {kRed, kBlue}, .Pixels = {1, 0, 0, 0}}));
    ASSERT_NE(bitmap.Palette(), nullptr);
    // The table loads in file order, each entry red, green, blue and a zero byte.
    EXPECT_EQ(*bitmap.Palette(), (TPaletteData{{255, 0, 0, 0}, {0, 0, 255, 0}}));
}

TEST(BmpReader, RefusesBadFiles) {
    auto with = [](auto change) {
        // The default 2 x 2, 24-bit layout with 16 zero bytes: two rows of 6 pixel bytes, each
        // padded to 8.
        BmpLayout layout{.Pixels = std::vector<uint8_t>(16, 0)};
        change(layout);
        return MakeBmp(layout);
    };
    auto truncated = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    auto offBits = [](std::vector<uint8_t> bytes, uint32_t value) {
        // Overwrites the pixel-data offset, the 32-bit field at byte 10 of the file header.
        std::memcpy(bytes.data() + 10, &value, 4);
        return bytes;
    };
    const std::vector<uint8_t> good = with([](BmpLayout&) {});
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        bool ReadError; // else "Bitmap image is not valid" or a size error
    };
    // The false cases are contents the reader refuses to interpret. The true cases declare more
    // data than the bytes hold, from a header cut at 30 bytes to 30000 x 30000 pixels over 16
    // bytes.
    const std::vector<Case> cases = {
        {"no BM signature", {'X', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"unknown header size", with([](BmpLayout& s) { s.HeaderSize = 66; }), false},
        {"zero width", with([](BmpLayout& s) { s.Width = 0; }), false},
        {"negative width", with([](BmpLayout& s) { s.Width = -2; }), false},
        {"zero height", with([](BmpLayout& s) { s.Height = 0; }), false},
        {"two planes", with([](BmpLayout& s) { s.Planes = 2; }), false},
        {"bit count 64", with([](BmpLayout& s) { s.Bits = 64; }), false},
        {"bit count 7", with([](BmpLayout& s) { s.Bits = 7; }), false},
        {"embedded JPEG", with([](BmpLayout& s) {
             s.Bits = 0;
             s.Compression = 4;
         }),
         false},
        {"embedded PNG", with([](BmpLayout& s) { s.Compression = 5; }), false},
        {"RLE8 with 4 bits", with([](BmpLayout& s) {
             s.Bits = 4;
             s.Compression = 1;
         }),
         false},
        {"top-down RLE", with([](BmpLayout& s) {
             s.Bits = 8;
             s.Compression = 1;
             s.Height = -2;
         }),
         false},
        {"bit fields with 24 bits", with([](BmpLayout& s) {
             s.Compression = 3;
             s.Masks = {1, 2, 4};
         }),
         false},
        {"OS/2 Huffman", with([](BmpLayout& s) {
             s.HeaderSize = 64;
             s.Bits = 1;
             s.Compression = 3;
         }),
         false},
        {"pixel offset inside the header", offBits(good, 20), false},
        {"RLE declaring far more than its data can draw", with([](BmpLayout& s) {
             // The same 30000 x 30000 size as RLE is refused as invalid, whereas uncompressed it
             // is a read error.
             s.Bits = 8;
             s.Compression = 1;
             s.Width = 30000;
             s.Height = 30000;
         }),
         false},
        {"header cut short", truncated(good, 30), true},
        {"rows cut short", truncated(good, good.size() - 5), true},
        {"pixel offset past the end", offBits(good, 100000), true},
        {"huge size, few rows", with([](BmpLayout& s) {
             s.Width = 30000;
             s.Height = 30000;
         }),
         true},
        {"largest size", with([](BmpLayout& s) {
             s.Width = INT32_MAX;
             s.Height = INT32_MIN;
             s.Bits = 32;
         }),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap bitmap;
        // The ReadError flag tells ExpectRefused which kind of failure each case must raise.
        test::ExpectRefused(bitmap, c.Bytes, c.ReadError);
    }
    TBitmap bitmap;
    // Three planes must be refused with the message for an invalid image.
    test::ExpectRefused(bitmap, with([](BmpLayout& s) { s.Planes = 3; }), false,
                        "Bitmap image is not valid");
}

TEST(BmpReader, MissingLastRowPaddingIsAccepted) {
    // Each 3-byte row is padded to 4; dropping the file's last byte removes only the top row's
    // padding.
    std::vector<uint8_t> bytes =
        MakeBmp({.Width = 1, .Height = 2, .Pixels = {0, 0, 255, 0, 0, 255, 0, 0}});
    bytes.resize(bytes.size() - 1);
    EXPECT_EQ(Decode(bytes).Rgb, Image(1, 2, {kGreen, kRed}).Rgb);
}

// Valid files must match; questionable ones match the reference or an
// alternative, or are refused; bad ones are refused or decoded, never crash.
// Prints what each questionable and bad file did.
TEST(BmpReader, SharedSuite) {
    if (test::SuiteDir().empty()) {
        GTEST_SKIP() << "no decoder suites on this machine";
    }
    const auto entries = test::ReadManifest({"bmp"});
    // The suite must list more than 80 bmp entries.
    ASSERT_GT(entries.size(), 80u);
    const std::string root = test::SuiteDir() + "/";
    for (const test::SuiteEntry& e : entries) {
        SCOPED_TRACE(e.File);
        TBitmap bitmap;
        try {
            bitmap.LoadFromStream(test::ReadBytes(root + e.File));
        } catch (const Exception& failure) {
            // Only a refused valid file fails the test; every refusal is printed.
            EXPECT_NE(e.Kind, "valid") << failure.what();
            std::cout << "[" << e.Kind << "] " << e.File << ": refused: " << failure.what() << "\n";
            continue;
        }
        // A bad file that decodes is only reported.
        if (e.Kind == "bad") {
            std::cout << "[bad] " << e.File << ": decoded\n";
            continue;
        }
        const test::RgbImage decoded = test::ToRgb(bitmap);
        std::string verdict;
        // The reference is tried first, then each alternative until one matches within the entry's
        // tolerance; the first match names the verdict.
        if (test::WithinTolerance(decoded, test::ReadPpm(root + e.Reference), e.Tolerance)) {
            verdict = "matches the reference";
        }
        for (const std::string& alternative : e.Alternatives) {
            if (verdict.empty() &&
                test::WithinTolerance(decoded, test::ReadPpm(root + alternative), e.Tolerance)) {
                verdict = "matches " + alternative;
            }
        }
        // Valid and questionable files that match nothing fail and report their largest difference
        // from the reference.
        EXPECT_FALSE(verdict.empty())
            << "maxdiff " << test::MaxDiff(decoded, test::ReadPpm(root + e.Reference));
        if (e.Kind == "questionable") {
            std::cout << "[questionable] " << e.File << ": " << verdict << "\n";
        }
    }
}

} // namespace
} // namespace quillora
