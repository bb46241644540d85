/*
 * Checks the Targa reader against files built byte by byte. MakeTga writes each file from a
 * TgaLayout: header, image ID, colour map, pixels, an optional TGA 2.0 extension area and the
 * footer. LoadTga decodes the bytes and turns them into a bitmap. The results are compared as
 * top-row-first RGB bytes against colours flattened by Flatten. Other tests read back what
 * WriteTga writes, open files through LoadBitmapFromFile under each Targa extension, and expect
 * refusal of damaged or unsupported files. A shared decoder suite also runs where one is present.
 */
#include "complib/bitmapStuff.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "files/ReaderFixture.h"
#include "files/RefusedLoad.h"
#include "files/SuiteManifest.h"
#include "files/TgaWriter.h"
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace quillora {
namespace {

using Rgb = std::array<uint8_t, 3>;

// Header fields plus the ID length, map and pixel bytes. The defaults describe a 1 by 1
// uncompressed 24-bit true-colour picture with no map, so each case names only what it changes.
struct TgaLayout {
    uint8_t IdLength = 0;
    uint8_t MapType = 0;
    uint8_t ImageType = 2;
    uint16_t MapFirst = 0;
    uint16_t MapLength = 0;
    uint8_t MapBits = 0;
    uint16_t Width = 1;
    uint16_t Height = 1;
    uint8_t Bits = 24;
    // The low four bits give the attribute (alpha) bit count. Bit 4 stores rows right to left and
    // bit 5 stores the top row first, as the cases below use with 1, 8, 0x20 and 0x30.
    uint8_t Descriptor = 0;
    std::vector<uint8_t> Map{};
    std::vector<uint8_t> Pixels{};
    int AttributeType = -1; // >= 0: add a TGA 2.0 extension area with it
};

// Writes the parts in file order: the 18-byte header, IdLength filler bytes as the image ID, the
// map and pixels verbatim, then the optional extension and a 26-byte footer.
std::vector<uint8_t> MakeTga(const TgaLayout& s) {
    test::TBytes out;
    out.U8(s.IdLength)
        .U8(s.MapType)
        .U8(s.ImageType)
        .U16LE(s.MapFirst)
        .U16LE(s.MapLength)
        .U8(s.MapBits);
    // The zero 32-bit value fills the x and y origin fields, two 16-bit zeros.
    out.U32LE(0).U16LE(s.Width).U16LE(s.Height).U8(s.Bits).U8(s.Descriptor);
    out.Fill(s.IdLength, 'i').Bytes(s.Map).Bytes(s.Pixels);
    // Taken before the extension is appended, so the footer's offset points at the extension's
    // first byte.
    const auto extension = static_cast<int64_t>(out.Size());
    if (s.AttributeType >= 0) {
        // Its own size (495) first, the attribute type last.
        out.U16LE(495).Fill(492, 0).U8(s.AttributeType);
    }
    // The extension offset, or 0 when there is none, then a zero developer-area offset and the
    // signature in an 18-byte field.
    out.U32LE(s.AttributeType >= 0 ? extension : 0).U32LE(0).Text("TRUEVISION-XFILE.", 18);
    return out;
}

// Every picture loaded here must report itself opaque: alpha is composed over white rather than
// kept.
std::unique_ptr<TBitmap> LoadTga(const std::vector<uint8_t>& bytes) {
    const std::unique_ptr<TGraphic> tga = TTargaGraphicClassRef.Create();
    tga->LoadFromStream(bytes);
    EXPECT_FALSE(tga->Transparent());
    return GraphicToBitmap(tga.get(), true);
}

std::vector<uint8_t> Flatten(const std::vector<Rgb>& colors) {
    std::vector<uint8_t> rgb;
    for (const Rgb& c : colors) {
        rgb.insert(rgb.end(), c.begin(), c.end());
    }
    return rgb;
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kHalfBlack{127, 127, 127}; // black at alpha 128 over white

// Pixel bytes are stored blue, green, red (then alpha), so {0, 0, 255} is red, and rows are bottom
// first unless descriptor bit 5 is set.
TEST(TgaReader, PixelLayoutsOrdersAndAlpha) {
    struct Case {
        const char* Name;
        TgaLayout Layout;
        std::vector<Rgb> Expected; // top row first
    };
    // Worked values: 16-bit 0x001F is full blue and 0x83E0 is green with the top bit set.
    // Premultiplied 64 at alpha 128 gives 64 + 255 - 128 = 191. In the 15-bit map, entry 2 is
    // 0x7C00 (red) and entry 3 is 0x001F (blue), so index 0 lies outside and reads black. RLE
    // header 0x82 repeats the next pixel three times, and 0x00 starts a one-pixel raw packet.
    const std::vector<Case> cases = {
        {"24 bits, bottom row first",
         {.Width = 2, .Height = 2, .Pixels = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}},
         {kBlue, kWhite, kRed, kGreen}},
        {"top row first, right to left",
         {.Width = 2,
          .Height = 2,
          .Descriptor = 0x30,
          .Pixels = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}},
         {kGreen, kRed, kWhite, kBlue}},
        {"16 bits without attribute bits ignore the top bit",
         {.Width = 2, .Bits = 16, .Pixels = {0x1F, 0x00, 0xE0, 0x83}},
         {kBlue, kGreen}},
        {"16 bits with an attribute bit: clear is transparent",
         {.Width = 2, .Bits = 16, .Descriptor = 1, .Pixels = {0x1F, 0x00, 0xE0, 0x83}},
         {kWhite, kGreen}},
        {"16 bits whose attribute bits are all clear stay opaque",
         {.Width = 2, .Bits = 16, .Descriptor = 1, .Pixels = {0x1F, 0x00, 0xE0, 0x03}},
         {kBlue, kGreen}},
        {"32 bits without attribute bits ignore alpha",
         {.Width = 2, .Bits = 32, .Pixels = {10, 20, 30, 0, 0, 0, 0, 128}},
         {{30, 20, 10}, kBlack}},
        {"32 bits with 8 attribute bits",
         {.Width = 2, .Bits = 32, .Descriptor = 8, .Pixels = {0, 0, 255, 255, 0, 0, 0, 128}},
         {kRed, kHalfBlack}},
        {"an extension area that calls alpha unused",
         {.Width = 1, .Bits = 32, .Descriptor = 8, .Pixels = {0, 0, 0, 128}, .AttributeType = 2},
         {kBlack}},
        {"an extension area that calls alpha useful",
         {.Width = 1, .Bits = 32, .Descriptor = 8, .Pixels = {0, 0, 0, 128}, .AttributeType = 3},
         {kHalfBlack}},
        {"premultiplied alpha",
         {.Width = 1, .Bits = 32, .Descriptor = 8, .Pixels = {64, 64, 64, 128}, .AttributeType = 4},
         {{191, 191, 191}}},
        {"grey",
         {.ImageType = 3, .Width = 2, .Bits = 8, .Pixels = {0, 200}},
         {kBlack, {200, 200, 200}}},
        {"grey with alpha",
         {.ImageType = 3, .Width = 2, .Bits = 16, .Descriptor = 8, .Pixels = {0, 128, 9, 255}},
         {kHalfBlack, {9, 9, 9}}},
        {"colour map starting at entry 2, 15-bit entries, an index outside it",
         {.MapType = 1,
          .ImageType = 1,
          .MapFirst = 2,
          .MapLength = 2,
          .MapBits = 15,
          .Width = 3,
          .Bits = 8,
          .Map = {0x00, 0x7C, 0x1F, 0x00},
          .Pixels = {3, 2, 0}},
         {kBlue, kRed, kBlack}},
        {"colour map of 32-bit entries with alpha, 16-bit indices",
         {.MapType = 1,
          .ImageType = 1,
          .MapLength = 2,
          .MapBits = 32,
          .Width = 2,
          .Bits = 16,
          .Descriptor = 8,
          .Map = {0, 0, 0, 0, 0, 255, 0, 255},
          .Pixels = {1, 0, 0, 0}},
         {kGreen, kWhite}},
        {"image ID and an unused colour map are skipped",
         {.IdLength = 5,
          .MapType = 1,
          .MapLength = 2,
          .MapBits = 24,
          .Map = {1, 2, 3, 4, 5, 6},
          .Pixels = {0, 255, 0}},
         {kGreen}},
        {"run-length packets run on across rows",
         // A run of three red pixels, then a raw packet of one blue.
         {.ImageType = 10,
          .Width = 2,
          .Height = 2,
          .Descriptor = 0x20,
          .Pixels = {0x82, 0, 0, 255, 0x00, 255, 0, 0}},
         {kRed, kRed, kRed, kBlue}},
        {"run-length colour map",
         {.MapType = 1,
          .ImageType = 9,
          .MapLength = 2,
          .MapBits = 24,
          .Width = 3,
          .Bits = 8,
          .Map = {0, 0, 255, 255, 0, 0},
          .Pixels = {0x81, 1, 0x00, 0}},
         {kBlue, kBlue, kRed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto picture = LoadTga(MakeTga(c.Layout));
        EXPECT_EQ(test::ToRgb(*picture).Rgb, Flatten(c.Expected));
    }
}

// Round trip through WriteTga at 24 and 8 bits; every sample must come back exactly.
TEST(TgaReader, ReadsWhatTheTgaWriterWrites) {
    auto source = test::MakeBitmap(37, 11, [](int x, int y) {
        return RGBColor(static_cast<uint8_t>(x * 7), static_cast<uint8_t>(x < 20 ? 9 : y * 23), 99);
    });
    for (TPixelFormat format : {pf24bit, pf8bit}) {
        TBitmap stored;
        stored.Assign(source.get());
        stored.SetPixelFormat(format);
        TMemoryStream tga;
        WriteTga(stored, tga);
        const auto loaded = LoadTga(tga.Bytes());
        EXPECT_EQ(test::MaxDiff(test::ToRgb(*loaded), test::ToRgb(stored)), 0);
        // Only the 8-bit file may load with a palette.
        EXPECT_EQ(loaded->Palette() != nullptr, format == pf8bit);
    }
}

// Each extension, in either letter case, must reach the Targa reader; the one-pixel file's bytes
// 0, 0, 255 read as red.
TEST(TgaReader, OpensUnderEveryTargaExtension) {
    EnsurePictureFormatsRegistered();
    test::TTempDir dir;
    for (const char* name : {"x.win", "x.vst", "x.vda", "x.TGA", "x.icb"}) {
        test::WriteBytes(dir.File(name), MakeTga({.Pixels = {0, 0, 255}}));
        const auto picture = LoadBitmapFromFile(dir.File(name));
        EXPECT_EQ(picture->Pixel(0, 0), RGBColor(255, 0, 0)) << name;
        EXPECT_FALSE(picture->Transparent());
    }
}

// ReadError tells test::ExpectRefused which kind of refusal to expect. It is set where the file
// ends before the data its header declares.
TEST(TgaReader, RefusesBadFiles) {
    auto with = [](auto change) {
        // A valid 2 by 2 24-bit picture with 12 zero pixel bytes, which each change alters in one
        // place.
        TgaLayout layout{.Width = 2, .Height = 2, .Pixels = std::vector<uint8_t>(12, 0)};
        change(layout);
        return MakeTga(layout);
    };
    // The header takes 18 bytes, so size 10 cuts inside it and 25 leaves 7 of the 12 pixel bytes.
    auto cut = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        bool ReadError;
    };
    const std::vector<Case> cases = {
        {"no image data", with([](TgaLayout& s) { s.ImageType = 0; }), false},
        {"Huffman-coded type", with([](TgaLayout& s) { s.ImageType = 32; }), false},
        {"colour map type 2", with([](TgaLayout& s) { s.MapType = 2; }), false},
        {"mapped without a map", with([](TgaLayout& s) {
             s.ImageType = 1;
             s.Bits = 8;
         }),
         false},
        {"mapped with 24-bit pixels", with([](TgaLayout& s) {
             s.ImageType = 1;
             s.MapType = 1;
             s.MapLength = 1;
             s.MapBits = 24;
         }),
         false},
        {"8-bit map entries", with([](TgaLayout& s) {
             s.ImageType = 1;
             s.MapType = 1;
             s.MapLength = 1;
             s.MapBits = 8;
             s.Bits = 8;
         }),
         false},
        {"8-bit true colour", with([](TgaLayout& s) { s.Bits = 8; }), false},
        {"24-bit grey", with([](TgaLayout& s) { s.ImageType = 3; }), false},
        {"zero width", with([](TgaLayout& s) { s.Width = 0; }), false},
        {"zero height", with([](TgaLayout& s) { s.Height = 0; }), false},
        {"run-length data declaring far more than it can hold", with([](TgaLayout& s) {
             // The same size stored plainly, a few cases below, fails as a read error instead.
             s.ImageType = 10;
             s.Width = 65535;
             s.Height = 65535;
         }),
         false},
        {"header cut short", cut(with([](TgaLayout&) {}), 10), true},
        {"colour map cut short",
         cut(with([](TgaLayout& s) {
                 s.MapType = 1;
                 // 300 three-byte entries need 900 bytes, far beyond the 100 kept.
                 s.MapLength = 300;
                 s.MapBits = 24;
             }),
             100),
         true},
        {"pixels cut short", cut(with([](TgaLayout&) {}), 25), true},
        {"huge plain picture", with([](TgaLayout& s) {
             s.Width = 65535;
             s.Height = 65535;
         }),
         true},
        {"run-length data cut short",
         cut(with([](TgaLayout& s) {
                 s.ImageType = 10;
                 // Raw packet header 0x01 announces two 3-byte pixels; cutting at 22 keeps the
                 // packet header and only 3 of those 6 bytes.
                 s.Pixels = {0x01, 1, 2, 3};
             }),
             22),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::ExpectRefused(*TTargaGraphicClassRef.Create(), c.Bytes, c.ReadError);
    }
}

TEST(TgaReader, SharedSuite) {
    // Runs only where a decoder suite directory is configured.
    if (test::SuiteDir().empty()) {
        GTEST_SKIP() << "no decoder suites on this machine";
    }
    test::CheckSuiteFiles({"tga"}, [](const test::SuiteEntry&) { return false; });
}

} // namespace
} // namespace quillora
