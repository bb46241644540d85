// What the metafile reader and both players refuse with: the message for data
// that is not a metafile, and the largest picture a metafile may ask for.
#pragma once

#include <cstdint>

namespace quillora {

inline constexpr const char* SInvalidMetafile = "Metafile is not valid";

// Refuses a picture size the player cannot or should not allocate.
void CheckMetafileSize(int64_t width, int64_t height);

} // namespace quillora
