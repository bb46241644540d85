#include "complib/jpeg2000/jpeg2000writer.h"

#include "complib/jpeg2000/jpeg2000boxes.h"
#include "complib/jpeg2000/jpeg2000codec.h"
#include "complib/jpeg2000/jpeg2000error.h"
#include "platform/ThreadBudget.h"

#include <algorithm>
#include <array>
#include <string>

namespace quillora {

namespace {

// Byte of a pixel for components 0 to 3: red, green, blue, the fourth byte.
constexpr std::array<int, 4> kComponentByte = {2, 1, 0, 3};

constexpr int kResolutions = 6;

// The library keeps 32-bit samples of the picture plus a tile copy while
// it codes.
constexpr uint64_t kEncoderBytesPerSample = 8;

// A tile needs 2^(resolutions - 1) pixels on each side, or the library
// refuses it; smaller pictures get fewer decomposition levels.
int ResolutionsFor(uint32_t width, uint32_t height) {
    const uint32_t side = std::min(width, height);
    int resolutions = 1;
    while (resolutions < kResolutions && (side >> resolutions) != 0) {
        ++resolutions;
    }
    return resolutions;
}

TOpjImage CreateImage(const TBitmap& picture, uint32_t components) {
    const auto width = static_cast<uint32_t>(picture.Width());
    const auto height = static_cast<uint32_t>(picture.Height());
    std::array<opj_image_cmptparm_t, 4> parameters{};
    for (uint32_t c = 0; c < components; ++c) {
        parameters[c].dx = 1;
        parameters[c].dy = 1;
        parameters[c].w = width;
        parameters[c].h = height;
        parameters[c].prec = 8;
        parameters[c].sgnd = 0;
    }
    TOpjImage image(opj_image_create(components, parameters.data(), OPJ_CLRSPC_SRGB));
    if (!image) {
        throw EJpeg2000Error(SJpeg2000ImageStruct);
    }
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = width;
    image->y1 = height;
    return image;
}

void FillSamples(const TBitmap& picture, uint32_t components, opj_image_t& image) {
    const auto width = static_cast<size_t>(picture.Width());
    const size_t bytesPerPixel = picture.PixelFormat() == pf32bit ? 4 : 3;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* row = picture.ScanLine(y);
        for (uint32_t c = 0; c < components; ++c) {
            OPJ_INT32* samples = image.comps[c].data + static_cast<size_t>(y) * width;
            const uint8_t* pixel = row + kComponentByte[c];
            for (size_t x = 0; x < width; ++x, pixel += bytesPerPixel) {
                samples[x] = *pixel;
            }
        }
    }
}

} // namespace

float Jpeg2000Rate(uint8_t quality, bool lossless, uint64_t samples, uint32_t components) {
    if (lossless) {
        return 0.0f;
    }
    // Above 100 the square would shrink again and reach zero at 115.
    const int q = std::min<int>(quality, 100);
    const int distance = 115 - q;
    const float factor = static_cast<float>(100.0L / (distance * distance));
    const auto n = static_cast<long double>(samples);
    const float target = static_cast<float>(n * factor + 550 + 142 * (components - 1.0L));
    return static_cast<float>(1.0L / (target / n));
}

std::vector<uint8_t> EncodeJpeg2000File(const TBitmap& picture, uint8_t quality, bool lossless,
                                        int threads) {
    if (picture.Empty()) {
        throw EJpeg2000Error(SJpeg2000Encoding);
    }
    // Other pixel formats go through a 24-bit copy; the picture is not changed.
    TBitmap copy;
    const TBitmap* source = &picture;
    if (picture.PixelFormat() != pf24bit && picture.PixelFormat() != pf32bit) {
        copy.Assign(&picture);
        copy.SetPixelFormat(pf24bit);
        source = &copy;
    }
    const uint32_t components = source->PixelFormat() == pf32bit ? 4 : 3;
    const auto width = static_cast<uint32_t>(source->Width());
    const auto height = static_cast<uint32_t>(source->Height());
    const uint64_t samples = uint64_t{width} * height * components;
    if (samples * kEncoderBytesPerSample > 2 * PictureMemoryBudget()) {
        throw EOutOfMemory("Not enough memory to encode a " + std::to_string(width) + "x" +
                           std::to_string(height) + " JPEG 2000 image");
    }

    TOpjImage image = CreateImage(*source, components);
    FillSamples(*source, components, *image);

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.cp_disto_alloc = 1;
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = Jpeg2000Rate(quality, lossless, samples, components);
    parameters.numresolution = ResolutionsFor(width, height);
    // Already the defaults, but the file depends on them: the reversible 5/3
    // wavelet and no colour transform between the components.
    parameters.irreversible = 0;
    parameters.tcp_mct = 0;

    const std::vector<uint8_t> codestream =
        EncodeJpeg2000Codestream(*image, parameters, threads > 0 ? threads : ThreadBudget());
    return WrapJp2File(codestream, width, height, static_cast<uint16_t>(components),
                       picture.Embedded().IccProfile);
}

} // namespace quillora
