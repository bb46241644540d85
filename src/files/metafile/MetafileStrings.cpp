/*
 * Converts text from metafile records into code points and then into UTF-8. DecodeAnsi maps single
 * bytes through Windows-1252, while DecodeUtf16 joins surrogate pairs and can record how many
 * units each character used. FaceName and Utf8 both encode code points with AppendUtf8. FaceName
 * stops at the first zero; Utf8 turns zeros into spaces and invalid values into U+FFFD.
 */
#include "files/metafile/MetafileStrings.h"

#include <vector>

namespace quillora::metafile {

namespace {

// Windows-1252 at 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Writes one code point as one to four UTF-8 bytes. For example, U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::u32string DecodeAnsi(ByteSpan bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) {
        // Only 0x80..0x9F go through the table; every other byte is its own code point, so 0xE9
        // stays U+00E9.
        out += b >= 0x80 && b < 0xA0 ? char32_t{kCp1252High[b - 0x80]} : char32_t{b};
    }
    return out;
}

std::u32string DecodeUtf16(ByteSpan bytes, std::vector<uint8_t>* units) {
    std::u32string out;
    // A trailing odd byte is dropped.
    const size_t n = bytes.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const char32_t u = static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        // A high surrogate joins with the next unit only when one follows and it is a low
        // surrogate.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < n) {
            const char32_t low = static_cast<char32_t>(bytes[2 * i + 2] | (bytes[2 * i + 3] << 8));
            if (low >= 0xDC00 && low < 0xE000) {
                // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600.
                out += 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                ++i;
                if (units != nullptr) {
                    units->push_back(2);
                }
                continue;
            }
        }
        // A surrogate left unpaired becomes U+FFFD and still counts as one unit.
        out += u >= 0xD800 && u < 0xE000 ? U'\uFFFD' : u;
        if (units != nullptr) {
            units->push_back(1);
        }
    }
    return out;
}

std::string FaceName(std::u32string_view name) {
    std::string out;
    for (char32_t c : name) {
        if (c == 0) {
            break;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string Utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c == 0) {
            c = U' ';
        } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = U'\uFFFD';
        }
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace quillora::metafile
