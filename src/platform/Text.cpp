/*
 * Byte-level text helpers: ASCII-only lower-casing, splitting on one separator, and taking a
 * name's extension.
 */
#include "platform/Text.h"

namespace quillora {

std::string AnsiLowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        // When no separator remains, npos as the length takes the rest, so "a," yields a final
        // empty piece "".
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::string FileExtension(std::string_view name) {
    // Including path separators keeps a dot in a folder name from counting.
    const size_t last = name.find_last_of(".\\/:");
    if (last == std::string_view::npos || name[last] != '.') {
        return {};
    }
    return std::string(name.substr(last));
}

} // namespace quillora
