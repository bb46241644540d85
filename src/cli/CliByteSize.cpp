/*
 * Parses a command-line byte size by stripping one unit letter, reading the rest as a decimal with
 * an optional fraction in long double, scaling by the unit and rounding down.
 */
#include "cli/CliByteSize.h"

#include <cmath>

namespace quillora {

std::optional<uint64_t> ParseByteSize(std::string_view text) {
    uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 'k':
        case 'K':
            unit = uint64_t{1} << 10;
            break;
        case 'm':
        case 'M':
            unit = uint64_t{1} << 20;
            break;
        case 'g':
        case 'G':
            unit = uint64_t{1} << 30;
            break;
        default:
            break;
        }
        if (unit != 1) {
            text.remove_suffix(1);
        }
    }
    // Digits, then at most one point followed by digits; no sign, no exponent.
    long double value = 0;
    long double scale = 1;
    bool digits = false;
    bool point = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        // Further digits are refused once the value passes 1e16, so a long string of digits cannot
        // grow it without bound.
        if (c < '0' || c > '9' || (digits && value > 1e16L)) {
            return std::nullopt;
        }
        digits = true;
        if (point) {
            scale /= 10;
            value += (c - '0') * scale;
        } else {
            value = value * 10 + (c - '0');
        }
    }
    // Rejects an empty number, a lone "." and a trailing point such as "5.".
    if (!digits || (point && scale == 1)) {
        return std::nullopt;
    }
    // "1.5M" gives 1.5 × 1048576 = 1572864 bytes; "0.5" floors to 0 and is rejected below.
    const long double bytes = std::floor(value * static_cast<long double>(unit));
    if (bytes < 1 || bytes > 9007199254740992.0L) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(bytes);
}

} // namespace quillora
