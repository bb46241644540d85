// The checks made on a codestream's image and tile size marker before the
// library sees it, so that a small hostile file cannot make it allocate
// gigabytes.
#pragma once

#include "platform/Streams.h"

#include <cstdint>

namespace quillora {

struct TCodestreamSize {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t Components = 0;
    uint64_t Tiles = 0;
    uint64_t Samples = 0; // over all components, subsampling applied
};

// Reads SOC and SIZ; a codestream that does not start with them, or whose
// SIZ is malformed, raises EJpeg2000Error "JPEG 2000 image decoding failed".
TCodestreamSize ReadCodestreamSize(ByteSpan codestream);

// Refuses a declared size that the data cannot hold (EJpeg2000Error) or that
// does not fit into memory (EOutOfMemory).
void CheckCodestreamSize(ByteSpan codestream);

} // namespace quillora
