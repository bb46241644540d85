// File sizes as typed on the command line: "200K", "1.5M", "50000".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillora {

// Digits with an optional fraction, then an optional K, M or G (any case;
// 1024, 1024^2, 1024^3 bytes, as ls -h and du count), rounded down to whole
// bytes. nullopt for anything else, for sizes below one byte and for sizes
// past 2^53.
std::optional<uint64_t> ParseByteSize(std::string_view text);

} // namespace quillora
