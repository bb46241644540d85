/*
 * Helpers shared by the image readers: uniform error texts, a pixel bound derived from the data
 * size, size-checked creation of the 24-bit picture, a grey palette, and decoding of signed-count
 * run-length packets in the PackBits and RLA styles.
 */
#include "files/DecodeHelpers.h"

#include "platform/Errors.h"
#include "platform/SizeCheck.h"

#include <algorithm>

namespace quillora {

void RaiseInvalidFormat(const std::string& format) {
    throw EInvalidGraphic("Cannot load image. Invalid or unexpected " + format + " image format.");
}

void RaiseBadImage(const std::string& reason) {
    throw EInvalidGraphic("Cannot load image. " + reason);
}

// For example, width 100, 300 bytes per row and 30000 available bytes give 100 rows, so 10000
// pixels; a width of zero or less, or a zero row size, gives 0.
uint64_t MaxPixelsForRows(int64_t width, uint64_t bytesPerRow, uint64_t availableBytes) {
    if (width <= 0 || bytesPerRow == 0) {
        return 0;
    }
    const uint64_t rows = availableBytes / bytesPerRow;
    const auto columns = static_cast<uint64_t>(width);
    // Saturate rather than wrap: the caller only compares against it.
    return rows > UINT64_MAX / columns ? UINT64_MAX : rows * columns;
}

// The size check runs before SetSize, so a rejected size raises before any pixel memory is set up.
void StartPicture(TBitmap& picture, int64_t width, int64_t height, uint64_t maxPixels,
                  const std::string& format) {
    CheckPictureSize(width, height, maxPixels, format);
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
}

TColorMap GreyRamp() {
    TColorMap map;
    for (size_t i = 0; i < map.size(); ++i) {
        const auto v = static_cast<uint8_t>(i);
        map[i] = {v, v, v};
    }
    return map;
}

void UnpackSignedRuns(ByteSpan packed, std::span<uint8_t> out, TRunSign runSign,
                      const std::string& overflowReason) {
    TByteReader in(packed);
    size_t filled = 0;
    while (filled < out.size()) {
        const auto n = static_cast<int8_t>(in.U8());
        // PackBits' -128 is a no-op: the byte is consumed and nothing is written.
        if (runSign == TRunSign::Negative && n == -128) {
            continue;
        }
        const bool run = runSign == TRunSign::Negative ? n < 0 : n >= 0;
        // For Negative, n = -3 repeats 4 bytes and n = 2 copies 3. For Positive, n = 2 repeats 3
        // bytes and n = -3 copies 3.
        const size_t count =
            n >= 0 ? static_cast<size_t>(n) + 1
                   : static_cast<size_t>(-n) + (runSign == TRunSign::Negative ? 1 : 0);
        // filled is below out.size() inside the loop, so the subtraction cannot wrap.
        if (count > out.size() - filled) {
            RaiseBadImage(overflowReason);
        }
        if (run) {
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(filled), count, in.U8());
        } else {
            in.ReadInto(out.subspan(filled, count));
        }
        filled += count;
    }
}

} // namespace quillora
