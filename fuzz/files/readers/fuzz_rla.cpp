// Feeds arbitrary bytes to the RLA/RPF reader: it must fail cleanly or decode.
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        quillora::TRLAGraphicClassRef.Create()->LoadFromStream({data, size});
    } catch (const quillora::Exception&) {
    }
    return 0;
}
