// Feeds arbitrary bytes to the colour path as an embedded profile: for RGB
// pictures and for CMYK samples. Whatever the bytes, the result is a
// transform that converts or none; never a crash, a hang or a huge
// allocation.
#include "files/colour/ColourProfile.h"
#include "files/colour/SrgbConversion.h"
#include "files/colour/SrgbTransforms.h"
#include "platform/Bitmap.h"

#include <array>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillora;
    const ByteSpan profile(data, size);
    (void)IsRgbProfile(profile);

    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(9, 3);
    for (int32_t y = 0; y < picture.Height(); ++y) {
        uint8_t* row = picture.ScanLine(y);
        for (size_t i = 0; i < picture.RowSize(); ++i) {
            row[i] = static_cast<uint8_t>(i * 29 + static_cast<size_t>(y) * 101);
        }
    }
    ConvertToSrgb(picture, profile);

    for (const TColourInput input : {TColourInput::Cmyk, TColourInput::CmykInverted}) {
        if (const auto transform = SrgbTransformFor(profile, input)) {
            std::array<uint8_t, 4 * 4> cmyk = {0, 0, 0, 0, 255, 255, 255, 255, 10, 200, 30, 90};
            std::array<uint8_t, 3 * 4> bgr{};
            transform->Convert(cmyk.data(), bgr.data(), 4);
        }
    }
    return 0;
}
