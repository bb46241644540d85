// The -o pattern: one output name for each input.
#pragma once

#include <stdexcept>
#include <string>

namespace quillora {

// {name}: the input's file name without its extension; {ext}: the extension
// without the dot; {dir}: the input's folder ("." when it names none). Other
// text, braces included, is kept as written. A {name} or {ext} that would be
// "." or ".." or hold a "/" (and so lead out of the folder the pattern
// names) raises TOutputNameError.
std::string ExpandOutputPattern(const std::string& pattern, const std::string& input);

class TOutputNameError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Two names of one file compare equal: the absolute path with "." and ".."
// taken out and the links of its existing folders followed.
std::string ResolvedPath(const std::string& fileName);

// A name as it can stand on a line of output: as it is, unless it holds a
// control character (a newline would split the line); then quoted for the
// shell as ls does: 'a'$'\n''b'.
std::string QuotedName(const std::string& name);

// A message on one line: control characters written as escapes (\n, \033).
std::string LineText(const std::string& text);

bool HasNamePlaceholder(const std::string& pattern);

// Expands the pattern and creates the output's folder when it is missing;
// returns the name to save under.
std::string PrepareOutput(const std::string& pattern, const std::string& input);

} // namespace quillora
