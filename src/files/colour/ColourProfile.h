// Little CMS handles for embedded ICC profiles: opening a profile's bytes
// quietly, and telling sRGB apart from the profiles that need converting.
#pragma once

#include "platform/Streams.h"

#include <lcms2.h>

#include <memory>

namespace quillora {

struct TProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TTransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TProfileHandle = std::unique_ptr<void, TProfileCloser>;
using TTransformHandle = std::unique_ptr<void, TTransformDeleter>;

// The process's Little CMS context: its errors are never printed (a damaged
// profile is an ordinary input, not an event worth a message).
cmsContext QuietColourContext();

// The profile held in bytes, or null when Little CMS cannot read it.
TProfileHandle OpenProfile(ByteSpan bytes);

// True when Little CMS reads the bytes as a profile of RGB colours.
bool IsRgbProfile(ByteSpan bytes);

// Little CMS's own sRGB profile.
TProfileHandle OpenSrgbProfile();

// True when converting from the RGB profile to sRGB would change no colour
// by more than two levels: its primaries, white and tone curves are
// sRGB's, however they are written (version 2 or 4, parametric or tabulated
// curves, tables). Such pictures keep their pixels exactly.
bool IsSrgbProfile(cmsHPROFILE profile);

} // namespace quillora
