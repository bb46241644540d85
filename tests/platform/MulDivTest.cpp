/*
 * Runs MulDiv over a table of inputs and expected results, covering signs, rounding of halves and
 * the failure value.
 */
#include "platform/Types.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(MulDiv, RoundsHalfAwayFromZeroAndFlagsFailures) {
    struct Case {
        int32_t A, B, C, Expected;
    };
    // Halves round away from zero: 5 * 1 / 2 gives 3, -2.5 gives -3 and -0.5 gives -1. A zero
    // divisor, or a result past int32 such as 0x7FFFFFFF * 2 / 1, gives -1.
    const Case cases[] = {
        {1024, 577, 1024, 577}, {5, 1, 2, 3},
        {-5, 1, 2, -3},         {5, -1, 2, -3},
        {-5, -1, 2, 3},         {7, 1, 3, 2},
        {8, 1, 3, 3},           {10, 10, 0, -1},
        {0x7FFFFFFF, 2, 1, -1}, {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
        {1, 1, -2, -1},         {-2147483647 - 1, 1, 1, -2147483647 - 1},
        {3, 1, -2, -2},         {800, 768, 1024, 600},
        {1, 1, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MulDiv(c.A, c.B, c.C), c.Expected) << c.A << "*" << c.B << "/" << c.C;
    }
}

} // namespace
} // namespace quillora
