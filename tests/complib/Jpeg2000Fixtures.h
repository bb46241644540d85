// JPEG 2000 test pictures made with OpenJPEG directly: codestreams of any
// component layout and JP2 files with chosen colour and channel boxes.
#pragma once

#include "platform/Streams.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillora::test {

struct TComponentLayout {
    uint32_t Dx = 1;
    uint32_t Dy = 1;
    uint32_t Precision = 8;
    bool Signed = false;
};

struct TFixtureImage {
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<TComponentLayout> Components;
    // Sample (x, y) of component c, in the component's own grid.
    std::function<int32_t(uint32_t c, uint32_t x, uint32_t y)> Sample;
};

// n unsigned 8-bit components of width x height with distinct samples.
TFixtureImage PlainImage(uint32_t width, uint32_t height, uint32_t components);
// A sample value of PlainImage.
int32_t PlainSample(uint32_t c, uint32_t x, uint32_t y);

// A lossless raw codestream, or with jp2 a JP2 file from OpenJPEG's own
// writer declaring sRGB (and the fourth of four components as opacity).
std::vector<uint8_t> EncodeFixture(const TFixtureImage& image, bool jp2 = false);

// (channel, type, association) of a 'cdef' entry.
using TCdefEntry = std::array<uint16_t, 3>;

// A JP2 file around the codestream: signature, ftyp, jp2h with ihdr, an
// enumerated 'colr' when colourSpace is given and 'cdef' when entries are,
// then jp2c.
std::vector<uint8_t> MakeJp2(ByteSpan codestream, std::optional<uint32_t> colourSpace,
                             const std::vector<TCdefEntry>& channels);

// Decodes a file with OpenJPEG's own reader of the given codec, as its
// command-line decoder does; empty components on failure.
struct TLibraryDecode {
    bool Ok = false;
    int ColourSpace = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<std::vector<int32_t>> Components;
    std::vector<uint32_t> Alpha; // per component
};
TLibraryDecode DecodeWithLibrary(const std::string& path, bool jp2);

} // namespace quillora::test
