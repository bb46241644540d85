// Feeds arbitrary bytes to the EMF player (the metafile reader's enhanced half): it
// must fail cleanly or play them, within bounded time and memory.
#include "files/metafile/EmfPlayer.h"
#include "platform/Errors.h"

#include <cstddef>
#include <cstdint>

// fontconfig keeps a few hundred bytes for every font family name it is
// asked for, beyond the reach of the leak checker.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        quillora::TBitmap picture;
        quillora::PlayEmf({data, size}, picture);
    } catch (const quillora::Exception&) {
    }
    return 0;
}
