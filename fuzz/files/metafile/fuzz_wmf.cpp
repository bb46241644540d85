// Feeds arbitrary bytes to the WMF player (the metafile reader's Windows half): it
// must fail cleanly or play them, within bounded time and memory.
#include "files/metafile/WmfPlayer.h"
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
        quillora::PlayWmf({data, size}, picture);
    } catch (const quillora::Exception&) {
    }
    return 0;
}
