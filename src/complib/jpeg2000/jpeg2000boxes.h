// The JP2 file format's boxes: telling a JP2 file from a raw codestream,
// reading the colour (colr) and channel definition boxes, and wrapping a
// codestream in the boxes the program writes.
#pragma once

#include "platform/Streams.h"

#include <cstdint>
#include <vector>

namespace quillora {

enum class TJpeg2000Format { Unknown, Jp2, Codestream };

// By the first eight bytes: the JP2 signature box, or SOC followed by SIZ.
TJpeg2000Format DetectJpeg2000Format(ByteSpan data);

// Enumerated colour spaces of the 'colr' box that give channels a meaning.
inline constexpr uint32_t kJp2ColourSpaceSRGB = 16;
inline constexpr uint32_t kJp2ColourSpaceGrey = 17;
inline constexpr uint32_t kJp2ColourSpaceSYCC = 18;

struct TJp2ChannelDefinition {
    uint16_t Channel = 0;
    uint16_t Type = 0;
    uint16_t Association = 0;
    friend bool operator==(const TJp2ChannelDefinition&, const TJp2ChannelDefinition&) = default;
};

struct TJp2File {
    ByteSpan Codestream;
    // The first 'colr' box's enumerated colour space; 0 when there is none
    // or it names an ICC profile.
    uint32_t ColourSpace = 0;
    // The first 'colr' box's ICC profile; empty when it names a colour space.
    ByteSpan IccProfile;
    std::vector<TJp2ChannelDefinition> Channels; // empty without a 'cdef' box
};

// Walks the top-level boxes and the header superbox. Malformed boxes or a
// missing codestream box raise EJpeg2000Error "JPEG 2000 image decoding
// failed", as the library would.
TJp2File ReadJp2File(ByteSpan data);

// The whole JP2 file the program writes: signature, 'ftyp', 'jp2h' with
// 'ihdr', 'colr' (sRGB, or the ICC profile when one is given) and 'cdef',
// then 'jp2c' holding the codestream. Three components are red, green, blue;
// a fourth is whole-image opacity.
std::vector<uint8_t> WrapJp2File(ByteSpan codestream, uint32_t width, uint32_t height,
                                 uint16_t components, ByteSpan iccProfile = {});

} // namespace quillora
