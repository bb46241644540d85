/*
 * Turns the text typed for a picture size into a 32-bit integer. ParseTypedSize takes a whole
 * decimal integer with no leading blank. ParseSizeEntry trims blanks from the entry first. It then
 * either takes a trailing percent sign as a share of the current size, or drops a "px" suffix in
 * any letter case and passes what is left to ParseTypedSize. The helpers Trimmed and
 * EndsWithNoCase only narrow or read a string_view, so the entry is copied only for the final
 * call.
 */
#include "ui/TypedSize.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace quillora {

std::optional<int32_t> ParseTypedSize(const std::string& text) {
    // Leading and trailing blanks are not part of a number here.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        return std::nullopt;
    }
    // strtoll reports overflow only through errno (ERANGE), so errno must be cleared first or an
    // older error would reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The parse must reach the last character, so "12ab", "12 " and a lone "+" all fail. A value
    // that fits a long long but not 32 bits, such as 3000000000, fails the range test.
    if (errno != 0 || end != text.c_str() + text.size() ||
        value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.remove_suffix(1);
    }
    return text;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    for (size_t i = 0; i < suffix.size(); ++i) {
        const char c = text[text.size() - suffix.size() + i];
        // Only the text's characters are lowered, so the suffix must be given in lower case; "PX"
        // and "Px" match "px".
        if (std::tolower(static_cast<unsigned char>(c)) != suffix[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<int32_t> ParseSizeEntry(const std::string& text, int32_t current) {
    std::string_view entry = Trimmed(text);
    if (EndsWithNoCase(entry, "%")) {
        // The sign is cut off and the rest trimmed again, so "12.5 %" reaches from_chars as
        // "12.5".
        const std::string_view number = Trimmed(entry.substr(0, entry.size() - 1));
        double percent = 0;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), percent);
        // from_chars does not use the locale and refuses a leading "+", but it accepts "inf" and
        // "nan", so isfinite turns those away.
        if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
            !std::isfinite(percent)) {
            return std::nullopt;
        }
        // Long double keeps a huge percent from overflowing before the range test. For example,
        // 1601 at "50%" gives 800.5, and llrint in the default mode rounds that to 800.
        const long double size = static_cast<long double>(current) * percent / 100;
        if (size < std::numeric_limits<int32_t>::min() ||
            size > std::numeric_limits<int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<int32_t>(std::llrint(size));
    }
    if (EndsWithNoCase(entry, "px")) {
        // "1600 PX" becomes "1600 " and then "1600". A bare "px" leaves an empty string, which
        // ParseTypedSize refuses.
        entry = Trimmed(entry.substr(0, entry.size() - 2));
    }
    return ParseTypedSize(std::string(entry));
}

} // namespace quillora
