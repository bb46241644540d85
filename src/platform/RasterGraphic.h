// Common base of the file readers: a graphic that holds its decoded picture as
// a 24-bit bitmap already composed over white (transparent parts white,
// partly transparent parts blended), so drawing it is a plain copy.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Canvas.h"

namespace quillora {

class TRasterGraphic : public TGraphic {
  public:
    int32_t Width() const override { return FImage.Width(); }
    int32_t Height() const override { return FImage.Height(); }
    HPALETTE Palette() const override { return FImage.Palette(); }
    void Draw(TCanvas& canvas, const TRect& rect) const override {
        canvas.CopyRect(rect, FImage, TRect{0, 0, FImage.Width(), FImage.Height()});
    }

    const TBitmap& Image() const { return FImage; }

  protected:
    // Readers decode into this bitmap; it stays empty until a load succeeds.
    TBitmap& MutableImage() { return FImage; }

  private:
    TBitmap FImage;
};

} // namespace quillora
