/*
 * Tests WriteGif on pictures with transparency turned on. When the transparent colour appears, the
 * table is sorted by usage, cut to the used entries and extended with a black entry. The graphic
 * control extension names that entry, the version becomes 89a, and pixels of that colour map to
 * the new entry. When the colour is absent or all 256 entries are in use, no extension is written;
 * the full-table case is still 89a. FourColours supplies the shared 5 x 4 picture, and Entry turns
 * a colour into a table entry.
 */
#include "files/GifWriter.h"

#include "GifTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace quillora {
namespace {

using test::DecodeGif;
using test::GifBytes;
using test::ParseLayout;

constexpr TColor A = RGBColor(10, 200, 30);
constexpr TColor B = RGBColor(90, 40, 170);
constexpr TColor C = RGBColor(250, 120, 5);
constexpr TColor Key = RGBColor(3, 3, 3);

TPaletteEntry Entry(TColor c) {
    return {GetRValue(c), GetGValue(c), GetBValue(c), 0};
}

// 5 x 4 pixels: A ten times, B six, Key three (the bottom-left pixel among
// them), C once.
std::unique_ptr<TBitmap> FourColours() {
    const char* rows[] = {"AAAAA", "AABBB", "ABBBC", "KAAKK"};
    auto picture = test::MakeBitmap(5, 4, [&](int32_t x, int32_t y) {
        switch (rows[y][x]) {
        case 'A':
            return A;
        case 'B':
            return B;
        case 'C':
            return C;
        default:
            return Key;
        }
    });
    // No transparent colour is set here. The expected indices show that Key, the bottom-left
    // pixel's colour, is the one made transparent.
    picture->SetTransparent(true);
    return picture;
}

TEST(GifWriterTransparencyTest, PresentColourGetsAnAppendedBlackEntry) {
    const auto picture = FourColours();
    const auto bytes = GifBytes(*picture);
    const auto layout = ParseLayout(bytes);
    EXPECT_EQ(layout.Version, "89a");
    // The extension is introducer 0x21, label 0xF9, 4 data bytes, flags 0x01 marking a transparent
    // index, zero delay, transparent index 4, and a terminator.
    EXPECT_EQ(layout.Control, (std::vector<uint8_t>{0x21, 0xF9, 4, 0x01, 0, 0, 4, 0}));
    // Sorted by usage and cut to the used entries; appending the black entry
    // clears the sort mark.
    ASSERT_EQ(layout.Descriptor.size(), 10u);
    // Five used entries round up to 8: A 10 times, B 6, Key 3, C 1, then black. That is size
    // exponent 2, with the sort bit 0x20 absent.
    EXPECT_EQ(layout.Descriptor[9], 0x82);
    EXPECT_EQ(layout.Screen[4], 0x22);
    EXPECT_EQ(layout.MinCodeSize, 3);
    EXPECT_EQ(layout.ColorTable, (std::vector<TPaletteEntry>{
                                     Entry(A), Entry(B), Entry(Key), Entry(C), {}, {}, {}, {}}));
    const auto decoded = DecodeGif(bytes);
    EXPECT_EQ(decoded.TransparentIndex, 4);
    // Key pixels map to 4, not to Key's own entry 2, so they become transparent.
    EXPECT_EQ(decoded.Indices,
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 3, 4, 0, 0, 4, 4}));
}

TEST(GifWriterTransparencyTest, AbsentColourLeavesTheCutTableUnmarked) {
    auto picture = FourColours();
    picture->SetTransparentColor(RGBColor(1, 2, 3));
    const auto bytes = GifBytes(*picture);
    const auto layout = ParseLayout(bytes);
    // The black entry was appended and removed again: no extension, and the
    // sort mark is gone with it.
    EXPECT_EQ(layout.Version, "87a");
    EXPECT_TRUE(layout.Control.empty());
    ASSERT_EQ(layout.Descriptor.size(), 10u);
    // With the black entry removed again, four entries fit exactly. 0x81 is a local table of
    // 2^(1+1) = 4 entries without the sort bit.
    EXPECT_EQ(layout.Descriptor[9], 0x81);
    EXPECT_EQ(layout.ColorTable,
              (std::vector<TPaletteEntry>{Entry(A), Entry(B), Entry(Key), Entry(C)}));
    EXPECT_EQ(DecodeGif(bytes).Indices,
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 3, 2, 0, 0, 2, 2}));
}

TEST(GifWriterTransparencyTest, SingleColourBecomesOneEntryAndTheTransparentOne) {
    auto picture = test::MakeBitmap(3, 2, [](int32_t, int32_t) { return B; });
    picture->SetTransparent(true);
    const auto bytes = GifBytes(*picture);
    const auto layout = ParseLayout(bytes);
    // B is also the bottom-left colour, so every pixel becomes transparent. B stays unused at 0,
    // all pixels take the appended entry 1, and two entries give minimum code size 2.
    EXPECT_EQ(layout.ColorTable, (std::vector<TPaletteEntry>{Entry(B), {}}));
    EXPECT_EQ(layout.MinCodeSize, 2);
    EXPECT_EQ(layout.Control, (std::vector<uint8_t>{0x21, 0xF9, 4, 0x01, 0, 0, 1, 0}));
    EXPECT_EQ(DecodeGif(bytes).Indices, std::vector<uint8_t>(6, 1));
}

TEST(GifWriterTransparencyTest, TableAlreadyInUsageOrderKeepsItsUnusedEntries) {
    // A monochrome picture, all black: the sort leaves [black, white] as it
    // is, so the unused white entry stays and the transparent entry is 2.
    auto picture = std::make_unique<TBitmap>();
    picture->SetPixelFormat(pf1bit);
    picture->SetSize(9, 2);
    picture->SetColorTable(std::vector<TPaletteEntry>{{0, 0, 0, 0}, {255, 255, 255, 0}});
    for (int32_t y = 0; y < 2; ++y) {
        // Zeroed rows make every pixel index 0, which is black.
        std::fill_n(picture->ScanLine(y), picture->RowSize(), 0);
    }
    picture->SetTransparent(true);
    picture->SetTransparentColor(clBlack);
    const auto bytes = GifBytes(*picture);
    const auto layout = ParseLayout(bytes);
    EXPECT_EQ(layout.ColorTable,
              (std::vector<TPaletteEntry>{{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}, {}}));
    EXPECT_EQ(layout.Control, (std::vector<uint8_t>{0x21, 0xF9, 4, 0x01, 0, 0, 2, 0}));
    EXPECT_EQ(layout.Descriptor.at(9), 0x81);
    EXPECT_EQ(DecodeGif(bytes).Indices, std::vector<uint8_t>(18, 2));
}

TEST(GifWriterTransparencyTest, FullTableIsSortedButGetsNoTransparentEntry) {
    // An 8-bit picture using all 256 entries, entry i by (i * 37 % 256) + 1
    // pixels, so every count differs.
    std::vector<TPaletteEntry> table;
    std::vector<uint8_t> indices;
    std::map<size_t, size_t> entryOfRank; // rank by usage -> entry
    for (size_t i = 0; i < 256; ++i) {
        table.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 77, 0});
        // 37 is odd, so i * 37 % 256 visits each of 0..255 once. The counts are therefore 1..256,
        // all different, for 32896 pixels in all, which split into 4 rows of 8224.
        const size_t count = i * 37 % 256 + 1;
        indices.insert(indices.end(), count, static_cast<uint8_t>(i));
        // The key 256 - count puts the most used entry first when the map is walked in order.
        entryOfRank[256 - count] = i;
    }
    // Shuffled so that no entry's pixels sit in one run.
    std::shuffle(indices.begin(), indices.end(), std::mt19937(9));
    auto picture = std::make_unique<TBitmap>();
    picture->SetPixelFormat(pf8bit);
    const auto width = static_cast<int32_t>(indices.size() / 4);
    ASSERT_EQ(indices.size() % 4, 0u);
    picture->SetSize(width, 4);
    picture->SetColorTable(table);
    for (int32_t y = 0; y < 4; ++y) {
        std::copy_n(indices.begin() + y * width, width, picture->ScanLine(y));
    }
    picture->SetTransparent(true);

    const auto bytes = GifBytes(*picture);
    const auto layout = ParseLayout(bytes);
    EXPECT_EQ(layout.Version, "89a");
    // With all 256 entries in use there is no slot for a transparent entry, so no extension is
    // written, though the version is still 89a.
    EXPECT_TRUE(layout.Control.empty());
    // 0xA7 is 0x80 for the local table, plus 0x20 for the sort mark, plus 7 for 256 entries.
    EXPECT_EQ(layout.Descriptor.at(9), 0xA7) << "sort bit set";
    std::vector<TPaletteEntry> sorted;
    for (const auto& [rank, entry] : entryOfRank) {
        sorted.push_back(table[entry]);
    }
    EXPECT_EQ(layout.ColorTable, sorted);
    const auto decoded = DecodeGif(bytes);
    ASSERT_EQ(decoded.Indices.size(), indices.size());
    // The sort permutes the indices, so each pixel is checked by the colour it decodes to rather
    // than by its index.
    for (size_t i = 0; i < indices.size(); ++i) {
        ASSERT_EQ(decoded.ColorTable[decoded.Indices[i]], table[indices[i]]) << i;
    }
}

} // namespace
} // namespace quillora
