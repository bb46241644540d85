// The size typed into the Width and Height commands' input box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// The integer the text holds, or nothing when it is not a 32-bit integer.
std::optional<int32_t> ParseTypedSize(const std::string& text);

// A size typed into the Width or Height box, blanks around it allowed: a
// number of pixels ("1600", "1600px", "1600 PX") or a share of current
// ("50%", "12.5 %", rounded half to even); nothing when it is neither or
// does not fit 32 bits.
std::optional<int32_t> ParseSizeEntry(const std::string& text, int32_t current);

} // namespace quillora
