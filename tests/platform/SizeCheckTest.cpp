/*
 * Tests the pixel limit, the parsing of a typed pixel count and the check on an operation's peak
 * bytes. TLimit sets a limit for one scope and restores the old one when it is destroyed, so each
 * test ends on the default.
 */
#include "platform/SizeCheck.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

// Sets a pixel limit for one test and puts the old one back.
class TLimit {
  public:
    // SetMaxPixels returns the limit it replaces, which is kept for the destructor.
    explicit TLimit(uint64_t pixels) : FPrevious(SetMaxPixels(pixels)) {}
    ~TLimit() { SetMaxPixels(FPrevious); }
    TLimit(const TLimit&) = delete;
    TLimit& operator=(const TLimit&) = delete;

  private:
    uint64_t FPrevious;
};

std::string Refusal(int64_t width, int64_t height) {
    try {
        CheckPixelLimit(width, height);
    } catch (const EOutOfMemory& e) {
        return e.what();
    }
    return {};
}

TEST(PixelLimit, RefusesOnlyAboveTheLimitAndSaysItInMegapixels) {
    {
        const TLimit limit(1000);
        // 1000 x 1 equals the limit and passes, 1001 x 1 is refused, and 33 x 31 is 1023, so it is
        // refused too.
        EXPECT_EQ(Refusal(1000, 1), "");
        EXPECT_EQ(Refusal(10, 100), "");
        EXPECT_EQ(Refusal(1001, 1),
                  "The picture is too large (1001 x 1); the limit is 0.001 megapixels");
        EXPECT_EQ(Refusal(33, 31),
                  "The picture is too large (33 x 31); the limit is 0.001 megapixels");
        // Products past 64 bits are over any limit.
        EXPECT_NE(Refusal(INT64_MAX, INT64_MAX), "");
    }
    {
        const TLimit limit(12500000);
        // 5000 x 2501 is 12505000 pixels, just over 12500000, which the message shows as 12.5
        // megapixels.
        EXPECT_EQ(Refusal(5000, 2501),
                  "The picture is too large (5000 x 2501); the limit is 12.5 megapixels");
    }
    // 30000 x 17000 is 510 million pixels and passes; 30000 x 30000 is 900 million, over the
    // default of 536870912.
    EXPECT_EQ(MaxPixels(), kDefaultMaxPixels);
    EXPECT_EQ(Refusal(30000, 17000), "");
    EXPECT_EQ(Refusal(30000, 30000),
              "The picture is too large (30000 x 30000); the limit is 536.870912 megapixels");
}

TEST(PixelLimit, TypedCountsAreWholePositiveNumbers) {
    EXPECT_EQ(ParsePixelCount("268435456"), 268435456u);
    EXPECT_EQ(ParsePixelCount("18446744073709551615"), UINT64_MAX);
    // Only plain decimal digits are accepted: no sign, space, exponent or zero, and nothing past
    // UINT64_MAX.
    for (const char* bad : {"", "0", "-1", "+5", " 5", "5 ", "1e9", "18446744073709551616", "x"}) {
        EXPECT_EQ(ParsePixelCount(bad), std::nullopt) << bad;
    }
}

// The whole peak of an operation is weighed, tables included, and sizes past
// 32 bits never reach an allocation.
TEST(OperationSize, ThePeakIsCheckedBeforeAnythingIsAllocated) {
    // With the pixel limit at its maximum, only the byte peak and the 32-bit rule decide.
    const TLimit limit(UINT64_MAX);
    EXPECT_NO_THROW(CheckOperationSize(1000, 1000, TPeakBytes().Picture(1000, 1000)));
    // A width of 2^31 is refused even though no bytes are counted.
    EXPECT_THROW(CheckOperationSize(2147483648, 1, TPeakBytes()), EOutOfMemory);
    try {
        // UINT64_MAX / 2 entries of 4 bytes each overflow, which gives the "would be" wording.
        CheckOperationSize(10, 10, TPeakBytes().Picture(10, 10).Table(UINT64_MAX / 2, 4));
        ADD_FAILURE();
    } catch (const EOutOfMemory& e) {
        EXPECT_STREQ(e.what(), "The picture would be too large (10 x 10)");
    }
    // Picture bytes follow padded 24-bit rows: 1 x 1 is 3 bytes rounded up to 4, 4 x 2 is two
    // 12-byte rows making 24, and a negative side counts nothing.
    EXPECT_EQ(TPeakBytes().Picture(1, 1).Total(), 4u);
    EXPECT_EQ(TPeakBytes().Picture(4, 2).Total(), 24u);
    EXPECT_EQ(TPeakBytes().Picture(-5, 2).Total(), 0u);
    // Sums stop at UINT64_MAX instead of wrapping around.
    EXPECT_EQ(TPeakBytes().Table(UINT64_MAX, 2).Table(5, 5).Total(), UINT64_MAX);
}

} // namespace
} // namespace quillora
