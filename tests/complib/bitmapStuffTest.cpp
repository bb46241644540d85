/*
 * Tests the bitmap helpers: NewBitmap and NewBitmapForRect for creating and filling bitmaps,
 * GraphicRect for sizing, CopyGraphicProps for copying transparency, and GraphicToBitmap for
 * turning a TGraphic into a TBitmap. Two small graphics act as readers. HalfCovered draws only
 * part of its area. Decoded holds a ready-made raster image, so the tests can check when
 * GraphicToBitmap draws and when it shares the source's pixel storage.
 */
#include "complib/bitmapStuff.h"
#include "platform/Canvas.h"
#include "platform/RasterGraphic.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(NewBitmap, SizesFillAndEmptyCases) {
    // A clNone fill still leaves the pixels white, in 24 bits.
    auto white = NewBitmap(3, 2, clNone);
    EXPECT_EQ(white->PixelFormat(), pf24bit);
    // 3 pixels * 3 bytes = 9, padded to the next multiple of 4, which is 12.
    EXPECT_EQ(white->RowSize(), 12u);
    EXPECT_EQ(white->Pixel(2, 1), clWhite);

    auto coloured = NewBitmap(2, 2, RGBColor(1, 2, 3));
    EXPECT_EQ(coloured->ScanLine(1)[0], 3); // blue first
    EXPECT_EQ(coloured->ScanLine(1)[2], 1);
    // The fill colour remains on the canvas brush after creation.
    EXPECT_EQ(coloured->Canvas().Brush.Color(), RGBColor(1, 2, 3));

    EXPECT_TRUE(NewBitmap(0, 10, clNone)->Empty());
    EXPECT_TRUE(NewBitmap(10, 0, clNone)->Empty());
    // A rectangle with equal left and right has zero width and yields an empty bitmap.
    EXPECT_TRUE(NewBitmapForRect(TRect{5, 0, 5, 9}, clNone)->Empty());
    // Only the extent counts: 3 - (-2) = 5 and 4 - (-1) = 5, so a negative origin is allowed.
    auto rect = NewBitmapForRect(TRect{-2, -1, 3, 4}, clNone);
    EXPECT_EQ(rect->Width(), 5);
    EXPECT_EQ(rect->Height(), 5);
}

TEST(GraphicRect, SizeOrUntouched) {
    auto b = NewBitmap(640, 480, clNone);
    TRect r{1, 2, 3, 4};
    // With no graphic, the rectangle is left as it was.
    GraphicRect(nullptr, r);
    EXPECT_EQ(r, (TRect{1, 2, 3, 4}));
    GraphicRect(b.get(), r);
    EXPECT_EQ(r, (TRect{0, 0, 640, 480}));
}

TEST(CopyGraphicProps, EndsInFixedModeWithEffectiveColour) {
    auto source = test::MakeBitmap(
        2, 2, [](int x, int y) { return x == 0 && y == 1 ? RGBColor(9, 8, 7) : clBlack; });
    source->SetTransparent(true);
    auto target = NewBitmap(1, 1, clNone);
    // The source uses automatic transparency, so the colour copied is its bottom-left pixel, (0,
    // 1) = RGB(9, 8, 7). The target keeps that colour as a fixed one.
    CopyGraphicProps(source.get(), *target);
    EXPECT_TRUE(target->Transparent());
    EXPECT_EQ(target->TransparentMode(), tmFixed);
    EXPECT_EQ(target->TransparentColor(), RGBColor(9, 8, 7));
}

// A reader that reports transparency and leaves its left column uncovered.
class HalfCovered : public TGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TGraphicClassRef; }
    int32_t Width() const override { return 2; }
    int32_t Height() const override { return 2; }
    bool Transparent() const override { return true; }
    // Only columns from Left + 1 are filled, so column 0 keeps the background that GraphicToBitmap
    // prepared.
    void Draw(TCanvas& canvas, const TRect& rect) const override {
        canvas.Brush.SetColor(RGBColor(0, 0, 200));
        canvas.FillRect(TRect{rect.Left + 1, rect.Top, rect.Right, rect.Bottom});
    }
    void LoadFromStream(ByteSpan) override {}
};

TEST(GraphicToBitmap, TransparentGraphicLeavesWhiteAndAutoMode) {
    // A null graphic gives a null result rather than an empty bitmap.
    EXPECT_EQ(GraphicToBitmap(nullptr, true), nullptr);
    HalfCovered graphic;
    auto result = GraphicToBitmap(&graphic, true);
    EXPECT_EQ(result->Pixel(0, 0), clWhite);
    EXPECT_EQ(result->Pixel(1, 0), RGBColor(0, 0, 200));
    EXPECT_TRUE(result->Transparent());
    EXPECT_EQ(result->TransparentMode(), tmAuto);
    // Column 0 was left uncovered, so the bottom-left pixel is the white background, and it
    // becomes the transparent colour.
    EXPECT_EQ(result->TransparentColor(), clWhite); // bottom-left pixel

    // With the flag false, the graphic's pixels do not reach the result, which stays white and
    // opaque.
    auto undrawn = GraphicToBitmap(&graphic, false);
    EXPECT_EQ(undrawn->Pixel(1, 0), clWhite);
    EXPECT_FALSE(undrawn->Transparent());
}

// A decoded picture: the bitmap a reader fills, drawn as a plain copy.
class Decoded : public TRasterGraphic {
  public:
    explicit Decoded(bool transparent) {
        // The 3x2 image gets RGB(x, y, 9), so bottom-left (0, 1) is RGB(0, 1, 9).
        MutableImage().Assign(
            test::MakeBitmap(3, 2, [](int x, int y) { return RGBColor(x, y, 9); }).get());
        SetTransparent(transparent);
    }
    const TGraphicClass& ClassType() const override { return TGraphicClassRef; }
    void LoadFromStream(ByteSpan) override {}
};

TEST(GraphicToBitmap, PicturesDrawnAsPlainCopiesAreSharedNotCopied) {
    for (const bool transparent : {false, true}) {
        Decoded decoded(transparent);
        auto result = GraphicToBitmap(&decoded, true);
        // The result refers to the decoded image's storage in both the opaque and the transparent
        // case.
        EXPECT_TRUE(result->SharesStorageWith(decoded.Image()));
        EXPECT_EQ(result->Transparent(), transparent);
        EXPECT_EQ(result->TransparentMode(), tmAuto);
        EXPECT_EQ(result->TransparentColor(), RGBColor(0, 1, 9)); // bottom-left pixel
        // The first change gives the result storage of its own.
        result->ScanLine(0)[0] = 0;
        // The decoded image's (0, 0) is unchanged after the write above, so the shared storage was
        // copied on write.
        EXPECT_EQ(decoded.Image().Pixel(0, 0), RGBColor(0, 0, 9));
    }
    // A bitmap is drawn as a copy only without transparency.
    auto plain = test::MakeBitmap(2, 1, [](int x, int) { return RGBColor(x, 1, 1); });
    EXPECT_TRUE(GraphicToBitmap(plain.get(), true)->SharesStorageWith(*plain));
    // Once the bitmap is transparent it is drawn, not shared. Its single row makes (0, 0) = RGB(0,
    // 1, 1) the bottom-left pixel and so the key.
    plain->SetTransparent(true);
    auto keyed = GraphicToBitmap(plain.get(), true);
    EXPECT_FALSE(keyed->SharesStorageWith(*plain));
    EXPECT_EQ(keyed->Pixel(0, 0), clWhite); // the transparent colour is not drawn
    EXPECT_EQ(keyed->Pixel(1, 0), RGBColor(1, 1, 1));
}

} // namespace
} // namespace quillora
