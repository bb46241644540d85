/*
 * Tests the resize helpers on small bitmaps. ResizeGraphic and ResizeGraphicToRect scale a picture
 * in place with a chosen filter. RectForWidth and RectForHeight work out the other side with
 * rounding, and ResizeFilterFor picks a filter from the source and target widths. Quad gives a 2 x
 * 2 picture of four distinct colours, so each pixel can be traced to its source.
 */
#include "complib/bitmapStuff.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

std::unique_ptr<TBitmap> Quad() {
    const TColor colours[2][2] = {{RGBColor(255, 0, 0), RGBColor(0, 255, 0)},
                                  {RGBColor(0, 0, 255), RGBColor(9, 9, 9)}};
    return test::MakeBitmap(2, 2, [&](int32_t x, int32_t y) { return colours[y][x]; });
}

TEST(ResizeGraphic, RectGivesRightAndBottomAsTheSize) {
    auto picture = Quad();
    // Only Right and Bottom become the size; Left and Top are ignored. The result is 24-bit.
    ResizeGraphicToRect(*picture, TRect{10, 10, 110, 60}, rfLanczos3);
    EXPECT_EQ(picture->Width(), 110);
    EXPECT_EQ(picture->Height(), 60);
    EXPECT_EQ(picture->PixelFormat(), pf24bit);

    TBitmap empty;
    ResizeGraphicToRect(empty, TRect{0, 0, 5, 5}, rfLanczos3);
    EXPECT_TRUE(empty.Empty());
    // A null picture is accepted without any exception.
    ResizeGraphic(nullptr, 5, 5, rfBox);
}

TEST(ResizeGraphic, PlainStretchRepeatsPixels) {
    auto picture = Quad();
    auto original = Quad();
    ResizeGraphic(picture.get(), 4, 4, rfPlainStretch);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            // Doubling copies each source pixel into a 2 x 2 block: (x, y) takes the pixel at (x /
            // 2, y / 2).
            EXPECT_EQ(picture->Pixel(x, y), original->Pixel(x / 2, y / 2)) << x << "," << y;
        }
    }
}

TEST(ResizeGraphic, ResultIsNotTransparentAndKeepsThePalette) {
    for (TResampleFilter filter : {rfMitchell, rfPlainStretch}) {
        auto picture = Quad();
        picture->SetTransparent(true);
        picture->SetTransparentColor(RGBColor(9, 9, 9));
        const HPALETTE palette = std::make_shared<const TPaletteData>(TPaletteData{{1, 2, 3, 0}});
        picture->SetPalette(palette);
        ResizeGraphic(picture.get(), 4, 4, filter);
        EXPECT_FALSE(picture->Transparent());
        EXPECT_EQ(picture->TransparentMode(), tmAuto);
        // The comparison is between pointers, so the same shared palette object must be kept.
        EXPECT_EQ(picture->Palette(), palette);
        if (filter == rfPlainStretch) {
            // Drawn through its mask: the transparent colour leaves white.
            EXPECT_EQ(picture->Pixel(3, 3), clWhite);
            EXPECT_EQ(picture->Pixel(0, 0), RGBColor(255, 0, 0));
        }
    }
}

TEST(ResizeGraphic, ZeroSizeEmptiesAndFailuresKeepThePicture) {
    auto picture = Quad();
    // A zero width empties the picture rather than failing.
    ResizeGraphic(picture.get(), 0, 3, rfLanczos3);
    EXPECT_TRUE(picture->Empty());

    auto kept = Quad();
    kept->SetTransparent(true);
    const test::RgbImage before = test::ToRgb(*kept);
    EXPECT_THROW(ResizeGraphic(kept.get(), -100, -75, rfLanczos3), EInvalidGraphic);
    // A filter value outside the named filters is refused, and neither failure changes the picture
    // or its transparency.
    EXPECT_THROW(ResizeGraphic(kept.get(), 4, 4, static_cast<TResampleFilter>(8)),
                 EInvalidGraphicOperation);
    EXPECT_EQ(test::MaxDiff(test::ToRgb(*kept), before), 0);
    EXPECT_TRUE(kept->Transparent());
}

TEST(RectForSize, ScalesTheOtherSideWithMulDiv) {
    auto photo = NewBitmap(1024, 768, clNone);
    // 768 * 800 / 1024 = 600, and 1024 * 1000 / 768 = 1333.3, which rounds to 1333.
    EXPECT_EQ(RectForWidth(photo.get(), 800), (TRect{0, 0, 800, 600}));
    EXPECT_EQ(RectForHeight(photo.get(), 1000), (TRect{0, 0, 1333, 1000}));
    auto wide = NewBitmap(1001, 500, clNone);
    EXPECT_EQ(RectForHeight(wide.get(), 250), (TRect{0, 0, 501, 250})); // 500.5 rounds away from 0
    // With no picture, the side that was not given comes out as -1.
    EXPECT_EQ(RectForWidth(nullptr, 800), (TRect{0, 0, 800, -1}));
    EXPECT_EQ(RectForHeight(photo.get(), -100), (TRect{0, 0, -133, -100}));
}

TEST(RectForSize, FilterFollowsTheWidth) {
    EXPECT_EQ(ResizeFilterFor(1024, 800), rfLanczos3);
    EXPECT_EQ(ResizeFilterFor(1024, 1024), rfLanczos3);
    // Lanczos3 is used when the target is no wider than the source, and Mitchell when it is wider.
    EXPECT_EQ(ResizeFilterFor(1024, 1333), rfMitchell);
    auto strip = NewBitmap(3000, 10, clNone);
    // 3000 * 11 / 10 = 3300 is wider than 3000, so Mitchell. For the needle, 1 * 1001 / 1000
    // rounds to 1, the same width, so Lanczos3.
    EXPECT_EQ(ResizeFilterFor(3000, RectForHeight(strip.get(), 11).Width()), rfMitchell);
    auto needle = NewBitmap(1, 1000, clNone);
    EXPECT_EQ(ResizeFilterFor(1, RectForHeight(needle.get(), 1001).Width()), rfLanczos3);
}

} // namespace
} // namespace quillora
