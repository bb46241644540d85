// What a writer puts into its file besides the pixels, on request.
#pragma once

#include "platform/Streams.h"

namespace quillora {

// Empty parts write nothing.
struct TWriteMetadata {
    ByteSpan IccProfile; // the profile the pixels are in
    ByteSpan Exif;       // TIFF-structured, already fitted to the picture
};

} // namespace quillora
