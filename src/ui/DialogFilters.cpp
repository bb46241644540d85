/*
 * Turns the program's pipe-separated type lists into the name filters Qt's file dialogs show, and
 * reads an extension back from a chosen filter. Descriptions and their semicolon-separated
 * patterns are paired, and each pattern is rewritten with a bracketed class for each letter so
 * that any case matches. The reverse step reads the last parenthesised group of a filter and keeps
 * the first letter of each class.
 */
#include "ui/DialogFilters.h"

#include "platform/Text.h"

#include <cctype>

namespace quillora {

namespace {

// "*.png" -> "*.[pP][nN][gG]" so that PHOTO.PNG is listed too.
std::string AnyCasePattern(const std::string& pattern) {
    std::string result;
    for (char c : pattern) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Only characters with two cases are bracketed, so "*.jp2" becomes "*.[jJ][pP]2".
        if (lower != upper) {
            result += '[';
            result += lower;
            result += upper;
            result += ']';
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace

std::vector<std::string> QtNameFilters(const std::string& filter) {
    std::vector<std::string> result;
    const std::vector<std::string> parts = Split(filter, '|');
    // Descriptions and patterns alternate, and a last description without patterns is dropped
    // because i + 1 must be in range.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        // Qt expects the patterns inside the parentheses to be separated by spaces.
        for (const std::string& pattern : Split(parts[i + 1], ';')) {
            if (!patterns.empty()) {
                patterns += ' ';
            }
            patterns += AnyCasePattern(pattern);
        }
        result.push_back(parts[i] + " (" + patterns + ")");
    }
    return result;
}

std::string NameFilterSuffix(const std::string& qtFilter) {
    const size_t open = qtFilter.rfind('(');
    // Only a group that starts with "*." can name an extension, so "(*)" gives an empty result.
    if (open == std::string::npos || qtFilter.compare(open + 1, 2, "*.") != 0) {
        return {};
    }
    std::string suffix;
    for (size_t i = open + 3; i < qtFilter.size(); ++i) {
        const char c = qtFilter[i];
        // The first pattern ends at a space or ')', so "(*.[jJ][pP][gG] *.[jJ][pP][eE][gG])" gives
        // "jpg".
        if (c == ' ' || c == ')') {
            break;
        }
        if (c == '[') {
            // "[pP]": either letter; keep the first, which is the lower case.
            const size_t close = qtFilter.find(']', i);
            // An unclosed or empty class cannot be read back as a letter.
            if (close == std::string::npos || close == i + 1) {
                return {};
            }
            suffix += qtFilter[i + 1];
            i = close;
        } else if (c == '*' || c == '?' || c == ']') {
            return {};
        } else {
            suffix += c;
        }
    }
    return suffix;
}

} // namespace quillora
