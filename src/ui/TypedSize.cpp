#include "ui/TypedSize.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace quillora {

std::optional<int32_t> ParseTypedSize(const std::string& text) {
    // Leading and trailing blanks are not part of a number here.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() ||
        value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

} // namespace quillora
