/*
 * Builds small Windows metafiles with TWmfBuilder, then loads or plays them. It checks the
 * reported size and sampled pixels against the drawn colours, or against the white left where
 * nothing is drawn. Record words are written in file order: rectangles read bottom, right, top,
 * left; origins and extents read y before x; points read x then y. Object slots are given by hand
 * and follow the order in which objects are created and deleted.
 */
#include "files/metafile/MetafileReader.h"
#include "files/metafile/MetafileRecords.h"
#include "platform/Errors.h"

#include "files/metafile/MetafileBuilder.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::TBytes;
using test::metafiles::LoadMetafile;
using test::metafiles::PlayMetafile;
using test::metafiles::TWmfBuilder;
using namespace gdi;

constexpr TColor kRed = RGBColor(255, 0, 0);
constexpr TColor kGreen = RGBColor(0, 255, 0);
constexpr TColor kBlue = RGBColor(0, 0, 255);

// Splits a colour into the two 16-bit words a record stores, low word first.
int16_t Lo(TColor c) {
    return static_cast<int16_t>(c & 0xFFFF);
}
int16_t Hi(TColor c) {
    return static_cast<int16_t>(c >> 16);
}

// A solid brush and a null pen, taking the next two object slots.
void SolidNoPen(TWmfBuilder& wmf, TColor colour, int16_t firstSlot = 0) {
    // The brush takes slot firstSlot and the pen firstSlot + 1, so a caller that created objects
    // before must pass the first free slot.
    wmf.Add(META_CREATEBRUSHINDIRECT, {BS_SOLID, Lo(colour), Hi(colour), 0});
    wmf.Add(META_SELECTOBJECT, {firstSlot});
    wmf.Add(META_CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0});
    wmf.Add(META_SELECTOBJECT, {static_cast<int16_t>(firstSlot + 1)});
}

TEST(WmfReader, PlaceableBoundsGiveTheSizeAndTheWindow) {
    // Two inches by one at 1440 units per inch: 192 x 96 pixels.
    TWmfBuilder wmf(0, 0, 2880, 1440, 1440);
    SolidNoPen(wmf, kRed);
    wmf.Add(META_RECTANGLE, {720, 1440, 0, 0}); // bottom, right, top, left
    const auto metafile = LoadMetafile(wmf.Finish());
    EXPECT_EQ(metafile->Width(), 192);
    EXPECT_EQ(metafile->Height(), 96);
    EXPECT_TRUE(metafile->Transparent());
    const TBitmap& image = metafile->Image();
    // Right 1440 and bottom 720 units become 96 and 48 pixels, so (94, 46) is red while (97, 20)
    // and (20, 49) are white.
    EXPECT_EQ(image.Pixel(1, 1), kRed);
    EXPECT_EQ(image.Pixel(94, 46), kRed);
    EXPECT_EQ(image.Pixel(97, 20), clWhite);
    EXPECT_EQ(image.Pixel(20, 49), clWhite);

    // The records' own window takes over the mapping onto the picture.
    TWmfBuilder windowed(0, 0, 2880, 1440, 1440);
    // The window spans x 100 to 300 and y 100 to 200, so the rectangle 100..200 by 100..150 again
    // covers pixels 0..96 by 0..48.
    windowed.Add(META_SETWINDOWORG, {100, 100});
    windowed.Add(META_SETWINDOWEXT, {100, 200});
    SolidNoPen(windowed, kGreen);
    windowed.Add(META_RECTANGLE, {150, 200, 100, 100});
    const auto image2 = PlayMetafile(windowed.Finish());
    EXPECT_EQ(image2->Pixel(5, 5), kGreen);
    EXPECT_EQ(image2->Pixel(90, 44), kGreen);
    EXPECT_EQ(image2->Pixel(100, 20), clWhite);
    EXPECT_EQ(image2->Pixel(20, 52), clWhite);
}

TEST(WmfReader, WithoutPlaceableHeaderTheWindowExtentIsTheSize) {
    TWmfBuilder wmf;
    // The window spans x -20 to 100 and y -10 to 40; its extent, 120 by 50, becomes the size, and
    // the ellipse fills the whole window.
    wmf.Add(META_SETWINDOWORG, {-10, -20});
    wmf.Add(META_SETWINDOWEXT, {50, 120});
    SolidNoPen(wmf, kBlue);
    wmf.Add(META_ELLIPSE, {40, 100, -10, -20});
    const auto metafile = LoadMetafile(wmf.Finish());
    EXPECT_EQ(metafile->Width(), 120);
    EXPECT_EQ(metafile->Height(), 50);
    EXPECT_EQ(metafile->Image().Pixel(60, 25), kBlue);
    EXPECT_EQ(metafile->Image().Pixel(1, 1), clWhite);

    // An extent far beyond a screen is shown scaled down.
    TWmfBuilder large;
    // The longer side, 20000, becomes 4096, and keeping the 1:2 ratio gives the other side 2048.
    large.Add(META_SETWINDOWEXT, {10000, 20000});
    const auto scaled = LoadMetafile(large.Finish());
    EXPECT_EQ(scaled->Width(), 4096);
    EXPECT_EQ(scaled->Height(), 2048);

    // With no placeable bounds and no window extent there is no size, so loading fails.
    TWmfBuilder none;
    SolidNoPen(none, kBlue);
    EXPECT_THROW(LoadMetafile(none.Finish()), EInvalidGraphic);
}

TEST(WmfReader, ShapesRegionsAndObjectSlots) {
    TWmfBuilder wmf(0, 0, 100, 100, 96);
    wmf.Add(META_CREATEBRUSHINDIRECT, {BS_SOLID, Lo(kRed), Hi(kRed), 0});     // slot 0
    wmf.Add(META_CREATEBRUSHINDIRECT, {BS_SOLID, Lo(kGreen), Hi(kGreen), 0}); // slot 1
    wmf.Add(META_CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0});                   // slot 2
    wmf.Add(META_SELECTOBJECT, {2});
    // The slot 0 freed here is reused by the next brush instead of slot 3, which the region takes
    // later; blue filling the triangle shows this.
    wmf.Add(META_DELETEOBJECT, {0});
    wmf.Add(META_CREATEBRUSHINDIRECT, {BS_SOLID, Lo(kBlue), Hi(kBlue), 0}); // slot 0 again
    wmf.Add(META_SELECTOBJECT, {0});
    // Points (0,0), (40,0) and (0,40) make a triangle with (5, 5) inside and (30, 30) outside.
    wmf.Add(META_POLYGON, {3, 0, 0, 40, 0, 0, 40});
    wmf.Add(META_SELECTOBJECT, {1});
    // A region of two bands clips the next rectangle.
    TBytes region;
    // After the header words and the bounds 50,0 to 100,100 come two scans, each a count of 2,
    // top, bottom, one left and right pair, and the count again: y 0..10 over x 50..60 and y
    // 90..100 over x 90..100.
    region.I16LE(0).I16LE(6).I32LE(0).I16LE(0).I16LE(2).I16LE(2).I16LE({50, 0, 100, 100});
    region.U16LE(2).I16LE(0).I16LE(10).I16LE({50, 60}).U16LE(2);
    region.U16LE(2).I16LE(90).I16LE(100).I16LE({90, 100}).U16LE(2);
    wmf.Add(META_CREATEREGION, region); // slot 3
    wmf.Add(META_SELECTCLIPREGION, {3});
    wmf.Add(META_RECTANGLE, {101, 101, 0, 0});
    // A pattern block transfer with the selected brush, unclipped.
    wmf.Add(META_SELECTCLIPREGION, {-1});
    // Raster operation 0x00F00021 (PATCOPY), low word first, then height 10, width 10, top 60,
    // left 0: the green brush fills x 0..10 by y 60..70.
    wmf.Add(META_PATBLT, {0x0021, 0x00F0, 10, 10, 60, 0});
    const auto image = PlayMetafile(wmf.Finish());
    EXPECT_EQ(image->Pixel(5, 5), kBlue);
    EXPECT_EQ(image->Pixel(30, 30), clWhite);
    EXPECT_EQ(image->Pixel(55, 5), kGreen);
    EXPECT_EQ(image->Pixel(95, 95), kGreen);
    EXPECT_EQ(image->Pixel(75, 5), clWhite);
    EXPECT_EQ(image->Pixel(95, 50), clWhite);
    EXPECT_EQ(image->Pixel(5, 65), kGreen);
    EXPECT_EQ(image->Pixel(5, 75), clWhite);
}

TEST(WmfReader, DeviceIndependentBitmaps) {
    const std::vector<uint8_t> dib =
        test::metafiles::Dib24(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000});
    for (uint16_t function : {META_DIBSTRETCHBLT, META_STRETCHDIB}) {
        TWmfBuilder wmf(0, 0, 60, 60, 96);
        TBytes r;
        r.U32LE(SRCCOPY);
        // Only META_STRETCHDIB has a colour-usage word between the raster operation and the
        // coordinates.
        if (function == META_STRETCHDIB) {
            r.U16LE(0); // DIB_RGB_COLORS
        }
        // The 2 x 2 source at 0,0 is stretched to 40 x 40 at 10,10, so each source pixel covers 20
        // x 20: red and green on top, blue and black below.
        r.I16LE({2, 2, 0, 0, 40, 40, 10, 10}).Bytes(dib);
        wmf.Add(function, r);
        const auto image = PlayMetafile(wmf.Finish());
        EXPECT_EQ(image->Pixel(10, 10), kRed) << function;
        EXPECT_EQ(image->Pixel(49, 29), kGreen) << function;
        EXPECT_EQ(image->Pixel(10, 49), kBlue) << function;
        EXPECT_EQ(image->Pixel(49, 49), clBlack) << function;
        EXPECT_EQ(image->Pixel(50, 50), clWhite) << function;
    }
}

TEST(WmfReader, TextOut) {
    TWmfBuilder wmf(0, 0, 200, 100, 96);
    TBytes font;
    // Height -40; width, escapement and orientation 0; weight 400; eight zero bytes; then the face
    // name. The font takes slot 0.
    font.I16LE(-40).I16LE(0).I16LE(0).I16LE(0).I16LE(400).U8(0).U8(0).U8(0).U8(0).U32LE(0);
    for (char c : std::string("DejaVu Sans")) {
        font.U8(static_cast<uint8_t>(c));
    }
    font.U8(0);
    wmf.Add(META_CREATEFONTINDIRECT, font);
    wmf.Add(META_SELECTOBJECT, {0});
    wmf.Add(META_SETTEXTCOLOR, {Lo(kBlue), Hi(kBlue)});
    wmf.Add(META_SETBKMODE, {TRANSPARENT});
    TBytes text;
    // Count 3, the text padded to an even length, then y 30 and x 20.
    text.I16LE(3).U8('H').U8('H').U8('H').U8(0).I16LE(30).I16LE(20);
    wmf.Add(META_TEXTOUT, text);
    const auto image = PlayMetafile(wmf.Finish());
    int inkInside = 0;
    int inkOutside = 0;
    for (int32_t y = 0; y < 100; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            const TColor c = image->Pixel(x, y);
            // Only strongly blue pixels count as ink; the box surrounds the start point (20, 30).
            const bool ink = GetBValue(c) > 200 && GetRValue(c) < 100;
            const bool inside = x >= 20 && x < 120 && y >= 30 && y < 75;
            (inside ? inkInside : inkOutside) += ink ? 1 : 0;
        }
    }
    EXPECT_GT(inkInside, 300);
    EXPECT_EQ(inkOutside, 0);
}

// Playing ends at the end record or the end of the data, whatever the header's
// size field says: vector editors put the whole file's size there, placeable
// header included.
TEST(WmfReader, SizeFieldDisagreeingWithTheDataIsNotRefused) {
    TWmfBuilder wmf(0, 0, 20, 20, 96);
    SolidNoPen(wmf, kRed);
    // Red fills the top half of the 20 x 20 picture, rows 0 to 9.
    wmf.Add(META_RECTANGLE, {10, 21, 0, 0});
    const std::vector<uint8_t> good = wmf.Finish();
    const auto withSizeWords = [&](uint32_t words) {
        // The size field follows the placeable header and three words.
        std::vector<uint8_t> bytes = good;
        const std::vector<uint8_t> field = TBytes().U32LE(words).Data();
        // The field comes after the 22-byte placeable header and the type, header-size and version
        // words.
        std::copy(field.begin(), field.end(), bytes.begin() + 22 + 6);
        return bytes;
    };
    const struct {
        const char* Case;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {"counts the placeable header", withSizeWords(static_cast<uint32_t>(good.size() / 2))},
        {"far past the data", withSizeWords(0xFFFFFFFF)},
        {"the header alone", withSizeWords(9)},
        {"zero", withSizeWords(0)},
        {"end record cut off", std::vector<uint8_t>(good.begin(), good.end() - 2)},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TBitmap> image;
        ASSERT_NO_THROW(image = PlayMetafile(c.Bytes)) << c.Case;
        EXPECT_EQ(image->Pixel(5, 5), kRed) << c.Case;
        EXPECT_EQ(image->Pixel(5, 15), clWhite) << c.Case;
    }

    // The records still end where the end record is.
    std::vector<uint8_t> trailing = withSizeWords(static_cast<uint32_t>(good.size() / 2));
    const std::vector<uint8_t> more = TWmfBuilder().Add(META_RECTANGLE, {21, 21, 0, 0}).Finish();
    // Appends the records that follow a plain metafile's 18-byte header: a rectangle over the
    // whole picture and a second end record, both placed behind the first end record.
    trailing.insert(trailing.end(), more.begin() + 18, more.end());
    EXPECT_EQ(PlayMetafile(trailing)->Pixel(5, 15), clWhite);
}

TEST(WmfReader, DamagedFiles) {
    TWmfBuilder wmf(0, 0, 100, 100, 96);
    SolidNoPen(wmf, kRed);
    const std::vector<uint8_t> good = wmf.Finish();
    // Cut inside the headers.
    for (size_t size : {size_t{5}, size_t{22}, size_t{30}}) {
        // Sizes 5, 22 and 30 end inside the magic, just after the placeable header, and inside the
        // standard header.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(size));
        EXPECT_THROW(LoadMetafile(cut), EReadError) << size;
    }
    std::vector<uint8_t> badHeader = good;
    badHeader[22] = 7; // neither a memory nor a disk metafile
    EXPECT_THROW(LoadMetafile(badHeader), EInvalidGraphic);
    // In the placeable header, left, top, right and bottom sit at bytes 6, 8, 10 and 12, and units
    // per inch at 14.
    std::vector<uint8_t> empty = good;
    empty[10] = 0; // right == left
    empty[11] = 0;
    EXPECT_THROW(LoadMetafile(empty), EInvalidGraphic);
    std::vector<uint8_t> huge = good;
    huge[14] = 1; // one unit per inch: bounds of 100 inches
    huge[15] = 0;
    EXPECT_THROW(LoadMetafile(huge), EInvalidGraphic);

    // Records with impossible counts or sizes are skipped or end the
    // playing; the picture is still delivered.
    TWmfBuilder bad(0, 0, 20, 20, 96);
    SolidNoPen(bad, kRed);
    bad.Add(META_POLYGON, {0x7FFF, 1, 1});
    bad.Add(META_POLYPOLYGON, {2, 0x7FFF, 0x7FFF, 1, 1});
    // Raster operation 0x00CC0020 and the coordinates, then a bitmap header claiming 40 bytes of
    // which only 8 are present.
    bad.Add(META_DIBSTRETCHBLT, {0x20, 0xCC, 2, 2, 0, 0, 20, 20, 0, 0, 40, 0, 1, 1});
    bad.Add(META_TEXTOUT, {0x7FFF});
    bad.Add(META_RECTANGLE, {10, 21, 0, 0});
    std::vector<uint8_t> bytes = bad.Finish();
    EXPECT_EQ(PlayMetafile(bytes)->Pixel(5, 5), kRed);
    // A record claiming more words than are left.
    bytes[bytes.size() - 6 - 14] = 0xFF;
    EXPECT_EQ(PlayMetafile(bytes)->Pixel(5, 5), clWhite);
}

} // namespace
} // namespace quillora
