/*
 * Tests the resampler: ApplyContributors and LoadChannelLine on hand-filled per-thread channel
 * lines, StretchBitmap on worked rows, extreme reductions, one-pixel and empty sizes and
 * pixel-format conversion, and StretchWithKernelFast against StretchWithKernelPlain byte for byte.
 * Helpers build grey or random 24-bit bitmaps and read them back through test::ToRgb, so all
 * comparisons are made on RGB bytes.
 */
#include "resample/Resampler.h"
#include "resample/FastResampler.h"

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace quillora {
namespace {

std::unique_ptr<TBitmap> GreyRow(const std::vector<uint8_t>& values) {
    return test::MakeBitmap(static_cast<int32_t>(values.size()), 1, [&](int32_t x, int32_t) {
        const uint8_t v = values[static_cast<size_t>(x)];
        return RGBColor(v, v, v);
    });
}

// Fails the test for any pixel whose channels differ, and returns the red channel of each pixel in
// row order.
std::vector<uint8_t> GreyValues(const TBitmap& bitmap) {
    std::vector<uint8_t> values;
    const test::RgbImage rgb = test::ToRgb(bitmap);
    for (size_t i = 0; i < rgb.Rgb.size(); i += 3) {
        EXPECT_EQ(rgb.Rgb[i], rgb.Rgb[i + 1]);
        EXPECT_EQ(rgb.Rgb[i], rgb.Rgb[i + 2]);
        values.push_back(rgb.Rgb[i]);
    }
    return values;
}

// Each call stretches into a new, empty bitmap, so StretchBitmap sets the target's size and format
// itself.
std::unique_ptr<TBitmap> Stretch(TBitmap& source, int32_t width, int32_t height,
                                 TResampleFilter filter) {
    auto target = std::make_unique<TBitmap>();
    StretchBitmap(width, height, filter, 0.0f, source, *target);
    return target;
}

// Draws three channels per pixel from the shared generator, so the contents depend on the seed and
// on every earlier draw.
std::unique_ptr<TBitmap> RandomBitmap(int32_t width, int32_t height, std::mt19937& random) {
    std::uniform_int_distribution<int> channel(0, 255);
    return test::MakeBitmap(width, height, [&](int32_t, int32_t) {
        return RGBColor(static_cast<uint8_t>(channel(random)),
                        static_cast<uint8_t>(channel(random)),
                        static_cast<uint8_t>(channel(random)));
    });
}

TEST(ApplyContributors, TruncatesDividesByTheTotalAndClamps) {
    // ApplyContributors reads these per-thread lines, so the test fills them by hand and clears
    // them at the end for later tests on the same thread.
    TChannelLines& lines = ThreadChannelLines();
    lines.RedLine = {1, 255, 0};
    lines.GreenLine = {2, 3, 255};
    lines.BlueLine = {255, 255, 255};
    // The entry's Count equals its number of pairs. Results come back blue, green, red: in the
    // first case blue is (100+156)*255/256 = 255 and green is (100*2 + 156*3)/256 = 668/256,
    // truncated to 2.
    auto entry = [](std::vector<TContributorPair> pairs) {
        return TContributorEntry{static_cast<int32_t>(pairs.size()), std::move(pairs)};
    };
    // 100*1 + 156*255 = 39880 / 256 = 155.8 -> 155: truncated, not rounded.
    EXPECT_EQ(ApplyContributors(entry({{100, 0}, {156, 1}})), (TBgrPixel{255, 2, 155}));
    // A total of 0 divides by 256: 300*255/256 = 298 -> 255, and the
    // mirror image -298 -> 0.
    EXPECT_EQ(ApplyContributors(entry({{300, 1}, {-300, 2}})), (TBgrPixel{0, 0, 255}));
    // With green 0 at index 1, the mirrored weights give green 300*255/256 = 298, clamped to 255,
    // while red falls to -298 and clamps to 0.
    lines.GreenLine = {2, 0, 255};
    EXPECT_EQ(ApplyContributors(entry({{-300, 1}, {300, 2}})), (TBgrPixel{0, 255, 0}));
    // With no pairs every sum is 0, so each channel comes out 0.
    EXPECT_EQ(ApplyContributors(entry({})), (TBgrPixel{0, 0, 0}));
    lines = {};
}

TEST(LoadChannelLine, SplitsPixelsWithAnyStep) {
    TChannelLines& lines = ThreadChannelLines();
    lines.RedLine.assign(2, 0);
    lines.GreenLine.assign(2, 0);
    lines.BlueLine.assign(2, 0);
    const uint8_t pixels[] = {1, 2, 3, 9, 9, 9, 4, 5, 6};
    // A step of 6 bytes reads the pixels at offsets 0 and 6, skipping the 9s; within a pixel the
    // bytes are blue, green, red.
    LoadChannelLine(2, 6, pixels);
    EXPECT_EQ(lines.BlueLine, (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(lines.GreenLine, (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(lines.RedLine, (std::vector<int32_t>{3, 6}));
    // A negative step walks backwards from the last pixel, reversing the order.
    LoadChannelLine(2, -6, pixels + 6);
    EXPECT_EQ(lines.BlueLine, (std::vector<int32_t>{4, 1}));
    lines = {};
}

TEST(StretchBitmap, WorkedRows) {
    // Triangle from 2 to 4 uses weights 256, 171/85, 85/171 and 256: 85*255/256 = 84.7 and
    // 171*255/256 = 170.3, both truncated.
    auto pair = GreyRow({0, 255});
    EXPECT_EQ(GreyValues(*Stretch(*pair, 4, 1, rfTriangle)),
              (std::vector<uint8_t>{0, 84, 170, 255}));
    auto steps = GreyRow({0, 0, 0, 0, 255, 255, 255, 255});
    EXPECT_EQ(GreyValues(*Stretch(*steps, 4, 1, rfLanczos3)),
              (std::vector<uint8_t>{0, 16, 240, 255}));
}

TEST(StretchBitmap, SameSizeLanczosKeepsEveryPixel) {
    std::mt19937 random(7);
    auto source = RandomBitmap(37, 23, random);
    // At equal size each Lanczos entry is a single weight 256 on its own pixel, so the output must
    // equal the input exactly.
    auto target = Stretch(*source, 37, 23, rfLanczos3);
    EXPECT_EQ(test::MaxDiff(test::ToRgb(*source), test::ToRgb(*target)), 0);
}

TEST(StretchBitmap, ExtremeReductionsKeepTheColour) {
    // Past a shrink of about 500 times every rounded weight is zero; such
    // contributors are normalised instead of coming out black.
    auto flat = test::MakeBitmap(30000, 60, [](int32_t, int32_t) { return RGBColor(200, 90, 30); });
    // Both a 50x10 and a 1x1 target must keep the flat colour exactly under every kernel filter.
    for (int f = 0; f < KernelFilterCount; ++f) {
        const auto filter = static_cast<TResampleFilter>(f);
        for (const test::RgbImage& rgb : {test::ToRgb(*Stretch(*flat, 50, 10, filter)),
                                          test::ToRgb(*Stretch(*flat, 1, 1, filter))}) {
            for (size_t i = 0; i < rgb.Rgb.size(); i += 3) {
                ASSERT_EQ(rgb.Rgb[i], 200) << f;
                ASSERT_EQ(rgb.Rgb[i + 1], 90) << f;
                ASSERT_EQ(rgb.Rgb[i + 2], 30) << f;
            }
        }
    }
    // Every column counts, not a sparse pick of them: alternate black and
    // white columns average to grey, the same on the fast and the plain path.
    auto stripes = test::MakeBitmap(
        3000, 2, [](int32_t x, int32_t) { return x % 2 == 0 ? clBlack : clWhite; });
    // Each of the 3 output columns must come within 2 of 127, and StretchBitmap's result must
    // equal the plain routine's byte for byte.
    for (const TResampleFilter filter : {rfBox, rfTriangle, rfLanczos3}) {
        auto target = Stretch(*stripes, 3, 2, filter);
        for (uint8_t v : GreyValues(*target)) {
            EXPECT_NEAR(v, 127, 2) << filter;
        }
        // The plain routine writes into a target sized beforehand; its white fill must be fully
        // overwritten for the results to match.
        auto plain = test::MakeBitmap(3, 2, [](int32_t, int32_t) { return clWhite; });
        StretchWithKernelPlain(FilterKernels[filter], *stripes, *plain, FilterRadii[filter]);
        EXPECT_EQ(test::ToRgb(*plain).Rgb, test::ToRgb(*target).Rgb) << filter;
    }
}

TEST(StretchBitmap, LinesOfOnePixelAndEmptySizes) {
    std::mt19937 random(5);
    auto column = RandomBitmap(1, 9, random);
    auto wide = Stretch(*column, 5, 1, rfMitchell);
    EXPECT_EQ(wide->Width(), 5);
    EXPECT_EQ(wide->Height(), 1);
    auto tall = Stretch(*column, 1, 30, rfSpline);
    EXPECT_EQ(tall->Height(), 30);
    // A one-pixel source enlarged stays one colour: every index reads pixel 0.
    auto dot = test::MakeBitmap(1, 1, [](int32_t, int32_t) { return RGBColor(10, 20, 30); });
    for (int f = 0; f < KernelFilterCount; ++f) {
        const test::RgbImage rgb =
            test::ToRgb(*Stretch(*dot, 3, 2, static_cast<TResampleFilter>(f)));
        for (size_t i = 0; i < rgb.Rgb.size(); i += 3) {
            ASSERT_EQ(rgb.Rgb[i], 10) << f;
            ASSERT_EQ(rgb.Rgb[i + 1], 20);
            ASSERT_EQ(rgb.Rgb[i + 2], 30);
        }
    }
    // A width of 0 yields an empty bitmap, and rfPlainStretch is refused with
    // EInvalidGraphicOperation.
    auto none = Stretch(*dot, 0, 4, rfBox);
    EXPECT_TRUE(none->Empty());
    EXPECT_THROW(Stretch(*dot, 2, 2, rfPlainStretch), EInvalidGraphicOperation);
}

TEST(StretchBitmap, ConvertsTheSourceToTwentyFourBits) {
    auto source =
        test::MakeBitmap(4, 4, [](int32_t x, int32_t) { return x < 2 ? clBlack : clWhite; });
    // The source is made 8-bit first; the checks that follow require StretchBitmap to convert it
    // in place to pf24bit.
    source->SetPixelFormat(pf8bit);
    auto target = Stretch(*source, 4, 4, rfLanczos3);
    EXPECT_EQ(source->PixelFormat(), pf24bit);
    EXPECT_EQ(target->PixelFormat(), pf24bit);
    EXPECT_EQ(GreyValues(*target)[0], 0);
    EXPECT_EQ(GreyValues(*target)[3], 255);
}

// The fast path against the plain one: random sizes and contents, every
// filter, and kernels whose totals come out 0 or negative.
TEST(FastResampler, MatchesThePlainPathByteForByte) {
    // A fixed seed keeps the random sizes and contents reproducible between runs.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int32_t> size(1, 70);
    const TFilterKernel oddKernels[] = {
        [](float x) { return x; },                        // totals of 0
        [](float x) { return -TriangleKernel(x); },       // negative totals
        [](float x) { return 3.0f * MitchellKernel(x); }, // strong overshoot
    };
    // Draws a random source, fills plain through the plain path and fast through the fast path on
    // the given number of threads, and requires the fast call to report success and the two
    // results to match exactly.
    auto check = [&](TFilterKernel kernel, float radius, int32_t sw, int32_t sh, int32_t dw,
                     int32_t dh, int threads) {
        auto source = RandomBitmap(sw, sh, random);
        TBitmap plain;
        plain.SetPixelFormat(pf24bit);
        plain.SetSize(dw, dh);
        TBitmap fast;
        // fast takes plain's size and 24-bit format before either is drawn, so both targets start
        // out alike.
        fast.Assign(&plain);
        StretchWithKernelPlain(kernel, *source, plain, radius);
        ASSERT_TRUE(StretchWithKernelFast(kernel, *source, fast, radius, threads));
        ASSERT_EQ(test::MaxDiff(test::ToRgb(plain), test::ToRgb(fast)), 0)
            << sw << "x" << sh << " -> " << dw << "x" << dh << " radius " << radius;
    };
    // Each round picks four sizes from 1 to 70 and runs every kernel filter with 1, 2 or 3 threads
    // in turn. It then runs one of the odd kernels with radius 2 on 2 threads.
    for (int round = 0; round < 60; ++round) {
        const int32_t sw = size(random);
        const int32_t sh = size(random);
        const int32_t dw = size(random);
        const int32_t dh = size(random);
        for (int f = 0; f < KernelFilterCount; ++f) {
            check(FilterKernels[static_cast<size_t>(f)], FilterRadii[static_cast<size_t>(f)], sw,
                  sh, dw, dh, 1 + round % 3);
        }
        check(oddKernels[round % 3], 2.0f, sw, sh, dw, dh, 2);
    }
    // Extreme ratios, single lines, and sizes around the 16-byte chunks.
    const int32_t shapes[][4] = {{1, 1, 1, 1},   {1, 1, 40, 3},   {300, 2, 1, 1},
                                 {2, 300, 3, 1}, {5, 5, 6, 5},    {16, 3, 17, 6},
                                 {3, 1, 90, 1},  {1100, 1, 2, 2}, {64, 64, 5, 80}};
    // The shapes include one-pixel images, reductions of 300 and 1100 to one or two pixels, and
    // widths of 16 and 17.
    for (const auto& s : shapes) {
        for (int f = 0; f < KernelFilterCount; ++f) {
            check(FilterKernels[static_cast<size_t>(f)], FilterRadii[static_cast<size_t>(f)], s[0],
                  s[1], s[2], s[3], 2);
        }
    }
}

TEST(FastResampler, LargePictureOnSeveralThreads) {
    std::mt19937 random(11);
    auto source = RandomBitmap(611, 403, random);
    // Lanczos shrinks 611x403 to 157x101 and Mitchell enlarges it to 1301x809. Both the
    // StretchBitmap result and the fast path on 3 threads are compared with the plain path.
    for (TResampleFilter filter : {rfLanczos3, rfMitchell}) {
        const int32_t width = filter == rfLanczos3 ? 157 : 1301;
        const int32_t height = filter == rfLanczos3 ? 101 : 809;
        TBitmap plain;
        plain.SetPixelFormat(pf24bit);
        plain.SetSize(width, height);
        StretchWithKernelPlain(FilterKernels[filter], *source, plain, FilterRadii[filter]);
        auto fast = Stretch(*source, width, height, filter);
        EXPECT_EQ(test::MaxDiff(test::ToRgb(plain), test::ToRgb(*fast)), 0);
        TBitmap three;
        three.Assign(&plain);
        ASSERT_TRUE(
            StretchWithKernelFast(FilterKernels[filter], *source, three, FilterRadii[filter], 3));
        EXPECT_EQ(test::MaxDiff(test::ToRgb(plain), test::ToRgb(three)), 0);
    }
}

} // namespace
} // namespace quillora
