#include "files/LoadPicture.h"

#include "complib/bitmapStuff.h"
#include "files/colour/ColourProfile.h"
#include "files/colour/SrgbConversion.h"
#include "platform/Picture.h"

namespace quillora {

TLoadedPicture LoadPicture(const std::string& fileName, const TLoadOptions& options) {
    TLoadedPicture loaded;
    {
        TPicture picture;
        picture.LoadFromFile(fileName);
        loaded.Picture = GraphicToBitmap(picture.Graphic(), true);
        loaded.Embedded = picture.Graphic()->Embedded();
        // The reader goes first: the picture then owns its pixels and
        // converting them needs no copy.
    }
    std::vector<uint8_t>& profile = loaded.Embedded.IccProfile;
    if (options.KeepProfile) {
        // Only a profile that describes the pixels is worth carrying along.
        if (!IsRgbProfile(profile)) {
            profile.clear();
        }
    } else {
        ConvertToSrgb(*loaded.Picture, profile);
        profile.clear();
    }
    return loaded;
}

std::unique_ptr<TBitmap> LoadBitmapFromFile(const std::string& fileName) {
    return LoadPicture(fileName).Picture;
}

} // namespace quillora
