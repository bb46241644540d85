/*
 * Recognises a picture format by the first bytes of a file and maps it to a registered reader.
 * FindFormatBySignature tries kSignatures in table order, and the first signature whose two parts
 * both match decides alone. Its extensions are looked up in the registry in order, and the first
 * entry with a Create function is returned. Otherwise the result is null, and later signatures are
 * not tried.
 */
#include "platform/FileSignatures.h"

#include <array>
#include <string_view>

namespace quillora {

namespace {

using namespace std::string_view_literals;

// Bytes a file holds at an offset; an empty part matches anything.
struct TSignaturePart {
    size_t Offset = 0;
    std::string_view Bytes;
};

// A signature and the extensions whose reader reads it, the first one
// registered winning. Only signatures plain enough not to appear by chance
// at the start of another format's file belong here.
struct TFileSignature {
    TSignaturePart First;
    TSignaturePart Second;
    std::array<std::string_view, 2> Extensions;
};

constexpr TFileSignature kSignatures[] = {
    {{0, "\x89PNG\r\n\x1A\n"sv}, {}, {"png"}},
    {{0, "\xFF\xD8\xFF"sv}, {}, {"jpg"}},
    {{0, "GIF87a"sv}, {}, {"gif"}},
    {{0, "GIF89a"sv}, {}, {"gif"}},
    {{0, "BM"sv}, {}, {"bmp"}},
    {{0, "II*\0"sv}, {}, {"tif"}},
    {{0, "MM\0*"sv}, {}, {"tif"}},
    {{0, "\0\0\0\x0CjP  \r\n\x87\n"sv}, {}, {"jp2"}},
    {{0, "\xFF\x4F\xFF\x51"sv}, {}, {"j2k"}},
    {{0, "8BPS"sv}, {}, {"psd"}},
    {{0, "Paint Shop Pro Image File"sv}, {}, {"psp"}},
    {{0, "\xD7\xCD\xC6\x9A"sv}, {}, {"wmf"}},
    {{0, "\x01\0\0\0"sv}, {40, " EMF"sv}, {"emf"}},
    {{0, "RIFF"sv}, {8, "WEBP"sv}, {"webp"}},
    {{4, "ftypavif"sv}, {}, {"avif"}},
    {{4, "ftypavis"sv}, {}, {"avif"}},
    {{4, "ftypheic"sv}, {}, {"heic", "heif"}},
    {{4, "ftypheix"sv}, {}, {"heic", "heif"}},
    {{4, "ftypmif1"sv}, {}, {"heic", "heif"}},
    {{4, "ftypmsf1"sv}, {}, {"heic", "heif"}},
    {{4, "ftyphevc"sv}, {}, {"heic", "heif"}},
    {{0, "\xFF\x0A"sv}, {}, {"jxl"}},
    {{0, "\0\0\0\x0CJXL \r\n\x87\n"sv}, {}, {"jxl"}},
};

bool Matches(ByteSpan head, const TSignaturePart& part) {
    // The size test subtracts only after the offset test, so Offset plus length cannot overflow. A
    // part that reaches past head matches only when it is empty: a 10-byte head never matches "
    // EMF" at offset 40.
    if (part.Offset > head.size() || part.Bytes.size() > head.size() - part.Offset) {
        return part.Bytes.empty();
    }
    const ByteSpan bytes = head.subspan(part.Offset, part.Bytes.size());
    // Each char is cast to uint8_t so that a byte such as \xFF equals 0xFF even where char is
    // signed.
    return std::equal(bytes.begin(), bytes.end(), part.Bytes.begin(),
                      [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
}

} // namespace

const TFileFormat* FindFormatBySignature(ByteSpan head, const TFileFormatsList& registry) {
    for (const TFileSignature& signature : kSignatures) {
        if (!Matches(head, signature.First) || !Matches(head, signature.Second)) {
            continue;
        }
        for (const std::string_view extension : signature.Extensions) {
            // The unused second slot of a one-extension entry is skipped.
            if (extension.empty()) {
                continue;
            }
            const TFileFormat* format = registry.FindExt(std::string(extension));
            if (format != nullptr && format->GraphicClass->Create != nullptr) {
                return format;
            }
        }
        // A matching signature whose format has no reader ends the search instead of falling
        // through to later entries.
        return nullptr;
    }
    return nullptr;
}

} // namespace quillora
