/*
 * Registers the JPEG 2000 bitmap class and routes its loading and saving through the JP2 reader
 * and writer.
 */
#include "complib/jpeg2000/jpeg2000bitmap.h"

#include "complib/jpeg2000/jpeg2000reader.h"
#include "complib/jpeg2000/jpeg2000writer.h"

namespace quillora {

const TGraphicClass TJpeg2000BitmapClassRef{"TJpeg2000Bitmap", &TBitmapClassRef,
                                            &TJpeg2000Bitmap::CreateInstance};

std::unique_ptr<TGraphic> TJpeg2000Bitmap::CreateInstance() {
    return std::make_unique<TJpeg2000Bitmap>();
}

// Decoding into a local bitmap means Assign and the profile update run only after ReadJpeg2000 has
// returned.
void TJpeg2000Bitmap::LoadFromStream(ByteSpan data) {
    TBitmap picture;
    std::vector<uint8_t> profile;
    ReadJpeg2000(data, picture, &profile);
    Assign(&picture);
    SetIccProfile(profile);
}

void TJpeg2000Bitmap::SaveToStream(TStream& stream) const {
    const std::vector<uint8_t> file = EncodeJpeg2000File(*this, FQuality, FLossless);
    stream.Write(file.data(), file.size());
}

void TJpeg2000Bitmap::SaveToFile(const std::string& fileName) const {
    TNewFileStream stream(fileName);
    // Commit runs only after the whole file has been written.
    SaveToStream(stream);
    stream.Commit();
}

} // namespace quillora
