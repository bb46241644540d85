/*
 * Tests WriteGif on 24-bit, deeper and indexed bitmaps, parsing the bytes it writes with
 * ParseLayout and decoding them with giflib. True-colour pictures are expected to come out with
 * the 256-entry working palette and the indices that ReduceLikeTheWriter predicts. Indexed
 * pictures keep their own table, padded to a power of two, and their own indices. Other cases pin
 * the exact bytes of tiny and empty files, the 65535 limit on each side, and the refusal of
 * out-of-table indices, where nothing may reach the stream.
 */
#include "files/GifWriter.h"
#include "files/GifPalette.h"
#include "platform/Errors.h"

#include "GifTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace quillora {
namespace {

using test::DecodeGif;
using test::GifBytes;
using test::ParseLayout;

// Red and green ramp across width and height, and x * 255 / width stays below 255. Blue follows a
// repeating pattern, giving many distinct colours.
std::unique_ptr<TBitmap> PhotoLike(int32_t width, int32_t height) {
    return test::MakeBitmap(width, height, [=](int32_t x, int32_t y) {
        return RGBColor(static_cast<uint8_t>(x * 255 / width),
                        static_cast<uint8_t>(y * 255 / height),
                        static_cast<uint8_t>((x * y + 3 * x) & 0xFF));
    });
}

// Builds an indexed bitmap from row-major indices. Each index must fit in BitsPerPixel(format)
// bits, or it spills into its neighbour.
std::unique_ptr<TBitmap> IndexedBitmap(TPixelFormat format, int32_t width, int32_t height,
                                       const std::vector<TPaletteEntry>& table,
                                       const std::vector<uint8_t>& indices) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    bitmap->SetSize(width, height);
    bitmap->SetColorTable(table);
    const int bits = BitsPerPixel(format);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        // Rows are cleared first because pixels are OR-ed in.
        std::fill(row, row + bitmap->RowSize(), 0);
        for (int32_t x = 0; x < width; ++x) {
            const unsigned index = indices[static_cast<size_t>(y * width + x)];
            const int bit = x * bits;
            // Pixels are packed most significant bits first. With 4 bits, x = 0 shifts by 8 - 4 -
            // 0 = 4 into the high nibble, and x = 1 shifts by 8 - 4 - 4 = 0 into the low nibble of
            // the same byte.
            row[bit / 8] |= static_cast<uint8_t>(index << (8 - bits - bit % 8));
        }
    }
    return bitmap;
}

TEST(GifWriterTest, PhotoIsReducedToTheWorkingPalette) {
    const auto picture = PhotoLike(64, 48);
    const auto bytes = GifBytes(*picture);
    const auto layout = ParseLayout(bytes);
    EXPECT_EQ(layout.Version, "87a");
    // The screen holds width 64 and height 48 as little-endian 16-bit values, then packed byte
    // 0x77, then background index and aspect 0. Bit 0x80 of the packed byte is clear, so no global
    // table follows.
    EXPECT_EQ(layout.Screen, (std::vector<uint8_t>{64, 0, 48, 0, 0x77, 0, 0}));
    EXPECT_TRUE(layout.Control.empty());
    // The descriptor holds separator 0x2C, left and top 0, width, height, and 0x87 for a local
    // table of 2^(7+1) = 256 entries.
    EXPECT_EQ(layout.Descriptor, (std::vector<uint8_t>{0x2C, 0, 0, 0, 0, 64, 0, 48, 0, 0x87}));
    EXPECT_EQ(layout.MinCodeSize, 8);

    const auto expected = test::ReduceLikeTheWriter(*picture);
    EXPECT_EQ(layout.ColorTable, expected.Palette);
    const auto decoded = DecodeGif(bytes);
    EXPECT_EQ(decoded.ImageCount, 1);
    EXPECT_EQ(decoded.ScreenWidth, 64);
    EXPECT_EQ(decoded.ScreenHeight, 48);
    EXPECT_EQ(decoded.TransparentIndex, -1);
    EXPECT_EQ(decoded.Indices, expected.Indices);
}

TEST(GifWriterTest, SingleColourTakesItsNearestEntry) {
    struct Case {
        TColor Color;
        uint8_t Index;
    };
    // A colour equal to a static one keeps that lower entry.
    for (const Case c : {Case{RGBColor(10, 20, 30), 10}, Case{RGBColor(192, 220, 192), 8},
                         Case{RGBColor(255, 255, 255), 10}, Case{clBlack, 0}}) {
        const auto picture = test::MakeBitmap(5, 3, [&](int32_t, int32_t) { return c.Color; });
        const auto bytes = GifBytes(*picture);
        const auto layout = ParseLayout(bytes);
        ASSERT_EQ(layout.ColorTable.size(), 256u);
        EXPECT_EQ(layout.ColorTable[10],
                  (TPaletteEntry{GetRValue(c.Color), GetGValue(c.Color), GetBValue(c.Color), 0}));
        // A single picture colour leaves slots 11..245 empty.
        for (size_t i = 11; i < 246; ++i) {
            EXPECT_EQ(layout.ColorTable[i], TPaletteEntry{}) << i;
        }
        EXPECT_EQ(DecodeGif(bytes).Indices, std::vector<uint8_t>(15, c.Index)) << c.Color;
    }
}

// Only row 0 is compared, so callers pass one-row pictures. at() turns a stray index into an
// exception rather than an out-of-range read.
int ChangedPixels(const TBitmap& picture) {
    const auto decoded = DecodeGif(GifBytes(picture));
    int changed = 0;
    for (int32_t x = 0; x < picture.Width(); ++x) {
        const TPaletteEntry& e = decoded.ColorTable.at(decoded.Indices.at(static_cast<size_t>(x)));
        changed += RGBColor(e.Red, e.Green, e.Blue) != picture.Pixel(x, 0);
    }
    return changed;
}

TEST(GifWriterTest, AtMost236ColoursSurviveExactly) {
    // Red equals x, so every column has its own colour.
    auto distinct = [](int32_t x, int32_t) {
        return RGBColor(static_cast<uint8_t>(x), static_cast<uint8_t>(255 - x),
                        static_cast<uint8_t>(x * 7));
    };
    // 236 is the number of quantised slots between the static entries at each end. One colour more
    // must leave at least one pixel changed.
    EXPECT_EQ(ChangedPixels(*test::MakeBitmap(236, 1, distinct)), 0);
    EXPECT_GT(ChangedPixels(*test::MakeBitmap(237, 1, distinct)), 0);
}

TEST(GifWriterTest, OnePixelIsOneFourByteSubBlock) {
    const auto bytes =
        GifBytes(*test::MakeBitmap(1, 1, [](int32_t, int32_t) { return RGBColor(10, 20, 30); }));
    // Codes 256, 10, 257 at 9 bits each.
    const std::vector<uint8_t> tail{8, 4, 0x00, 0x15, 0x04, 0x04, 0, 0x3B};
    // The file is the 6-byte header, the 7-byte screen, the 10-byte descriptor, the 768-byte
    // table, and then the tail.
    ASSERT_EQ(bytes.size(), 6 + 7 + 10 + 768 + tail.size());
    // Codes are packed least significant bit first: 256 fills bits 0-8, 10 fills bits 9-17 and 257
    // fills bits 18-26. This gives the bytes 0x00, 0x15, 0x04, 0x04 after the minimum code size 8
    // and the sub-block length 4.
    EXPECT_TRUE(
        std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<ptrdiff_t>(tail.size())));
}

TEST(GifWriterTest, EmptyPictureIsAFourteenByteFile) {
    // With no pixels the file is only the header, a screen descriptor with zero sides, and the
    // trailer. A zero-width picture with transparency on gives the same 87a bytes, with no control
    // extension.
    const std::vector<uint8_t> expected{'G', 'I', 'F', '8', '7', 'a', 0, 0, 0, 0, 0x77, 0, 0, 0x3B};
    TBitmap empty;
    EXPECT_EQ(GifBytes(empty), expected);
    empty.SetSize(0, 10);
    empty.SetTransparent(true);
    EXPECT_EQ(GifBytes(empty), expected);
}

TEST(GifWriterTest, SidesOver65535AreRefusedBeforeAnythingIsWritten) {
    // A side one past the 16-bit maximum is refused. The empty stream shows the refusal comes
    // before any header byte is written.
    for (const auto& [width, height] : {std::pair{65536, 1}, std::pair{1, 65536}}) {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(width, height);
        TMemoryStream stream;
        try {
            WriteGif(picture, stream);
            ADD_FAILURE() << "expected EInvalidGraphic";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(std::string(e.what()).find("65535"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(stream.Bytes().empty());
    }
    TBitmap widest;
    widest.SetPixelFormat(pf24bit);
    widest.SetSize(65535, 1);
    const auto bytes = GifBytes(widest);
    // 65535 fits exactly, as low and high byte 0xFF, 0xFF.
    EXPECT_EQ(ParseLayout(bytes).Screen, (std::vector<uint8_t>{0xFF, 0xFF, 1, 0, 0x77, 0, 0}));
    // Every one of the 65535 pixels decodes to index 10, the first quantised slot.
    EXPECT_EQ(DecodeGif(bytes).Indices, std::vector<uint8_t>(65535, 10));
}

TEST(GifWriterTest, DeepPixelFormatsAreReducedAsTheir24BitForm) {
    const auto picture = PhotoLike(40, 30);
    for (const TPixelFormat format : {pf32bit, pf16bit, pf15bit}) {
        TBitmap other;
        // Assign followed by SetPixelFormat converts the copy. as24 is made from that converted
        // copy, so both inputs hold the same reduced colours.
        other.Assign(picture.get());
        other.SetPixelFormat(format);
        TBitmap as24;
        as24.Assign(&other);
        as24.SetPixelFormat(pf24bit);
        EXPECT_EQ(GifBytes(other), GifBytes(as24)) << format;
        EXPECT_EQ(other.PixelFormat(), format) << "the caller's picture keeps its format";
    }
}

TEST(GifWriterTest, IndexedPicturesKeepTheirTableAndIndices) {
    std::mt19937 random(3);
    struct Case {
        TPixelFormat Format;
        size_t TableSize;
        uint8_t DescriptorPacked;
        int MinCodeSize;
    };
    // The packed bytes are 0x80 for 2 entries (2^(0+1)), 0x83 for 16, 0x82 for 5 entries padded to
    // 8, and 0x87 for 256. The minimum code size follows the table's bit count, except that the
    // 2-entry table still uses 2.
    for (const Case c : {Case{pf1bit, 2, 0x80, 2}, Case{pf4bit, 16, 0x83, 4},
                         Case{pf8bit, 5, 0x82, 3}, Case{pf8bit, 256, 0x87, 8}}) {
        std::vector<TPaletteEntry> table;
        for (size_t i = 0; i < c.TableSize; ++i) {
            table.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                             static_cast<uint8_t>(random()), 0});
        }
        // Large enough for several clear codes at the larger code sizes.
        const int32_t width = 301;
        const int32_t height = 203;
        std::vector<uint8_t> indices(static_cast<size_t>(width * height));
        for (uint8_t& index : indices) {
            index = static_cast<uint8_t>(random() % c.TableSize);
        }
        const auto picture = IndexedBitmap(c.Format, width, height, table, indices);
        const auto bytes = GifBytes(*picture);
        const auto layout = ParseLayout(bytes);
        EXPECT_EQ(layout.Version, "87a");
        ASSERT_EQ(layout.Descriptor.size(), 10u);
        EXPECT_EQ(layout.Descriptor[9], c.DescriptorPacked) << c.TableSize;
        // The screen's packed byte repeats the size exponent in bits 4-6 and 0-2, so 0x82 gives
        // 0x22.
        EXPECT_EQ(layout.Screen[4], ((c.DescriptorPacked & 7) << 4) | (c.DescriptorPacked & 7));
        EXPECT_EQ(layout.MinCodeSize, c.MinCodeSize);
        auto padded = table;
        // Pads with zero entries to 2 << n, so 5 entries become 8.
        padded.resize(size_t{2} << (c.DescriptorPacked & 7));
        EXPECT_EQ(layout.ColorTable, padded);
        EXPECT_EQ(DecodeGif(bytes).Indices, indices) << c.TableSize;
    }
}

TEST(GifWriterTest, IndexOutsideTheColourTableIsRefused) {
    const auto picture =
        IndexedBitmap(pf8bit, 2, 1, {{1, 2, 3, 0}, {4, 5, 6, 0}}, std::vector<uint8_t>{1, 2});
    TMemoryStream stream;
    try {
        WriteGif(*picture, stream);
        ADD_FAILURE() << "expected EInvalidGraphic";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Color not in color table");
    }
    // The refusal comes before any byte reaches the stream.
    EXPECT_TRUE(stream.Bytes().empty());
}

TEST(GifWriterTest, LargeNoisyPictureDecodesToTheNearestEntries) {
    std::mt19937 random(5);
    const auto picture = test::MakeBitmap(
        700, 500, [&](int32_t, int32_t) { return static_cast<TColor>(random() & 0xFFFFFF); });
    const auto decoded = DecodeGif(GifBytes(*picture));
    EXPECT_EQ(decoded.Indices, test::ReduceLikeTheWriter(*picture).Indices);
}

} // namespace
} // namespace quillora
