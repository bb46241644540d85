// The first bytes by which a picture file shows its format whatever its name
// says, for opening a file whose extension is wrong.
#pragma once

#include "platform/Picture.h"
#include "platform/Streams.h"

#include <cstddef>

namespace quillora {

// Enough of a file's start for every known signature.
constexpr size_t kSignatureBytes = 64;

// The registered format whose signature head starts with, or null when no
// signature matches or its format has no reader registered.
const TFileFormat* FindFormatBySignature(ByteSpan head, const TFileFormatsList& registry);

} // namespace quillora
