// Text as metafile records store it: Windows-1252 bytes or UTF-16 units.
#pragma once

#include "platform/Streams.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillora::metafile {

std::u32string DecodeAnsi(ByteSpan bytes);
// Code points of UTF-16LE text; a surrogate pair is one character, and
// `units` tells for each character how many units it took.
std::u32string DecodeUtf16(ByteSpan bytes, std::vector<uint8_t>* units = nullptr);
// A face name up to its terminating zero, as UTF-8.
std::string FaceName(std::u32string_view name);
// Text as UTF-8 for Cairo; zero characters become spaces.
std::string Utf8(std::u32string_view text);

} // namespace quillora::metafile
