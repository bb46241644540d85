// Small text rules shared by loading, saving and the command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Lower-cases ASCII A-Z only, as the platform's ANSI lower-casing does for
// every registered extension; other bytes of a UTF-8 name stay.
std::string AnsiLowerCase(std::string text);

// The pieces of text between separators: "a,,b" -> {"a", "", "b"}; "" -> {""}.
std::vector<std::string> Split(std::string_view text, char separator);

// The extension of a name: the last '.' and what follows, when no '/', '\'
// or ':' comes after it; otherwise empty. "archive.tar.gz" -> ".gz",
// "photo." -> ".", "old.dir/photo" -> "".
std::string FileExtension(std::string_view name);

} // namespace quillora
