/*
 * Tests DisplayRect, which fits a picture of width W and height H into a client area of size CW by
 * CH, and the caption strings built from shown size, picture size and crop selection. Each Case
 * lists the input sizes and the expected shown size, which is truncated and never enlarged unless
 * a setting asks for it.
 */
#include "complib/ViewGeometry.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(DisplayRect, FitsWithExtendedPrecision) {
    struct Case {
        int32_t W, H, CW, CH, ShownW, ShownH;
    };
    // 342 / 3000 = 0.114 limits the scale, and 1000 * 0.114 lands just under 114 before
    // truncation. In the last case 256 * 455 / 456 = 255.4 truncates to 255. 5000x1 shrinks to a
    // height of 0, and 300x200 fits as it is.
    const Case cases[] = {
        {1000, 3000, 456, 342, 113, 342}, // 114 in plain double arithmetic
        {1024, 768, 456, 342, 456, 342},  {768, 1024, 456, 342, 256, 342},
        {1920, 1080, 456, 342, 456, 256}, {600, 400, 456, 342, 456, 304},
        {300, 200, 456, 342, 300, 200},   {5000, 1, 456, 342, 456, 0},
        {0, 0, 456, 342, 0, 0},           {456, 256, 455, 342, 455, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayRect(c.W, c.H, c.CW, c.CH), (TRect{0, 0, c.ShownW, c.ShownH}))
            << c.W << "x" << c.H << " in " << c.CW << "x" << c.CH;
    }
}

TEST(DisplayRect, StretchAndCenterSettings) {
    // With the first setting only, the 10x10 picture fills all of 100x50, with its aspect ignored.
    EXPECT_EQ(DisplayRect(10, 10, 100, 50, {true, false, false}), (TRect{0, 0, 100, 50}));
    // Left at its size and centred: (100 - 10) / 2 = 45 and (50 - 10) / 2 = 20.
    EXPECT_EQ(DisplayRect(10, 10, 100, 50, {false, true, true}), (TRect{45, 20, 55, 30}));
}

TEST(Caption, SizeAspectAndCropSize) {
    // The aspect uses the picture size, not the shown size: 1024 / 768 = 1.333 gives 1.33, and
    // 5000 / 1 gives 5000.00.
    EXPECT_EQ(SizeCaption(456, 342, 1024, 768), "456x342 [1024x768] 1.33");
    EXPECT_EQ(SizeCaption(300, 200, 300, 200), "300x200 [300x200] 1.50");
    EXPECT_EQ(SizeCaption(9, 8, 9, 8), "9x8 [9x8] 1.13"); // exact half rounds up
    EXPECT_EQ(SizeCaption(456, 342, 1024, 768, ','), "456x342 [1024x768] 1,33");
    EXPECT_EQ(SizeCaption(456, 0, 5000, 1), "456x0 [5000x1] 5000.00");

    // The selection is scaled back to picture pixels: 456 * 1024 / 456 = 1024 and 257 * 768 / 342
    // = 577.1, truncated to 577.
    EXPECT_EQ(CropSizeCaption(1024, 768, 456, 342, 456, 257), "Crop Size: 1024x577");
    EXPECT_EQ(CropSizeCaption(1024, 768, 456, 342, 0, 50), ""); // zero width
    // A zero height still gives a caption: 50 * 1024 / 456 = 112.3 gives 112. Only the width cases
    // give an empty string.
    EXPECT_EQ(CropSizeCaption(1024, 768, 456, 342, 50, 0), "Crop Size: 112x0");
    EXPECT_EQ(CropSizeCaption(1024, 768, 456, 342, -50, 10), ""); // dragged left
    EXPECT_EQ(CropSizeCaption(1024, 768, 0, 342, 50, 10), "");    // shown width 0
}

} // namespace
} // namespace quillora
