// The -o pattern: one output name for each input.
#pragma once

#include <string>

namespace quillora {

// {name}: the input's file name without its extension; {ext}: the extension
// without the dot; {dir}: the input's folder ("." when it names none). Other
// text, braces included, is kept as written.
std::string ExpandOutputPattern(const std::string& pattern, const std::string& input);

bool HasNamePlaceholder(const std::string& pattern);

// Expands the pattern and creates the output's folder when it is missing;
// returns the name to save under.
std::string PrepareOutput(const std::string& pattern, const std::string& input);

} // namespace quillora
