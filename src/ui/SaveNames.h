// The names Save as works with: the name and folder the dialog starts from,
// and the extension a bare name takes.
#pragma once

#include <string>

namespace quillora {

// The path part of a name: up to and including its last '/', '\' or ':'.
std::string NamePath(const std::string& name);

// The file-name part of name without its extension.
std::string DefaultSaveName(const std::string& name);

// The name Save as writes: a name without an extension takes the given one
// (the first pattern of the type the dialog showed); any other name, or an
// empty extension, leaves it as typed.
std::string NameWithExtension(const std::string& name, const std::string& extension);

} // namespace quillora
