// The small rules of the window's commands, kept apart from Qt so that they
// can be tested on their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillora {

// The save dialog's filter text, also searched by Save.
extern const char* const SaveFilter;

// 1-based position of sub in text, both lower-cased (ASCII only); 0 when
// absent or when sub is empty.
int PosNoCase(const std::string& sub, const std::string& text);

// The path part of a name: up to and including its last '/', '\' or ':'.
std::string NamePath(const std::string& name);

// The file-name part of name without its extension.
std::string DefaultSaveName(const std::string& name);

// The typed size of the Width and Height commands: the integer it holds, or
// nothing when it is not a 32-bit integer.
std::optional<int32_t> ParseTypedSize(const std::string& text);

// A failure's text as the error report shows it: with a full stop appended
// when the last character's code is above the full stop's.
std::string ErrorReportText(const std::string& message);

// A "Desc|patterns|Desc|patterns" filter as Qt name filters
// "Desc (*.a *.b)"; the patterns match whatever the case of the extension.
std::vector<std::string> QtNameFilters(const std::string& filter);

// The extension of the first pattern of a filter made by QtNameFilters
// ("bmp" for "Windows Bitmap (*.bmp) (*.[bB][mM][pP])"); empty when that
// pattern does not name one extension.
std::string NameFilterSuffix(const std::string& qtFilter);

} // namespace quillora
