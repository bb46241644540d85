// The names Save as works with: the name and folder the dialog starts from,
// and the extension a bare name takes.
#pragma once

#include <string>

namespace quillora {

struct TSaveFormat;

// The save format of a file's own type: the one its whole extension chooses,
// else the one whose extension the same reader opens (".jpe" is a JPEG);
// null for a type that is not saved (".tif", no extension).
const TSaveFormat* SaveFormatForFile(const std::string& name);

// The path part of a name: up to and including its last '/', '\' or ':'.
std::string NamePath(const std::string& name);

// The file-name part of name without its extension.
std::string DefaultSaveName(const std::string& name);

// The name Save as writes: a name without an extension takes the given one
// (the first pattern of the type the dialog showed); any other name, or an
// empty extension, leaves it as typed.
std::string NameWithExtension(const std::string& name, const std::string& extension);

} // namespace quillora
