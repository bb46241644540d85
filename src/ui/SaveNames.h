// The names Save and Save as work with: the save dialog's filter text, the
// search Save makes in it, and the name and folder the dialog starts from.
#pragma once

#include <string>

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

// The name Save as writes: a name without an extension takes the given one
// (the first pattern of the type the dialog showed); any other name, or an
// empty extension, leaves it as typed.
std::string NameWithExtension(const std::string& name, const std::string& extension);

} // namespace quillora
