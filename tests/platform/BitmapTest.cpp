/*
 * Exercises the bitmap and its canvas. It covers the row layout in memory, range checks on scan
 * lines, resizing and how new area is filled, and storage shared after Assign. It also covers
 * transparent colour rules, round trips through pixel formats and a few canvas drawing calls. Raw
 * bytes written through ScanLine are read back through Pixel, which ties the memory layout to
 * colour values.
 */
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillora {
namespace {

TEST(Bitmap, LayoutIsBottomUpPaddedBgr) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(3, 2);
    // 3 pixels at 3 bytes each make 9, rounded up to the next multiple of 4, which is 12.
    EXPECT_EQ(b.RowSize(), 12u); // 9 pixel bytes + 3 padding
    // New storage is white, padding included.
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(b.ScanLine(y)[i], 255);
        }
    }
    // Row 0 (top) is last in memory: row 1 starts one row size below it.
    EXPECT_EQ(b.ScanLine(0) - b.ScanLine(1), 12);
    b.ScanLine(0)[0] = 1; // blue
    b.ScanLine(0)[1] = 2; // green
    b.ScanLine(0)[2] = 3; // red
    // Pixel reads the stored blue, green, red bytes back as RGBColor(red, green, blue), so 1, 2, 3
    // become RGB(3, 2, 1).
    EXPECT_EQ(b.Pixel(0, 0), RGBColor(3, 2, 1));

    TBitmap four;
    four.SetPixelFormat(pf24bit);
    four.SetSize(4, 1);
    // 4 pixels at 3 bytes make 12, already a multiple of 4, so no padding is added.
    EXPECT_EQ(four.RowSize(), 12u);
}

TEST(Bitmap, ScanLineOutOfRange) {
    TBitmap b;
    b.SetSize(2, 2);
    // One below the first row and one past the last row both give the same message.
    for (int row : {-1, 2}) {
        try {
            b.ScanLine(row);
            FAIL() << row;
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_STREQ(e.what(), "Scan line index out of range");
        }
    }
    TBitmap empty;
    // A bitmap that was never sized has no rows, so even row 0 is out of range.
    EXPECT_THROW(empty.ScanLine(0), EInvalidGraphicOperation);
}

TEST(Bitmap, ZeroSideHasNoStorage) {
    TBitmap b;
    // A zero width with a nonzero height still counts as empty and gives no rows.
    b.SetSize(0, 10);
    EXPECT_TRUE(b.Empty());
    EXPECT_THROW(b.ScanLine(0), EInvalidGraphicOperation);
}

TEST(Bitmap, NegativeSizeIsRefusedAndKeepsPicture) {
    auto b = test::MakeBitmap(2, 2, [](int, int) { return clBlack; });
    // The refusal comes before anything changes, so the old size and pixels survive.
    EXPECT_THROW(b->SetSize(-1, -1), EInvalidGraphic);
    EXPECT_EQ(b->Width(), 2);
    EXPECT_EQ(b->Pixel(1, 1), clBlack);
}

TEST(Bitmap, ResizeKeepsTopLeftAndFillsWhiteOrBrush) {
    auto b = test::MakeBitmap(2, 2, [](int x, int y) { return RGBColor(x, y, 7); });
    // Growing keeps existing pixels at their coordinates, and with the default brush the new area
    // is white.
    b->SetSize(3, 3);
    EXPECT_EQ(b->Pixel(1, 1), RGBColor(1, 1, 7));
    EXPECT_EQ(b->Pixel(2, 2), clWhite);
    b->Canvas().Brush.SetColor(RGBColor(9, 9, 9));
    // Once the brush colour is set, the column added by SetWidth takes that colour, while old
    // pixels stay.
    b->SetWidth(4);
    EXPECT_EQ(b->Pixel(3, 0), RGBColor(9, 9, 9));
    EXPECT_EQ(b->Pixel(0, 0), RGBColor(0, 0, 7));
}

TEST(Bitmap, SetSizeForOverwriteLeavesPixelsButSetsPadding) {
    auto old = test::MakeBitmap(3, 2, [](int, int) { return clBlack; });
    TBitmap b;
    b.Assign(old.get());
    // After Assign the two bitmaps share storage. SetSizeForOverwrite gives b fresh storage
    // instead of writing into the shared pixels, so old keeps its black.
    b.SetSizeForOverwrite(3, 2);
    EXPECT_FALSE(b.SharesStorageWith(*old)); // the old pixels are dropped, not written
    EXPECT_EQ(old->Pixel(2, 1), clBlack);
    for (int y = 0; y < 2; ++y) {
        // Bytes 9 to 11 of each 12-byte row are the padding of a 3-pixel row.
        for (int i = 9; i < 12; ++i) {
            EXPECT_EQ(b.ScanLine(y)[i], 255) << y << " " << i; // padding as a white fill
        }
    }
    b.Canvas().Brush.SetColor(RGBColor(9, 9, 9));
    // A 1-pixel row is 3 bytes plus one padding byte at index 3.
    b.SetSizeForOverwrite(1, 1);
    EXPECT_EQ(b.ScanLine(0)[3], 0); // as a fill in a colour other than white leaves it

    // The negative width is refused and the width of 1 from the previous call stays.
    EXPECT_THROW(b.SetSizeForOverwrite(-1, 2), EInvalidGraphic);
    EXPECT_EQ(b.Width(), 1);
    b.SetSizeForOverwrite(0, 5);
    EXPECT_TRUE(b.Empty());

    // Large pictures live in mappings of their own: every byte is usable.
    b.SetSizeForOverwrite(1500, 1001);
    // Only the first and last rows are filled, padding included; pixel (1499, 1000) lies in the
    // last of the 1001 rows.
    for (int y : {0, 1000}) {
        std::fill_n(b.ScanLine(y), b.RowSize(), uint8_t{7});
    }
    EXPECT_EQ(b.Pixel(1499, 1000), RGBColor(7, 7, 7));
    TBitmap copy;
    // Writing to the copy must leave the source's byte at 7, so the two do not share writable
    // storage.
    copy.Assign(&b);
    copy.ScanLine(0)[0] = 1;
    EXPECT_EQ(b.ScanLine(0)[0], 7);
}

TEST(Bitmap, AssignSharesUntilFirstWrite) {
    auto a = test::MakeBitmap(2, 2, [](int, int) { return RGBColor(10, 20, 30); });
    a->SetTransparent(true);
    a->SetTransparentColor(RGBColor(10, 20, 30));
    TBitmap b;
    b.Assign(a.get());
    // Assign shares the pixel storage and also copies the transparency settings, fixed mode
    // included.
    EXPECT_TRUE(b.SharesStorageWith(*a));
    EXPECT_TRUE(b.Transparent());
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    // Asking for a writable scan line is what splits the shared storage.
    b.ScanLine(0)[0] = 0;
    EXPECT_FALSE(b.SharesStorageWith(*a));
    EXPECT_EQ(a->Pixel(0, 0), RGBColor(10, 20, 30));
    // Assigning null clears the bitmap.
    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
}

TEST(Bitmap, TransparentColorRules) {
    auto b = test::MakeBitmap(
        2, 2, [](int x, int y) { return y == 1 && x == 0 ? RGBColor(1, 2, 3) : clWhite; });
    // With no colour set, the mode is auto and the colour comes from the bottom-left pixel, (0,
    // 1), which holds RGB(1, 2, 3).
    EXPECT_EQ(b->TransparentMode(), tmAuto);
    EXPECT_EQ(b->TransparentColor(), RGBColor(1, 2, 3)); // bottom-left
    // Setting a colour switches the mode to fixed. Setting auto again brings back the pixel
    // colour, and so does setting clDefault.
    b->SetTransparentColor(clBlack);
    EXPECT_EQ(b->TransparentMode(), tmFixed);
    b->SetTransparentMode(tmAuto);
    EXPECT_EQ(b->TransparentColor(), RGBColor(1, 2, 3));
    b->SetTransparentColor(clDefault);
    EXPECT_EQ(b->TransparentMode(), tmAuto);

    TBitmap mono;
    mono.SetPixelFormat(pf1bit);
    mono.SetSize(8, 1);
    // A fresh one-bit bitmap, 8 x 1, reports white as its transparent colour.
    EXPECT_EQ(mono.TransparentColor(), clWhite);
}

TEST(Bitmap, PixelFormatConversions) {
    struct Case {
        TPixelFormat Format;
        int MaxError;
    };
    // MaxError is the largest difference allowed after converting and converting back. 32-bit is
    // exact. 15- and 16-bit keep 5 or 6 bits per channel, so dropping up to 3 low bits costs at
    // most 7. 8-bit may be off by up to 40.
    const Case cases[] = {{pf32bit, 0}, {pf16bit, 7}, {pf15bit, 7}, {pf8bit, 40}};
    for (const Case& c : cases) {
        auto b = test::MakeBitmap(
            5, 3, [](int x, int y) { return RGBColor(x * 50, y * 100, 255 - x * 40); });
        const test::RgbImage before = test::ToRgb(*b);
        b->SetPixelFormat(c.Format);
        EXPECT_EQ(b->PixelFormat(), c.Format);
        // The row size after conversion must match BytesPerRow for width 5 in the new format.
        EXPECT_EQ(b->RowSize(), BytesPerRow(5, c.Format));
        b->SetPixelFormat(pf24bit);
        EXPECT_LE(test::MaxDiff(before, test::ToRgb(*b)), c.MaxError) << c.Format;
    }
    // White and black survive every format exactly.
    auto bw = test::MakeBitmap(9, 2, [](int x, int) { return x % 2 ? clWhite : clBlack; });
    const test::RgbImage before = test::ToRgb(*bw);
    for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf32bit}) {
        TBitmap copy;
        // Each format starts from a fresh copy of the same picture, so errors from earlier formats
        // do not pile up.
        copy.Assign(bw.get());
        copy.SetPixelFormat(f);
        copy.SetPixelFormat(pf24bit);
        EXPECT_EQ(test::MaxDiff(before, test::ToRgb(copy)), 0) << f;
    }
}

TEST(Canvas, FillFrameAndRectangle) {
    TBitmap b;
    b.SetSize(6, 6);
    TCanvas& c = b.Canvas();
    c.Pen.SetColor(RGBColor(1, 1, 1));
    c.Pen.SetWidth(4); // two pixels inside the border
    c.Brush.SetStyle(bsClear);
    // With a clear brush, Rectangle draws only the pen outline.
    c.Rectangle(c.ClipRect());
    // Setting the brush colour also switches the style back to solid, as the next line checks.
    c.Brush.SetColor(RGBColor(2, 2, 2));
    EXPECT_EQ(c.Brush.Style(), bsSolid);
    // FrameRect repaints only the outermost ring in the brush colour. Pixel (0, 3) turns
    // brush-coloured, while (1, 3) keeps the pen colour.
    c.FrameRect(c.ClipRect());
    EXPECT_EQ(b.Pixel(0, 3), RGBColor(2, 2, 2));
    EXPECT_EQ(b.Pixel(1, 3), RGBColor(1, 1, 1));
    EXPECT_EQ(b.Pixel(4, 4), RGBColor(1, 1, 1));
    EXPECT_EQ(b.Pixel(2, 2), clWhite);
    c.Pen.SetWidth(-3); // ignored
    EXPECT_EQ(c.Pen.Width(), 4);
}

TEST(Canvas, DrawHonoursTransparencyAndStretchRepeatsPixels) {
    auto source = test::MakeBitmap(
        2, 2, [](int x, int y) { return (x + y) % 2 ? clBlack : RGBColor(200, 0, 0); });
    source->SetTransparent(true);
    // The source is a checkerboard whose black cells are transparent.
    source->SetTransparentColor(clBlack);
    TBitmap target;
    target.SetSize(4, 4);
    target.Canvas().Draw(1, 1, *source);
    EXPECT_EQ(target.Pixel(1, 1), RGBColor(200, 0, 0));
    // Target (2, 1) maps to source (1, 0). Since 1 + 0 is odd that cell is black, so it is skipped
    // and the target keeps its white.
    EXPECT_EQ(target.Pixel(2, 1), clWhite); // transparent pixel leaves white

    source->SetTransparent(false);
    TBitmap big;
    big.SetSize(4, 4);
    big.Canvas().StretchDraw(big.Canvas().ClipRect(), *source);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // A 2 x 2 source stretched to 4 x 4 doubles each pixel, so target (x, y) takes source
            // (x / 2, y / 2).
            EXPECT_EQ(big.Pixel(x, y), source->Pixel(x / 2, y / 2)) << x << "," << y;
        }
    }
}

} // namespace
} // namespace quillora
