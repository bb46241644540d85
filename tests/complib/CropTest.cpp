/*
 * Checks CropToRect on gradient pictures. A rectangle inside is copied pixel for pixel. Parts
 * outside the source come out white, and transparency is switched off. Empty or backward
 * rectangles leave the picture as it was.
 */
#include "complib/bitmapStuff.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

std::unique_ptr<TBitmap> Gradient(int32_t width, int32_t height) {
    // Channels are x, y and x ^ y cut to 8 bits, so the pattern repeats every 256 pixels.
    return test::MakeBitmap(width, height, [](int32_t x, int32_t y) {
        return RGBColor(static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                        static_cast<uint8_t>(x ^ y));
    });
}

TEST(CropToRect, CopiesTheRectangle) {
    auto picture = Gradient(1024, 768);
    // Right and bottom are exclusive: 674 - 225 = 449 wide and 449 - 112 = 337 high.
    CropToRect(*picture, TRect{225, 112, 674, 449});
    ASSERT_EQ(picture->Width(), 449);
    ASSERT_EQ(picture->Height(), 337);
    auto original = Gradient(1024, 768);
    for (int32_t y = 0; y < 337; y += 17) {
        for (int32_t x = 0; x < 449; x += 13) {
            ASSERT_EQ(picture->Pixel(x, y), original->Pixel(225 + x, 112 + y));
        }
    }
    EXPECT_EQ(picture->Pixel(448, 336), original->Pixel(673, 448));
}

TEST(CropToRect, OutsideThePictureIsWhite) {
    auto picture = Gradient(4, 3);
    picture->SetTransparent(true);
    // The result is 8 x 4: columns 2 to 5 of rows 0 to 1 map to source (x - 2, y + 1), and the
    // rest falls outside the 4 x 3 source.
    CropToRect(*picture, TRect{-2, 1, 6, 5});
    ASSERT_EQ(picture->Width(), 8);
    ASSERT_EQ(picture->Height(), 4);
    auto original = Gradient(4, 3);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y < 2;
            EXPECT_EQ(picture->Pixel(x, y), inside ? original->Pixel(x - 2, y + 1) : clWhite);
        }
    }
    EXPECT_FALSE(picture->Transparent());
    // A rectangle wholly outside gives an all-white 2 x 1 picture.
    CropToRect(*picture, TRect{100, 100, 102, 101});
    EXPECT_EQ(picture->Pixel(1, 0), clWhite);
}

TEST(CropToRect, EmptyOrBackwardRectanglesChangeNothing) {
    // Zero width, zero height, right before left, bottom before top, both at once, and a
    // zero-width rectangle at INT32_MIN.
    const TRect rects[] = {{1, 1, 1, 3}, {1, 1, 3, 1}, {3, 1, 1, 2},
                           {1, 3, 2, 1}, {3, 3, 0, 0}, {INT32_MIN, 0, INT32_MIN, 1}};
    for (const TRect& rect : rects) {
        auto picture = Gradient(4, 3);
        CropToRect(*picture, rect);
        EXPECT_EQ(test::MaxDiff(test::ToRgb(*picture), test::ToRgb(*Gradient(4, 3))), 0);
    }
}

} // namespace
} // namespace quillora
