// Feeds arbitrary bytes to the EPS reader: it must fail cleanly or decode
// the TIFF preview.
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto graphic = quillora::TEPSGraphicClassRef.Create();
        graphic->LoadFromStream({data, size});
    } catch (const quillora::Exception&) {
    }
    return 0;
}
