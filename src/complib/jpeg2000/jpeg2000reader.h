// Turning a decoded JPEG 2000 image into a 24-bit picture: where each
// component goes inside a pixel, sample scaling, subsampled components, the
// sYCC conversion and opacity.
#pragma once

#include "complib/jpeg2000/jpeg2000boxes.h"
#include "platform/Bitmap.h"

#include <openjpeg.h>

#include <span>
#include <vector>

namespace quillora {

// Nowhere: the component is not read.
inline constexpr int kNoPosition = -1;

struct TComponentLayout {
    // The byte of a pixel (0 blue, 1 green, 2 red, 3 the fourth byte) that
    // each component fills, or kNoPosition.
    std::vector<int> Positions;
    // The fourth byte holds a component declared as opacity.
    bool HasOpacity = false;
};

// Images of 3 and 4 components place every component by its channel meaning;
// four components without any meaning are red, green, blue and opacity. Any
// other count reads the first component alone, into byte 0.
TComponentLayout Jpeg2000ComponentLayout(uint32_t components, uint32_t colourSpace,
                                         std::span<const TJp2ChannelDefinition> channels);

// One sample as a byte: a signed sample is shifted to unsigned first; 8 bits
// keep their low byte, other precisions are scaled to 0..255.
uint8_t Jpeg2000SampleToByte(int32_t sample, uint32_t precision, bool isSigned);

// Decodes a JP2 file or a raw codestream (told apart by their signatures)
// into a new 24-bit picture.
void ReadJpeg2000(ByteSpan data, TBitmap& picture, std::vector<uint8_t>* profile = nullptr);

} // namespace quillora
