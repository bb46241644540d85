/*
 * Tests RotateRight and RotateLeft, which turn a TBitmap by a quarter in place. Letters builds
 * bitmaps whose red channel holds each pixel's 1-based row-major index. LetterRows reads a bitmap
 * back as a grid of those indices, so each expected grid lists where every pixel came from. The
 * tests cover small and degenerate shapes, repeated turns of a larger random picture, and how a
 * turn treats transparency, palette and pixel format.
 */
#include "complib/bitmapStuff.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace quillora {
namespace {

// Pixel colours are letters: a = 1, b = 2, ...
std::unique_ptr<TBitmap> Letters(int32_t width, int32_t height) {
    return test::MakeBitmap(width, height, [&](int32_t x, int32_t y) {
        // Pixel (2, 1) of a 3-wide bitmap gets 1 + 1 * 3 + 2 = 6. Green and blue are offset by 100
        // and 200 so that LetterRows can tell if channels were swapped or mixed. The values stay
        // distinct only while the bitmap is small; 3x2 reaches 6.
        const auto v = static_cast<uint8_t>(1 + y * width + x);
        return RGBColor(v, static_cast<uint8_t>(v + 100), static_cast<uint8_t>(v + 200));
    });
}

std::vector<std::vector<int>> LetterRows(const TBitmap& bitmap) {
    std::vector<std::vector<int>> rows(static_cast<size_t>(bitmap.Height()));
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.Pixel(x, y);
            // These checks catch a rotation that moves bytes between channels rather than whole
            // pixels.
            EXPECT_EQ(GetGValue(c), GetRValue(c) + 100);
            EXPECT_EQ(GetBValue(c), GetRValue(c) + 200);
            rows[static_cast<size_t>(y)].push_back(GetRValue(c));
        }
    }
    return rows;
}

using Rows = std::vector<std::vector<int>>;

TEST(Rotate, ThreeByTwo) {
    // (a b c) / (d e f)
    auto right = Letters(3, 2);
    RotateRight(*right);
    // A right turn makes the 3x2 grid 2x3; each new row is an old column read from bottom to top,
    // so the first row is (d a) = (4, 1).
    EXPECT_EQ(LetterRows(*right), (Rows{{4, 1}, {5, 2}, {6, 3}}));
    auto left = Letters(3, 2);
    RotateLeft(*left);
    // A left turn reads old columns from top to bottom, starting with the rightmost, so the first
    // row is (c f) = (3, 6).
    EXPECT_EQ(LetterRows(*left), (Rows{{3, 6}, {2, 5}, {1, 4}}));
}

TEST(Rotate, LinesAndSinglePixels) {
    auto column = Letters(1, 4);
    RotateRight(*column);
    // A 1x4 column turned right becomes one row holding the column read upward.
    EXPECT_EQ(LetterRows(*column), (Rows{{4, 3, 2, 1}}));
    RotateLeft(*column);
    EXPECT_EQ(LetterRows(*column), (Rows{{1}, {2}, {3}, {4}}));
    auto dot = Letters(1, 1);
    RotateLeft(*dot);
    EXPECT_EQ(LetterRows(*dot), (Rows{{1}}));
    // A default-constructed bitmap has no pixels, and turning it must leave it empty.
    TBitmap empty;
    RotateRight(empty);
    EXPECT_TRUE(empty.Empty());
}

TEST(Rotate, FullTurnsGiveThePixelsBack) {
    // Larger than one copy tile, and not a multiple of it.
    std::mt19937 random(2);
    // The fixed seed makes the random picture the same on every run; 131x67 keeps width and height
    // different, so a swapped size shows up.
    auto picture = test::MakeBitmap(
        131, 67, [&](int32_t, int32_t) { return static_cast<TColor>(random() & 0xFFFFFF); });
    const test::RgbImage start = test::ToRgb(*picture);
    auto turned = std::make_unique<TBitmap>();
    turned->Assign(picture.get());
    RotateRight(*turned);
    ASSERT_EQ(turned->Width(), 67);
    for (int32_t y = 0; y < 131; y += 13) {
        for (int32_t x = 0; x < 67; x += 5) {
            // After one right turn, new pixel (x, y) is old pixel (y, Height - 1 - x); new (0, 0)
            // is the old bottom-left (0, 66).
            ASSERT_EQ(turned->Pixel(x, y), picture->Pixel(y, 66 - x));
        }
    }
    // Three more right turns complete the full turn, which must restore every byte.
    for (int i = 0; i < 3; ++i) {
        RotateRight(*turned);
    }
    EXPECT_EQ(test::MaxDiff(test::ToRgb(*turned), start), 0);
    for (int i = 0; i < 4; ++i) {
        RotateLeft(*picture);
    }
    EXPECT_EQ(test::MaxDiff(test::ToRgb(*picture), start), 0);
    // A left turn followed by a right turn must cancel out.
    RotateLeft(*picture);
    RotateRight(*picture);
    EXPECT_EQ(test::MaxDiff(test::ToRgb(*picture), start), 0);
}

TEST(Rotate, AttributesAndOtherPixelFormats) {
    auto picture = Letters(3, 2);
    picture->SetTransparent(true);
    picture->SetTransparentColor(RGBColor(1, 101, 201));
    picture->SetPalette(std::make_shared<const TPaletteData>(TPaletteData{{1, 2, 3, 0}}));
    RotateRight(*picture);
    EXPECT_TRUE(picture->Transparent());
    // The picture ends in automatic transparency, so the colour set above, which was pixel a, is
    // replaced by whatever now sits bottom-left.
    EXPECT_EQ(picture->TransparentMode(), tmAuto);
    EXPECT_EQ(picture->TransparentColor(), picture->Pixel(0, 2)); // the new bottom-left: f
    // The palette does not survive the turn.
    EXPECT_EQ(picture->Palette(), nullptr);

    auto indexed =
        test::MakeBitmap(3, 2, [](int32_t x, int32_t) { return x == 0 ? clBlack : clWhite; });
    // A 1-bit source checks that rotation converts it to 24 bits instead of turning packed bits.
    indexed->SetPixelFormat(pf1bit);
    RotateLeft(*indexed);
    EXPECT_EQ(indexed->PixelFormat(), pf24bit);
    // A left turn moves old column x = 0, the black one, to the new bottom row y = 2.
    EXPECT_EQ(indexed->Pixel(0, 2), clBlack);
    EXPECT_EQ(indexed->Pixel(1, 2), clBlack);
    EXPECT_EQ(indexed->Pixel(0, 0), clWhite);
}

} // namespace
} // namespace quillora
