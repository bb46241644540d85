/*
 * Expands signed-count packets into a fixed span, one packet per pass: a count byte, then either
 * one byte to repeat or a literal stretch copied from the input, until the span is exactly full.
 */
#include "files/readers/SignedRuns.h"

#include "files/readers/PictureStart.h"

#include <algorithm>

namespace quillora {

void UnpackSignedRuns(ByteSpan packed, std::span<uint8_t> out, TRunSign runSign,
                      const std::string& overflowReason) {
    TByteReader in(packed);
    size_t filled = 0;
    while (filled < out.size()) {
        const auto n = static_cast<int8_t>(in.U8());
        // -128 is skipped only in PackBits; under Positive it copies 128 literal bytes.
        if (runSign == TRunSign::Negative && n == -128) {
            continue;
        }
        const bool run = runSign == TRunSign::Negative ? n < 0 : n >= 0;
        // E.g. n = -3 repeats 4 bytes under Negative but copies 3 bytes under Positive.
        const size_t count =
            n >= 0 ? static_cast<size_t>(n) + 1
                   : static_cast<size_t>(-n) + (runSign == TRunSign::Negative ? 1 : 0);
        if (count > out.size() - filled) {
            RaiseBadImage(overflowReason);
        }
        if (run) {
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(filled), count, in.U8());
        } else {
            in.ReadInto(out.subspan(filled, count));
        }
        filled += count;
    }
}

} // namespace quillora
