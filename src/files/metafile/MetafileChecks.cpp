#include "files/metafile/MetafileChecks.h"

#include "platform/Errors.h"
#include "platform/SizeCheck.h"

#include <string>

namespace quillora {

namespace {

// A metafile can describe any size; these keep its picture within what the
// drawing surface supports and what memory comfortably holds (a megapixel
// poster still opens).
constexpr int64_t kMaxMetafileSide = 32767;
constexpr uint64_t kMaxMetafilePixels = uint64_t{1} << 26;

} // namespace

void CheckMetafileSize(int64_t width, int64_t height) {
    CheckPictureSize(width, height, kMaxMetafilePixels, "metafile");
    if (width > kMaxMetafileSide || height > kMaxMetafileSide) {
        throw EInvalidGraphic("The metafile image size " + std::to_string(width) + "x" +
                              std::to_string(height) + " is too large");
    }
}

} // namespace quillora
