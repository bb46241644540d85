// The two checks every reader makes before it allocates a picture: the
// declared size must be something the file's data can hold, and the picture
// (with an undo copy and a working copy) must fit into memory.
#pragma once

#include <cstdint>
#include <string>

namespace quillora {

// width x height must be positive; maxPixels is the most pixels the data can
// describe (for uncompressed data the bytes present, for compressed data the
// format's largest expansion). Raises EInvalidGraphic naming the format when
// the size is impossible, EOutOfMemory when it is plausible but too large.
void CheckPictureSize(int64_t width, int64_t height, uint64_t maxPixels, const std::string& format);

} // namespace quillora
