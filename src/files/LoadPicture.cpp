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
    // Only an RGB profile describes the working bitmap's pixels in a way a
    // writer can carry; any other (a grey one) is applied as without the option.
    if (!options.KeepProfile || !IsRgbProfile(profile)) {
        ConvertToSrgb(*loaded.Picture, profile);
        profile.clear();
    }
    return loaded;
}

std::unique_ptr<TBitmap> LoadBitmapFromFile(const std::string& fileName) {
    return LoadPicture(fileName).Picture;
}

} // namespace quillora
