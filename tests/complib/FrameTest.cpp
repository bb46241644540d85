/*
 * Checks AddFrame against a pixel table. The picture grows by the width on each side; the
 * outermost ring takes the edge colour, the rest of the margin the band colour, and the original
 * sits in the middle. Widths of zero or less leave the pixels alone, and null pictures are
 * accepted. Transparent pixels turn white, while transparency, its colour and the palette carry
 * over.
 */
#include "complib/bitmapStuff.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace quillora {
namespace {

// Band fills the margin, and Edge the one-pixel ring around it.
constexpr TColor Band = RGBColor(10, 200, 30);
constexpr TColor Edge = RGBColor(128, 128, 128);

std::unique_ptr<TBitmap> Picture(int32_t width, int32_t height) {
    return test::MakeBitmap(width, height, [](int32_t x, int32_t y) {
        return RGBColor(static_cast<uint8_t>(50 + x), static_cast<uint8_t>(60 + y), 70);
    });
}

// Checks the pixel table of a frame of width w around a W x H picture.
void ExpectFrame(const TBitmap& framed, const TBitmap& original, int32_t w) {
    const int32_t width = framed.Width();
    const int32_t height = framed.Height();
    ASSERT_EQ(width, original.Width() + 2 * w);
    ASSERT_EQ(height, original.Height() + 2 * w);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool ring = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const bool margin = x < w || y < w || x >= width - w || y >= height - w;
            // The ring is tested first, so the outermost rows and columns show Edge even though
            // they lie in the margin.
            const TColor expected = ring ? Edge : margin ? Band : original.Pixel(x - w, y - w);
            ASSERT_EQ(framed.Pixel(x, y), expected) << x << "," << y << " width " << w;
        }
    }
}

TEST(AddFrame, PixelTable) {
    for (int32_t w : {2, 3, 4, 7}) {
        auto picture = Picture(2, 2);
        AddFrame(picture.get(), Band, Edge, w);
        ExpectFrame(*picture, *Picture(2, 2), w);
    }
    // The worked example: 2 x 2 with a width of 3.
    auto picture = Picture(2, 2);
    AddFrame(picture.get(), Band, Edge, 3);
    std::map<TColor, int> counts;
    // 8 x 8 = 64 pixels: the ring has 4 x 8 - 4 = 28, the band 64 - 28 - 4 = 32, and the remaining
    // 4 keep the picture.
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            ++counts[picture->Pixel(x, y)];
        }
    }
    EXPECT_EQ(counts[Edge], 28);
    EXPECT_EQ(counts[Band], 32);
    EXPECT_EQ(picture->Pixel(3, 3), Picture(2, 2)->Pixel(0, 0));
}

TEST(AddFrame, WidthOneZeroAndNegative) {
    auto thin = Picture(3, 2);
    AddFrame(thin.get(), Band, Edge, 1);
    ExpectFrame(*thin, *Picture(3, 2), 1);

    // A width of 0 or less leaves the pixels unchanged, but the tmAuto transparency becomes
    // tmFixed at the colour it gave.
    for (int32_t w : {0, -5}) {
        auto same = Picture(3, 2);
        same->SetTransparentColor(RGBColor(1, 2, 3));
        same->SetTransparentMode(tmAuto);
        const TColor effective = same->TransparentColor();
        AddFrame(same.get(), Band, Edge, w);
        EXPECT_EQ(test::MaxDiff(test::ToRgb(*same), test::ToRgb(*Picture(3, 2))), 0) << w;
        EXPECT_EQ(same->TransparentMode(), tmFixed);
        EXPECT_EQ(same->TransparentColor(), effective);
    }
}

TEST(AddFrame, LargeWidthOnOnePixelAndOneColour) {
    auto dot = Picture(1, 1);
    // Band and ring share one colour; 1 + 2 x 50 = 101 pixels on each side.
    AddFrame(dot.get(), Edge, Edge, 50);
    ASSERT_EQ(dot->Width(), 101);
    EXPECT_EQ(dot->Pixel(50, 50), Picture(1, 1)->Pixel(0, 0));
    EXPECT_EQ(dot->Pixel(49, 50), Edge);
    EXPECT_EQ(dot->Pixel(0, 100), Edge);
    // AddFrame and DrawFrameBorder must accept a null picture; the test only needs them to return.
    AddFrame(nullptr, Band, Edge, 3);
    DrawFrameBorder(nullptr, Band, Edge, 3);
}

TEST(AddFrame, TransparentPixelsLeaveWhiteAndAttributesCarry) {
    auto picture = Picture(2, 2);
    picture->SetTransparent(true);
    picture->SetTransparentColor(picture->Pixel(1, 0));
    const HPALETTE palette = std::make_shared<const TPaletteData>(TPaletteData{{1, 2, 3, 0}});
    picture->SetPalette(palette);
    AddFrame(picture.get(), Band, Edge, 2);
    // Pixel (1, 0) was the transparent colour; shifted by 2 it is (3, 2), now white, while (2, 2)
    // keeps the original (0, 0).
    EXPECT_EQ(picture->Pixel(3, 2), clWhite);
    EXPECT_EQ(picture->Pixel(2, 2), Picture(2, 2)->Pixel(0, 0));
    EXPECT_TRUE(picture->Transparent());
    EXPECT_EQ(picture->TransparentMode(), tmFixed);
    EXPECT_EQ(picture->TransparentColor(), Picture(2, 2)->Pixel(1, 0));
    EXPECT_EQ(picture->Palette(), palette);
}

} // namespace
} // namespace quillora
