// Feeds arbitrary bytes to the EXIF orientation parser, as TIFF-structured
// data (a PNG eXIf chunk) and as a JPEG APP1 segment: it must stay inside the
// data and answer one of the eight orientations.
#include "files/readers/ExifOrientation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
    return 0;
}
