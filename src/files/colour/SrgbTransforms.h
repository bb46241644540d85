// Transforms into sRGB made from embedded profiles, kept by profile: a batch
// of photos from one camera builds its transform once.
#pragma once

#include "files/colour/ColourProfile.h"

#include <memory>

namespace quillora {

// How the pixels handed to a transform are laid out.
enum class TColourInput : uint8_t {
    Bgr,          // the working bitmap's blue, green, red
    Cmyk,         // cyan, magenta, yellow, black; 255 is full ink
    CmykInverted, // the same with 0 as full ink (Adobe's JPEG and PSD files)
    GreyAsBgr,    // grey levels stored as the working bitmap's equal blue, green, red
};

// A ready transform from one profile to the working bitmap's 8-bit sRGB
// (blue, green, red), relative colorimetric with black point compensation.
// It may be used by several threads at once.
class TSrgbTransform {
  public:
    explicit TSrgbTransform(TTransformHandle transform) : FTransform(std::move(transform)) {}
    // in and out may be the same row when input is Bgr.
    void Convert(const void* in, void* out, uint32_t pixels) const;

  private:
    TTransformHandle FTransform;
};

// The transform for pixels laid out as input and described by profile, or
// null when they must stay as they are: an sRGB profile, a profile of
// another colour model, or one that is damaged, truncated or unsupported.
std::shared_ptr<const TSrgbTransform> SrgbTransformFor(ByteSpan profile, TColourInput input);

} // namespace quillora
