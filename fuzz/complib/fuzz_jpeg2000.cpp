// Feeds arbitrary bytes to the JPEG 2000 reader: it must either deliver a
// picture or raise one of the program's errors, never crash or hang.
#include "complib/jpeg2000/jpeg2000bitmap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillora::TJpeg2000Bitmap picture;
    try {
        picture.LoadFromStream({data, size});
    } catch (const quillora::Exception&) {
    }
    return 0;
}
