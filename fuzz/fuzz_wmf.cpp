// Feeds arbitrary bytes to the metafile reader (seeded with WMF files): it
// must fail cleanly or play them, within bounded time and memory.
#include "files/MetafileReader.h"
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
        quillora::TMetafile metafile;
        metafile.LoadFromStream({data, size});
    } catch (const quillora::Exception&) {
    }
    return 0;
}
