// Opening a picture file: the registry's reader decodes it, the result
// becomes a working bitmap, and colours described by an embedded profile
// are brought into sRGB.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Graphic.h"

#include <memory>
#include <string>

namespace quillora {

struct TLoadOptions {
    // Leaves the pixels in an embedded RGB profile's colours; the result
    // keeps the profile then, for a writer that can carry it.
    bool KeepProfile = false;
};

struct TLoadedPicture {
    std::unique_ptr<TBitmap> Picture;
    // The file's EXIF block, and its profile when the pixels are still in it
    // (only with KeepProfile; a profile already applied or ignored is gone).
    TEmbeddedData Embedded;
};

// Fails as the registry and the reader fail; nothing is kept then.
TLoadedPicture LoadPicture(const std::string& fileName, const TLoadOptions& options = {});

// The working bitmap alone, in sRGB.
std::unique_ptr<TBitmap> LoadBitmapFromFile(const std::string& fileName);

} // namespace quillora
