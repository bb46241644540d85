#include "resample/Contributors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quillora {
namespace {

using Pairs = std::vector<TContributorPair>;

Pairs EntryPairs(const TContributorList& list, size_t i) {
    EXPECT_EQ(static_cast<size_t>(list[i].Count), list[i].Pairs.size());
    return list[i].Pairs;
}

TEST(FilterKernels, ValuesAtKnownPoints) {
    struct Case {
        TFilterKernel Kernel;
        float X;
        float Expected;
    };
    const Case cases[] = {
        {BoxKernel, 0.5f, 1.0f}, // half-open: the upper edge belongs to the box
        {BoxKernel, -0.5f, 0.0f},
        {BoxKernel, 0.0f, 1.0f},
        {TriangleKernel, -0.25f, 0.75f},
        {TriangleKernel, 1.0f, 0.0f},
        {HermiteKernel, 0.5f, 0.5f},
        {BellKernel, 0.0f, 0.75f},
        {BellKernel, 1.0f, 0.125f},
        {BellKernel, -1.5f, 0.0f},
        {SplineKernel, 0.0f, static_cast<float>(2.0L / 3.0L)},
        {SplineKernel, 1.0f, static_cast<float>(1.0L / 6.0L)},
        {Lanczos3Kernel, 0.0f, 1.0f},
        {Lanczos3Kernel, 3.0f, 0.0f},
        {MitchellKernel, 0.0f,
         static_cast<float>(static_cast<long double>(static_cast<float>(16.0L / 3.0L)) / 6)},
        {MitchellKernel, 2.0f, 0.0f},
        {NormalizedSinc, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Kernel(c.X), c.Expected) << "x = " << c.X;
    }
    // sin(pi) is not exactly 0 in float: the lobes end in tiny values.
    EXPECT_LT(std::fabs(NormalizedSinc(1.0f)), 1e-6f);
    EXPECT_EQ(FilterKernels[rfMitchell], &MitchellKernel);
    EXPECT_EQ(FilterRadii, (std::array<float, 7>{0.5f, 1.0f, 1.0f, 1.5f, 2.0f, 3.0f, 2.0f}));
}

TEST(BuildContributors, SameSizeLanczosIsTheIdentity) {
    const TContributorList list = BuildContributors(5, 5, Lanczos3Kernel, 3.0f);
    ASSERT_EQ(list.size(), 5u);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(EntryPairs(list, static_cast<size_t>(i)), (Pairs{{256, i}}));
    }
}

TEST(BuildContributors, SameSizeMitchellReflectsAtBothEdges) {
    const TContributorList list = BuildContributors(5, 5, MitchellKernel, 2.0f);
    EXPECT_EQ(EntryPairs(list, 2), (Pairs{{14, 1}, {228, 2}, {14, 3}}));
    EXPECT_EQ(EntryPairs(list, 0), (Pairs{{14, 1}, {228, 0}, {14, 1}}));
    EXPECT_EQ(EntryPairs(list, 4), (Pairs{{14, 3}, {228, 4}, {14, 4}}));
}

TEST(BuildContributors, TriangleEnlargesTwoToFour) {
    const TContributorList list = BuildContributors(2, 4, TriangleKernel, 1.0f);
    EXPECT_EQ(EntryPairs(list, 0), (Pairs{{256, 0}}));
    EXPECT_EQ(EntryPairs(list, 1), (Pairs{{171, 0}, {85, 1}}));
    EXPECT_EQ(EntryPairs(list, 2), (Pairs{{85, 0}, {171, 1}}));
    EXPECT_EQ(EntryPairs(list, 3), (Pairs{{256, 1}}));
}

TEST(BuildContributors, BoxShrinksEightToFour) {
    const TContributorList list = BuildContributors(8, 4, BoxKernel, 0.5f);
    EXPECT_EQ(EntryPairs(list, 0), (Pairs{{110, 1}, {110, 0}, {110, 1}}));
    EXPECT_EQ(EntryPairs(list, 1), (Pairs{{110, 2}, {110, 3}}));
    EXPECT_EQ(EntryPairs(list, 3), (Pairs{{110, 6}, {110, 7}, {110, 7}}));
}

TEST(BuildContributors, BoxEnlargesFourToEightByRepeating) {
    // Scale 7/3: centres 0, 0.43, 0.86, 1.29, ... each take the nearest pixel,
    // a centre exactly half-way taking the lower one.
    const TContributorList list = BuildContributors(4, 8, BoxKernel, 0.5f);
    const int32_t expected[] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(EntryPairs(list, i), (Pairs{{256, expected[i]}})) << i;
    }
}

TEST(BuildContributors, SinglePixelSourceAndTarget) {
    // A source of one pixel: every centre lies in [0, 1) and every index,
    // however far the kernel reaches, stays on pixel 0.
    for (TFilterKernel kernel : FilterKernels) {
        for (float radius : FilterRadii) {
            for (const TContributorEntry& entry : BuildContributors(1, 7, kernel, radius)) {
                for (const TContributorPair& pair : entry.Pairs) {
                    EXPECT_EQ(pair.SourceIndex, 0);
                }
            }
        }
    }
    // A target of one pixel centres on source pixel 0.
    const TContributorList one = BuildContributors(4, 1, TriangleKernel, 1.0f);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(EntryPairs(one, 0),
              (Pairs{{16, 3}, {32, 2}, {48, 1}, {64, 0}, {48, 1}, {32, 2}, {16, 3}}));
}

TEST(BuildContributors, EveryIndexStaysInsideTheLine) {
    for (int f = 0; f < KernelFilterCount; ++f) {
        for (int32_t s = 1; s <= 12; ++s) {
            for (int32_t d = 1; d <= 12; ++d) {
                for (const TContributorEntry& entry :
                     BuildContributors(s, d, FilterKernels[f], FilterRadii[f])) {
                    for (const TContributorPair& pair : entry.Pairs) {
                        ASSERT_GE(pair.SourceIndex, 0);
                        ASSERT_LT(pair.SourceIndex, s) << "filter " << f << " " << s << "->" << d;
                        ASSERT_NE(pair.Weight, 0);
                    }
                }
            }
        }
    }
}

TEST(BuildContributors, WeightsThatRoundAwayAreNormalised) {
    // At 1/512 every Lanczos weight alone rounds to 0 (a half goes to even),
    // at 1/511 all but a few: such entries are normalised to a whole that is
    // a power-of-two multiple of 256, spread over the kernel's whole width.
    for (const int32_t source : {512, 513, 30000}) {
        for (const TContributorEntry& entry : BuildContributors(source, 2, Lanczos3Kernel, 3.0f)) {
            int64_t total = 0;
            for (const TContributorPair& pair : entry.Pairs) {
                total += pair.Weight;
            }
            EXPECT_EQ(total & (total - 1), 0) << source;
            EXPECT_GE(total, 256) << source;
            EXPECT_LE(total, 16384) << source;
            EXPECT_GT(entry.Count, std::min(source, 16384)) << source;
        }
    }
    // Rounded weights that keep more than half of 256 stay as rounded: 400
    // times smaller, each box weight 0.64 rounds to 1.
    const TContributorList box = BuildContributors(401, 2, BoxKernel, 0.5f);
    for (const TContributorPair& pair : box[0].Pairs) {
        EXPECT_EQ(pair.Weight, 1);
    }
    EXPECT_EQ(box[0].Count, 400);
}

TEST(ReflectIndex, MirrorsOnceThenClampsToTheEdge) {
    struct Case {
        int64_t Position;
        int32_t Size;
        int32_t Expected;
    };
    const Case cases[] = {
        {-1, 5, 1},
        {-4, 5, 4},
        {5, 5, 4},
        {9, 5, 0},
        {2, 5, 2},
        // beyond a single reflection
        {-7, 5, 4},
        {12, 5, 0},
        {-1, 1, 0},
        {1, 1, 0},
        {3, 2, 0},
        {-3, 2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReflectIndex(c.Position, c.Size), c.Expected) << c.Position << " in " << c.Size;
    }
}

TEST(AxisScale, MapsEndsOntoEnds) {
    EXPECT_EQ(AxisScale(2, 4), 3.0f);
    EXPECT_EQ(AxisScale(8, 4), static_cast<float>(3.0L / 7.0L));
    EXPECT_EQ(AxisScale(1, 5), 5.0f);
    EXPECT_EQ(AxisScale(4, 1), 0.25f);
}

} // namespace
} // namespace quillora
