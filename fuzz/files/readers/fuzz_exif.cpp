// Feeds arbitrary bytes to the EXIF orientation parser, as TIFF-structured
// data (a PNG eXIf chunk) and as a JPEG APP1 segment: it must stay inside the
// data and answer one of the eight orientations. The same bytes go through
// the patch a save applies, which must stay inside them too.
#include "files/readers/ExifOrientation.h"
#include "files/readers/ExifPatch.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void CheckOrientation(quillora::TOrientation orientation) {
    const auto value = static_cast<unsigned>(orientation);
    if (value < 1 || value > 8) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const quillora::ByteSpan bytes(data, size);
    CheckOrientation(quillora::TiffDataOrientation(bytes));
    CheckOrientation(quillora::ExifSegmentOrientation(bytes));
    for (const bool keepGps : {false, true}) {
        const std::vector<uint8_t> patched = quillora::PatchExif(bytes, {640, 480, keepGps});
        if (patched.size() > size) {
            std::abort(); // patching never adds bytes
        }
    }
    return 0;
}
