// Feeds arbitrary bytes to the WebP reader: it must fail cleanly or decode.
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"
#include "platform/SizeCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A few bytes can rightly describe a huge flat picture in this format;
    // decoding one proves nothing and would only slow the fuzzer down.
    static const uint64_t unused = quillora::SetMaxPixels(uint64_t{1} << 22);
    (void)unused;
    try {
        quillora::TWebPGraphicClassRef.Create()->LoadFromStream({data, size});
    } catch (const quillora::Exception&) {
    }
    return 0;
}
