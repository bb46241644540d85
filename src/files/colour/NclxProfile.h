// Colour descriptions given as code points (primaries and transfer
// characteristics, as numbered in ITU-T H.273), the way HEIF and AVIF files
// often describe their pixels instead of embedding a profile.
#pragma once

#include <cstdint>
#include <vector>

namespace quillora {

// An ICC profile with the described primaries, white point and tone curve,
// for the ordinary colour path to convert from. Empty when the pixels stay
// as they are: sRGB (BT.709 or unspecified primaries with the sRGB, BT.709
// or an unspecified curve), or a description this program cannot reproduce
// (HDR curves such as PQ and HLG, XYZ primaries, unknown codes).
std::vector<uint8_t> IccProfileFromNclx(uint16_t primaries, uint16_t transfer);

} // namespace quillora
