/*
 * Fills a TColorMap so each of its 256 indices maps to a neutral grey of that same level.
 */
#include "files/readers/SampleConversion.h"

namespace quillora {

TColorMap GreyRamp() {
    TColorMap map;
    for (size_t i = 0; i < map.size(); ++i) {
        const auto v = static_cast<uint8_t>(i);
        map[i] = {v, v, v};
    }
    return map;
}

} // namespace quillora
