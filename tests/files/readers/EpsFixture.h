// DOS EPS files for tests: the binary header, a little PostScript and a
// preview.
#pragma once

#include "files/metafile/MetafileBuilder.h"

#include <string>
#include <vector>

namespace quillora::test::metafiles {

// With `asWmf`, the preview bytes are filed as a Windows-metafile preview
// and the TIFF section stays empty.
inline std::vector<uint8_t> WriteEps(const std::vector<uint8_t>& preview, bool asWmf = false) {
    const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 6 4\nshowpage\n";
    const uint32_t psOffset = 30;
    const auto previewOffset = static_cast<uint32_t>(psOffset + ps.size());
    const auto previewSize = static_cast<uint32_t>(preview.size());
    TBytes out;
    out.U8(0xC5).U8(0xD0).U8(0xD3).U8(0xC6);
    out.U32LE(psOffset).U32LE(static_cast<uint32_t>(ps.size()));
    out.U32LE(asWmf ? previewOffset : 0).U32LE(asWmf ? previewSize : 0);
    out.U32LE(asWmf ? 0 : previewOffset).U32LE(asWmf ? 0 : previewSize);
    out.U16LE(0xFFFF);
    for (char c : ps) {
        out.U8(static_cast<uint8_t>(c));
    }
    out.Bytes(preview);
    return out.Data();
}

} // namespace quillora::test::metafiles
