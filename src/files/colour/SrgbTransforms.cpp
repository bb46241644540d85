#include "files/colour/SrgbTransforms.h"

#include <list>
#include <mutex>
#include <string>
#include <utility>

namespace quillora {

namespace {

// A handful covers a session's cameras and editors; a batch of odd profiles
// does not grow the cache without end.
constexpr size_t kCachedTransforms = 8;

cmsColorSpaceSignature ColourModel(TColourInput input) {
    switch (input) {
    case TColourInput::Bgr:
        return cmsSigRgbData;
    case TColourInput::GreyAsBgr:
        return cmsSigGrayData;
    case TColourInput::Cmyk:
    case TColourInput::CmykInverted:
        break;
    }
    return cmsSigCmykData;
}

cmsUInt32Number InputFormat(TColourInput input) {
    switch (input) {
    case TColourInput::Bgr:
        return TYPE_BGR_8;
    case TColourInput::Cmyk:
        return TYPE_CMYK_8;
    case TColourInput::CmykInverted:
        return TYPE_CMYK_8_REV;
    case TColourInput::GreyAsBgr:
        // The first of three equal bytes is the level; the other two are
        // skipped as extra channels.
        return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(2);
    }
    return TYPE_BGR_8;
}

std::shared_ptr<const TSrgbTransform> MakeTransform(ByteSpan bytes, TColourInput input) {
    const TProfileHandle profile = OpenProfile(bytes);
    if (!profile || cmsGetColorSpace(profile.get()) != ColourModel(input)) {
        return nullptr;
    }
    const cmsProfileClassSignature kind = cmsGetDeviceClass(profile.get());
    if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass) {
        return nullptr;
    }
    if (input == TColourInput::Bgr && IsSrgbProfile(profile.get())) {
        return nullptr;
    }
    const TProfileHandle srgb = OpenSrgbProfile();
    // Relative colorimetric keeps every colour the picture shares with sRGB
    // exactly and clips the rest; black point compensation maps the
    // profile's black onto sRGB's, so shadows keep their detail.
    TTransformHandle transform(cmsCreateTransformTHR(
        QuietColourContext(), profile.get(), InputFormat(input), srgb.get(), TYPE_BGR_8,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE));
    if (!transform) {
        return nullptr;
    }
    return std::make_shared<const TSrgbTransform>(std::move(transform));
}

struct TCacheEntry {
    std::string Key;
    std::shared_ptr<const TSrgbTransform> Transform; // null: leave the pixels
};

} // namespace

void TSrgbTransform::Convert(const void* in, void* out, uint32_t pixels) const {
    cmsDoTransform(FTransform.get(), in, out, pixels);
}

std::shared_ptr<const TSrgbTransform> SrgbTransformFor(ByteSpan profile, TColourInput input) {
    if (profile.empty()) {
        return nullptr;
    }
    static std::mutex mutex;
    static std::list<TCacheEntry> cache; // most recently used first
    std::string key(1, static_cast<char>(input));
    key.append(profile.begin(), profile.end());
    const std::lock_guard lock(mutex);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->Key == key) {
            cache.splice(cache.begin(), cache, it);
            return cache.front().Transform;
        }
    }
    cache.push_front({std::move(key), MakeTransform(profile, input)});
    if (cache.size() > kCachedTransforms) {
        cache.pop_back();
    }
    return cache.front().Transform;
}

} // namespace quillora
