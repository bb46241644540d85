// The file dialogs' type lists: the program's "Desc|patterns|..." filter
// texts turned into Qt name filters, and back to the extension a type gives.
#pragma once

#include <string>
#include <vector>

namespace quillora {

// A "Desc|patterns|Desc|patterns" filter as Qt name filters
// "Desc (*.a *.b)"; the patterns match whatever the case of the extension.
std::vector<std::string> QtNameFilters(const std::string& filter);

// The extension of the first pattern of a filter made by QtNameFilters
// ("bmp" for "Windows Bitmap (*.bmp) (*.[bB][mM][pP])"); empty when that
// pattern does not name one extension.
std::string NameFilterSuffix(const std::string& qtFilter);

} // namespace quillora
