#include "files/colour/SrgbConversion.h"

#include "files/colour/SrgbTransforms.h"
#include "resample/Parallel.h"

#include <algorithm>
#include <vector>

namespace quillora {

namespace {

// Rows per thread below which starting threads costs more than it saves.
constexpr int32_t kRowsPerThread = 64;

bool IsGrey(const TBitmap& picture) {
    const auto width = static_cast<size_t>(picture.Width());
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* row = picture.ScanLine(y);
        for (size_t x = 0; x < width; ++x) {
            if (row[3 * x] != row[3 * x + 1] || row[3 * x] != row[3 * x + 2]) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool ConvertToSrgb(TBitmap& picture, ByteSpan profile) {
    if (picture.PixelFormat() != pf24bit || picture.Empty()) {
        return false;
    }
    const int32_t width = picture.Width();
    const int32_t height = picture.Height();
    std::shared_ptr<const TSrgbTransform> transform = SrgbTransformFor(profile, TColourInput::Bgr);
    if (!transform) {
        // A grey profile describes only a grey picture (the readers give
        // grey as equal blue, green and red); on colours it is ignored.
        transform = SrgbTransformFor(profile, TColourInput::GreyAsBgr);
        if (!transform || !IsGrey(picture)) {
            return false;
        }
    }
    // Taken here, on one thread: the first writable row gives the picture
    // storage of its own.
    std::vector<uint8_t*> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        rows[static_cast<size_t>(y)] = picture.ScanLine(y);
    }
    const int threads = std::clamp(height / kRowsPerThread, 1, ThreadBudget());
    ParallelFor(height, threads, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            uint8_t* row = rows[static_cast<size_t>(y)];
            transform->Convert(row, row, static_cast<uint32_t>(width));
        }
    });
    return true;
}

} // namespace quillora
