// Making a photo's EXIF block fit to be saved with the picture made from it.
#pragma once

#include "platform/Streams.h"

#include <cstdint>
#include <vector>

namespace quillora {

struct TExifPatch {
    uint32_t Width = 0; // the saved picture's size
    uint32_t Height = 0;
    bool KeepGps = false;
};

// The TIFF-structured EXIF block, patched in place: the orientation set to 1
// (the pixels are upright already), the pixel dimensions set to the saved
// picture's, the GPS directory (unless KeepGps) and the embedded thumbnail
// removed, their bytes cleared and a cleared tail cut off. Every directory
// and value is checked against the block first: a damaged block gives an
// empty result, so that it is dropped rather than copied.
std::vector<uint8_t> PatchExif(ByteSpan exif, const TExifPatch& patch);

} // namespace quillora
