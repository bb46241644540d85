// The size typed into the Width and Height commands' input box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// The integer the text holds, or nothing when it is not a 32-bit integer.
std::optional<int32_t> ParseTypedSize(const std::string& text);

} // namespace quillora
