/*
 * ParseByteSize reads a positive byte count, optionally fractional, with an optional K, M or G
 * suffix in steps of 1024. Signs, exponents, a trailing dot, extra suffix letters, an empty text
 * and values that overflow 64 bits all give nothing.
 */
#include "cli/CliByteSize.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(CliByteSize, SizesAsTyped) {
    const std::pair<const char*, std::optional<uint64_t>> cases[] = {
        {"50000", 50000},
        {"200K", 204800},
        {"200k", 204800},
        {"1.5M", 1572864},
        {"0.5K", 512},
        {".5K", 512},
        {"2G", uint64_t{2} << 30},
        {"1", 1},
        {"0", std::nullopt},
        {"0.4", std::nullopt},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"1.", std::nullopt},
        {"1.2.3", std::nullopt},
        {"-5K", std::nullopt},
        {"5KB", std::nullopt},
        {"1e3", std::nullopt},
        {"nan", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"9999999G", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // Fractions come out whole: 1.5M is 1.5 * 1048576 = 1572864, while 0.4 comes below one
        // byte and is refused like 0.
        EXPECT_EQ(ParseByteSize(text), expected) << text;
    }
}

} // namespace
} // namespace quillora
