// Small pieces the hand-written readers share: their common error text,
// starting the white 24-bit picture once the declared size has passed the
// size checks, and sample conversions.
#pragma once

#include "platform/AlphaCompose.h"
#include "platform/Bitmap.h"

#include "platform/Streams.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quillora {

struct TRgb {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    friend bool operator==(const TRgb&, const TRgb&) = default;
};
using TColorMap = std::array<TRgb, 256>;

// EInvalidGraphic "Cannot load image. Invalid or unexpected %s image format."
[[noreturn]] void RaiseInvalidFormat(const std::string& format);
// EInvalidGraphic "Cannot load image. %s" for a specific fault of a file.
[[noreturn]] void RaiseBadImage(const std::string& reason);

// The most pixels a picture of this width can have when each row takes
// bytesPerRow of the available bytes.
uint64_t MaxPixelsForRows(int64_t width, uint64_t bytesPerRow, uint64_t availableBytes);

// Checks the declared size against what the data can hold and against
// memory (CheckPictureSize), then makes picture a white 24-bit bitmap.
void StartPicture(TBitmap& picture, int64_t width, int64_t height, uint64_t maxPixels,
                  const std::string& format);

inline void PutRgb(uint8_t* row, int32_t x, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* pixel = row + static_cast<size_t>(x) * 3;
    pixel[0] = b;
    pixel[1] = g;
    pixel[2] = r;
}
inline void PutRgb(uint8_t* row, int32_t x, TRgb color) {
    PutRgb(row, x, color.R, color.G, color.B);
}

// round(v * 255 / 65535)
inline uint8_t Scale16To8(uint32_t v) {
    return static_cast<uint8_t>((v * 255 + 32767) / 65535);
}
// round(v * 255 / 63) for the 6-bit palettes of VGA-era formats.
inline uint8_t Scale6To8(uint8_t v) {
    return static_cast<uint8_t>((v * 255 + 31) / 63);
}
// Entry i is the grey (i, i, i).
TColorMap GreyRamp();

// Which sign of a signed count byte n announces a run of one repeated byte.
enum class TRunSign {
    // PackBits (Photoshop): n >= 0 copies n + 1 bytes, n < 0 repeats one byte
    // 1 - n times, -128 does nothing.
    Negative,
    // Wavefront RLA: n >= 0 repeats one byte n + 1 times, n < 0 copies -n bytes.
    Positive
};
// Decodes signed-count packets until out is full; a packet reaching past the
// end of out raises EInvalidGraphic with overflowReason, data ending early
// EReadError. Bytes after a full out are ignored.
void UnpackSignedRuns(ByteSpan packed, std::span<uint8_t> out, TRunSign runSign,
                      const std::string& overflowReason);

} // namespace quillora
