// Feeds arbitrary bytes to the BMP reader: it must fail cleanly or decode.
#include "platform/Bitmap.h"
#include "platform/Errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        quillora::TBitmap bitmap;
        bitmap.LoadFromStream({data, size});
    } catch (const quillora::Exception&) {
    }
    return 0;
}
