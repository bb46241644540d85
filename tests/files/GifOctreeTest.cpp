#include "files/GifOctree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace quillora {
namespace {

using Colors = std::vector<TPaletteEntry>;

TPaletteEntry Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return {r, g, b, 0};
}

void Add(TColorQuantizer& quantizer, const TPaletteEntry& c, int times = 1) {
    for (int i = 0; i < times; ++i) {
        quantizer.AddColor(c.Red, c.Green, c.Blue);
    }
}

// The tree's order: bit 7 of red, green, blue first, then bit 6, and so on.
uint32_t TreeKey(const TPaletteEntry& c) {
    uint32_t key = 0;
    for (int bit = 7; bit >= 0; --bit) {
        key = (key << 3) | (((c.Red >> bit) & 1u) << 2) | (((c.Green >> bit) & 1u) << 1) |
              ((c.Blue >> bit) & 1u);
    }
    return key;
}

TEST(GifOctreeTest, UpTo236ColoursAreKeptExactlyInTreeOrder) {
    std::mt19937 random(7);
    std::set<uint32_t> seen;
    Colors distinct;
    while (distinct.size() < 236) {
        const auto c = Rgb(static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                           static_cast<uint8_t>(random()));
        if (seen.insert(TreeKey(c)).second) {
            distinct.push_back(c);
        }
    }
    TColorQuantizer quantizer;
    for (int pass = 0; pass < 3; ++pass) {
        for (const auto& c : distinct) {
            Add(quantizer, c);
        }
    }
    EXPECT_EQ(quantizer.LeafCount(), 236);
    Colors expected = distinct;
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return TreeKey(a) < TreeKey(b); });
    EXPECT_EQ(quantizer.Colors(), expected);

    // One more colour forces a merge.
    Add(quantizer, Rgb(1, 2, 3));
    EXPECT_LE(quantizer.LeafCount(), 236);
    EXPECT_NE(quantizer.Colors(), expected);
}

TEST(GifOctreeTest, ReductionMergesTheNewestNodeOfTheDeepestLevel) {
    // Two colours differing only in the last blue bit share a level-7 node.
    TColorQuantizer quantizer(3);
    Add(quantizer, Rgb(0, 0, 2));
    Add(quantizer, Rgb(0, 0, 3), 2);
    Add(quantizer, Rgb(100, 0, 0));
    Add(quantizer, Rgb(100, 0, 1));
    EXPECT_EQ(quantizer.LeafCount(), 3);
    EXPECT_EQ(quantizer.Colors(), (Colors{Rgb(0, 0, 2), Rgb(0, 0, 3), Rgb(100, 0, 0)}))
        << "the newest level-7 node (100, 0, x) is merged first";

    // The fourth leaf: the newest level-7 node holds only white, merging it
    // frees nothing, so the next one (0, 0, 2..3) is merged, weighted by the
    // pixel counts and truncated: (2 + 3 + 3) / 3 = 2.
    Add(quantizer, Rgb(255, 255, 255));
    EXPECT_EQ(quantizer.LeafCount(), 3);
    EXPECT_EQ(quantizer.Colors(), (Colors{Rgb(0, 0, 2), Rgb(100, 0, 0), Rgb(255, 255, 255)}));

    // Later pixels reaching a merged node are counted in it.
    Add(quantizer, Rgb(0, 0, 3), 7);
    EXPECT_EQ(quantizer.LeafCount(), 3);
    EXPECT_EQ(quantizer.Colors()[0], Rgb(0, 0, 2)) << "(2 + 3 * 9) / 10 = 2.9 truncates to 2";
}

TEST(GifOctreeTest, ShallowerLevelsAreMergedOnlyWhenDeeperOnesAreUsedUp) {
    // Colours that part at level 6 (bit 1 of blue): once level 7 holds only
    // merged nodes, the level-6 node above them merges.
    TColorQuantizer quantizer(1);
    Add(quantizer, Rgb(8, 8, 0));
    Add(quantizer, Rgb(8, 8, 2));
    EXPECT_EQ(quantizer.Colors(), (Colors{Rgb(8, 8, 1)}));

    // With one colour allowed, colours in different halves of the cube end
    // up merged into the root, the only node left at level 0.
    Add(quantizer, Rgb(200, 200, 200), 2);
    EXPECT_EQ(quantizer.LeafCount(), 1);
    EXPECT_EQ(quantizer.Colors(), (Colors{Rgb(104, 104, 100)}));
}

} // namespace
} // namespace quillora
