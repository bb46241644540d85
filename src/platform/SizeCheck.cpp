#include "platform/SizeCheck.h"

#include "platform/Bitmap.h"
#include "platform/Errors.h"

namespace quillora {

void CheckPictureSize(int64_t width, int64_t height, uint64_t maxPixels,
                      const std::string& format) {
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
        throw EInvalidGraphic("Invalid " + format + " image size " + std::to_string(width) + "x" +
                              std::to_string(height));
    }
    const auto pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixels > maxPixels) {
        throw EInvalidGraphic("The " + format + " image declares " + std::to_string(width) + "x" +
                              std::to_string(height) + " pixels, more than its data can hold");
    }
    // Three 24-bit copies: the picture, the undo copy and a working copy.
    const uint64_t bytes =
        BytesPerRow(static_cast<int32_t>(width), pf24bit) * static_cast<uint64_t>(height);
    if (bytes > PictureMemoryBudget()) {
        throw EOutOfMemory("Not enough memory for a " + std::to_string(width) + "x" +
                           std::to_string(height) + " picture");
    }
}

} // namespace quillora
