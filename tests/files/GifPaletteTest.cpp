/*
 * Checks the 256-entry working palette and the fast nearest-colour search against it. The first
 * test builds a palette from two quantised colours and checks its layout: static colours in
 * entries 0 to 9 and 246 to 255, the quantised ones from entry 10 on, and zero entries between
 * them. The second test gives several palettes to TNearestColorSearch. It compares every answer
 * with NearestIndex, the plain search, over random colours and a lattice of colours.
 */
#include "files/GifPalette.h"
#include "platform/PixelAccess.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quillora {
namespace {

TEST(GifPaletteTest, WorkingPaletteFramesTheQuantisedColoursWithTheStaticOnes) {
    const std::vector<TPaletteEntry> quantised{{1, 2, 3, 0}, {4, 5, 6, 0}};
    const TWorkingPalette palette = BuildWorkingPalette(quantised);
    const auto statics = DefaultPaletteColors();
    // Entries 246..255 take statics 10..19, so the static list is split into two runs of ten
    // around slots 10..245.
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(palette[i], statics[i]);
        EXPECT_EQ(palette[246 + i], statics[10 + i]);
    }
    EXPECT_EQ(palette[10], quantised[0]);
    EXPECT_EQ(palette[11], quantised[1]);
    // With only two quantised colours, slots 12 through 245 stay default-constructed, all zero.
    for (size_t i = 12; i < 246; ++i) {
        EXPECT_EQ(palette[i], (TPaletteEntry{})) << "unfilled entry " << i;
    }
    EXPECT_EQ(palette[9], (TPaletteEntry{166, 202, 240, 0}));
    EXPECT_EQ(palette[246], (TPaletteEntry{255, 251, 240, 0}));
    EXPECT_EQ(palette[255], (TPaletteEntry{255, 255, 255, 0}));
}

// The fast search must answer exactly as the plain search over all entries,
// ties (duplicate entries, equidistant ones) included.
TEST(GifPaletteTest, NearestSearchMatchesThePlainSearch) {
    std::mt19937 random(11);
    auto byte = [&random] { return static_cast<uint8_t>(random()); };
    std::vector<std::vector<TPaletteEntry>> palettes;
    {
        std::vector<TPaletteEntry> spread;
        for (int i = 0; i < 236; ++i) {
            spread.push_back({byte(), byte(), byte(), 0});
        }
        const TWorkingPalette working = BuildWorkingPalette(spread);
        palettes.emplace_back(working.begin(), working.end());
    }
    {
        // Few colours, many duplicates and a coarse grid full of equal
        // distances.
        std::vector<TPaletteEntry> grid;
        // Index i yields channels (i%4, i/4%4, i/16%4) times 64, so i and i+64 give the same
        // colour: 64 colours, each four times, one step of 64 apart per channel.
        for (int i = 0; i < 256; ++i) {
            grid.push_back({static_cast<uint8_t>((i % 4) * 64),
                            static_cast<uint8_t>((i / 4 % 4) * 64),
                            static_cast<uint8_t>((i / 16 % 4) * 64), 0});
        }
        palettes.push_back(grid);
    }
    // A single entry, and a list with duplicates at both ends, test the tie rules at the smallest
    // sizes.
    palettes.push_back({{0, 0, 0, 0}});
    palettes.push_back({{255, 255, 255, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}});

    for (const auto& palette : palettes) {
        TNearestColorSearch search(palette);
        auto check = [&](int r, int g, int b) {
            const auto red = static_cast<uint8_t>(r);
            const auto green = static_cast<uint8_t>(g);
            const auto blue = static_cast<uint8_t>(b);
            ASSERT_EQ(search.Find(red, green, blue),
                      NearestIndex(palette, RGBColor(red, green, blue)))
                << r << "," << g << "," << b << " with " << palette.size() << " entries";
        };
        for (int i = 0; i < 30000; ++i) {
            check(byte(), byte(), byte());
        }
        // The lattice has 52 red, 86 green and 8 blue values, so it checks 35776 colours per
        // palette on top of the 30000 random ones.
        for (int r = 0; r < 256; r += 5) {
            for (int g = 0; g < 256; g += 3) {
                for (int b = 0; b < 256; b += 32) {
                    check(r, g, b);
                }
            }
        }
    }
}

} // namespace
} // namespace quillora
