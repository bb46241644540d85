// TJpeg2000Bitmap: the program's JPEG 2000 picture class, a bitmap that loads
// JP2 files and raw codestreams and saves JP2 files through OpenJPEG.
#pragma once

#include "complib/jpeg2000/jpeg2000error.h"
#include "platform/Bitmap.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quillora {

extern const TGraphicClass TJpeg2000BitmapClassRef;

class TJpeg2000Bitmap : public TBitmap {
  public:
    static std::unique_ptr<TGraphic> CreateInstance();
    const TGraphicClass& ClassType() const override { return TJpeg2000BitmapClassRef; }

    // Lossless keeps every coding pass; otherwise Quality sets the rate.
    bool Lossless() const { return FLossless; }
    void SetLossless(bool value) { FLossless = value; }
    uint8_t Quality() const { return FQuality; }
    void SetQuality(uint8_t value) { FQuality = value; }

    // Decodes a JP2 file or a raw codestream into a 24-bit picture, never
    // transparent. Raises EJpeg2000Error; the bitmap is unchanged then.
    void LoadFromStream(ByteSpan data) override;
    // Appends the whole JP2 file to the stream in one write. (Hides the
    // bitmap's BMP writer: this class always writes JPEG 2000.)
    void SaveToStream(TStream& stream) const;
    // Creates the file exclusively; a failed save leaves no file behind.
    void SaveToFile(const std::string& fileName) const;

  private:
    bool FLossless = false;
    uint8_t FQuality = 80;
};

} // namespace quillora
