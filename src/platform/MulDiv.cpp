/*
 * Computes a*b/c through a 64-bit product, rounding the magnitude half up, so halves go away from
 * zero. It returns -1 when c is 0 or the result does not fit 32 bits.
 */
#include "platform/Types.h"

#include <limits>

namespace quillora {

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) {
        return -1;
    }
    const int64_t product = static_cast<int64_t>(a) * b;
    // |product| < 2^62, so adding half the divisor cannot overflow.
    const bool negative = (product < 0) != (c < 0);
    const uint64_t absProduct =
        product < 0 ? static_cast<uint64_t>(-(product + 1)) + 1 : static_cast<uint64_t>(product);
    const uint64_t absDivisor =
        c < 0 ? static_cast<uint64_t>(-(static_cast<int64_t>(c))) : static_cast<uint64_t>(c);
    // Example: 3*5/2 gives (15+1)/2 = 8, and -3*5/2 takes the same magnitude and the sign gives
    // -8.
    const uint64_t quotient = (absProduct + absDivisor / 2) / absDivisor;
    const int64_t result =
        negative ? -static_cast<int64_t>(quotient) : static_cast<int64_t>(quotient);
    if (result > std::numeric_limits<int32_t>::max() ||
        result < std::numeric_limits<int32_t>::min()) {
        return -1;
    }
    return static_cast<int32_t>(result);
}

} // namespace quillora
