#include "files/colour/ColourProfile.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace quillora {

namespace {

void IgnoreColourError(cmsContext, cmsUInt32Number, const char*) {}

// Two 8-bit levels in 16-bit units: sRGB profiles of different makers
// differ from each other by about one.
constexpr int kSrgbTolerance = 2 * 257;

} // namespace

cmsContext QuietColourContext() {
    static const cmsContext context = [] {
        const cmsContext created = cmsCreateContext(nullptr, nullptr);
        cmsSetLogErrorHandlerTHR(created, IgnoreColourError);
        return created;
    }();
    return context;
}

TProfileHandle OpenProfile(ByteSpan bytes) {
    if (bytes.empty() || bytes.size() > UINT32_MAX) {
        return nullptr;
    }
    return TProfileHandle(cmsOpenProfileFromMemTHR(QuietColourContext(), bytes.data(),
                                                   static_cast<cmsUInt32Number>(bytes.size())));
}

bool IsRgbProfile(ByteSpan bytes) {
    const TProfileHandle profile = OpenProfile(bytes);
    return profile && cmsGetColorSpace(profile.get()) == cmsSigRgbData;
}

TProfileHandle OpenSrgbProfile() {
    return TProfileHandle(cmsCreate_sRGBProfileTHR(QuietColourContext()));
}

bool IsSrgbProfile(cmsHPROFILE profile) {
    if (profile == nullptr || cmsGetColorSpace(profile) != cmsSigRgbData) {
        return false;
    }
    const TProfileHandle srgb = OpenSrgbProfile();
    // What the picture's conversion would do, in 16 bits so that a difference
    // below an 8-bit level still shows.
    const TTransformHandle transform(cmsCreateTransformTHR(
        QuietColourContext(), profile, TYPE_RGB_16, srgb.get(), TYPE_RGB_16,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE));
    if (!transform) {
        return false;
    }
    // Every level of each channel alone and of greys (the tone curves), and a
    // grid over the cube (the primaries and any table).
    std::vector<uint16_t> samples;
    for (int v = 0; v < 256; ++v) {
        const auto level = static_cast<uint16_t>(v * 257);
        for (const std::array<uint16_t, 3>& rgb : {std::array<uint16_t, 3>{level, 0, 0},
                                                   {0, level, 0},
                                                   {0, 0, level},
                                                   {level, level, level}}) {
            samples.insert(samples.end(), rgb.begin(), rgb.end());
        }
    }
    constexpr int kGrid = 9;
    for (int r = 0; r < kGrid; ++r) {
        for (int g = 0; g < kGrid; ++g) {
            for (int b = 0; b < kGrid; ++b) {
                for (const int c : {r, g, b}) {
                    samples.push_back(static_cast<uint16_t>(c * 65535 / (kGrid - 1)));
                }
            }
        }
    }
    std::vector<uint16_t> converted(samples.size());
    cmsDoTransform(transform.get(), samples.data(), converted.data(),
                   static_cast<cmsUInt32Number>(samples.size() / 3));
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int{samples[i]} - int{converted[i]}) > kSrgbTolerance) {
            return false;
        }
    }
    return true;
}

} // namespace quillora
