#include "complib/ViewShrink.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

constexpr uint32_t Opaque(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

TEST(ViewShrink, APictureThatFitsIsCopiedPixelForPixel) {
    auto picture = test::MakeBitmap(3, 2, [](int x, int y) { return RGBColor(x * 50, y, 9); });
    const TViewPixels view = ShrinkForView(*picture, 3, 2);
    ASSERT_EQ(view.Pixels.size(), 6u);
    EXPECT_EQ(view.Pixels[0], Opaque(0, 0, 9));
    EXPECT_EQ(view.Pixels[5], Opaque(100, 1, 9));

    // Nothing to show: no pixels.
    EXPECT_TRUE(ShrinkForView(*picture, 0, 2).Pixels.empty());
    EXPECT_TRUE(ShrinkForView(TBitmap(), 5, 5).Pixels.empty());
}

TEST(ViewShrink, ShrinkingAveragesAndKeepsTransparency) {
    // A black square in the middle of a white field whose white is the
    // transparent colour, shrunk four times.
    auto picture = test::MakeBitmap(40, 40, [](int x, int y) {
        return x >= 10 && x < 30 && y >= 10 && y < 30 ? RGBColor(0, 0, 0) : clWhite;
    });
    picture->SetTransparentColor(clWhite);
    picture->SetTransparent(true);
    const TViewPixels view = ShrinkForView(*picture, 10, 10);
    ASSERT_EQ(view.Pixels.size(), 100u);
    EXPECT_EQ(view.Pixels[0], 0u);                       // corner: window colour only
    EXPECT_EQ(view.Pixels[5 * 10 + 5], Opaque(0, 0, 0)); // middle: black
    for (const uint32_t pixel : view.Pixels) {
        const uint32_t alpha = pixel >> 24;
        for (const int shift : {0, 8, 16}) {
            EXPECT_LE((pixel >> shift) & 0xFF, alpha); // premultiplied
        }
    }

    // The same picture not transparent: white stays white, the square grey
    // at its edges, and a palette picture shows as its colours do.
    picture->SetTransparent(false);
    const TViewPixels plain = ShrinkForView(*picture, 10, 10);
    EXPECT_EQ(plain.Pixels[0], Opaque(255, 255, 255));
    TBitmap indexed;
    indexed.Assign(picture.get());
    indexed.SetPixelFormat(pf8bit);
    EXPECT_EQ(ShrinkForView(indexed, 10, 10).Pixels, plain.Pixels);
}

TEST(ViewShrink, AHugeShrinkStillAverages) {
    // 600 times across, where rounded weights alone would vanish.
    auto grey = test::MakeBitmap(3000, 600, [](int, int) { return RGBColor(128, 64, 32); });
    for (const auto& [w, h] : {std::pair{5, 1}, std::pair{5, 300}, std::pair{3000, 1}}) {
        const TViewPixels view = ShrinkForView(*grey, w, h);
        ASSERT_EQ(view.Pixels.size(), static_cast<size_t>(w) * h);
        for (const uint32_t pixel : view.Pixels) {
            EXPECT_EQ(pixel, Opaque(128, 64, 32)) << w << "x" << h;
        }
    }
}

} // namespace
} // namespace quillora
