// Kodak Photo CD reader: the uncompressed 768 x 512 base image, PhotoYCC
// converted to RGB and turned upright when the image pack says the picture
// was taken in portrait orientation. The larger resolutions need Huffman
// decoding and are not read.
#include "files/readers/GraphicClasses.h"
#include "files/readers/PictureStart.h"
#include "files/readers/SampleConversion.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quillora {

namespace {

const char* const kFormat = "Photo CD";
constexpr size_t kSector = 0x800;
constexpr size_t kOrientation = 0x0E02;
constexpr size_t kBaseImage = 96 * kSector;
constexpr int32_t kWidth = 768;
constexpr int32_t kHeight = 512;
// Two rows of luma, then one row each of the two chroma planes at half width.
constexpr size_t kRowPairBytes = kWidth * 2 + kWidth;

class TPCDGraphic final : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TPCDGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override;
};

uint8_t Clamp(double v) {
    return static_cast<uint8_t>(std::lrint(std::clamp(v, 0.0, 255.0)));
}

// Kodak's PhotoYCC encoding: luma scaled by 1.3584, chroma offset by 156 and
// 137 and scaled by 2.2179 and 1.8215.
TRgb YccToRgb(uint8_t luma, uint8_t chroma1, uint8_t chroma2) {
    const double l = 1.3584 * luma;
    const double c1 = 2.2179 * (chroma1 - 156);
    const double c2 = 1.8215 * (chroma2 - 137);
    return {Clamp(l + c2), Clamp(l - 0.194 * c1 - 0.509 * c2), Clamp(l + c1)};
}

void TPCDGraphic::LoadFromStream(ByteSpan data) {
    TByteReader in(data);
    if (data.size() >= 7 && std::memcmp(data.data(), "PCD_OPA", 7) == 0) {
        RaiseBadImage("Photo CD overview packs are not supported.");
    }
    in.Seek(kSector);
    const ByteSpan signature = in.Read(7);
    if (std::memcmp(signature.data(), "PCD_IPI", 7) != 0) {
        RaiseInvalidFormat(kFormat);
    }
    in.Seek(kOrientation);
    // 1: turned a quarter counter-clockwise to stand upright, 3: clockwise.
    const int orientation = in.U8() & 3;
    const bool portrait = orientation == 1 || orientation == 3;
    in.Seek(kBaseImage);
    const ByteSpan base = in.Read(kRowPairBytes * (kHeight / 2));

    TBitmap picture;
    StartPicture(picture, portrait ? kHeight : kWidth, portrait ? kWidth : kHeight,
                 static_cast<uint64_t>(kWidth) * kHeight, kFormat);
    std::vector<uint8_t*> rows;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        rows.push_back(picture.ScanLine(y));
    }
    for (int32_t sy = 0; sy < kHeight; ++sy) {
        const uint8_t* pair = base.data() + static_cast<size_t>(sy / 2) * kRowPairBytes;
        const uint8_t* luma = pair + static_cast<size_t>(sy % 2) * kWidth;
        const uint8_t* chroma1 = pair + 2 * kWidth;
        const uint8_t* chroma2 = chroma1 + kWidth / 2;
        for (int32_t sx = 0; sx < kWidth; ++sx) {
            const TRgb rgb = YccToRgb(luma[sx], chroma1[sx / 2], chroma2[sx / 2]);
            int32_t x = sx;
            int32_t y = sy;
            if (orientation == 1) {
                x = sy;
                y = kWidth - 1 - sx;
            } else if (orientation == 3) {
                x = kHeight - 1 - sy;
                y = sx;
            }
            PutRgb(rows[static_cast<size_t>(y)], x, rgb);
        }
    }
    MutableImage().Assign(&picture);
}

} // namespace

const TGraphicClass TPCDGraphicClassRef = GraphicClassOf<TPCDGraphic>("TPCDGraphic");

} // namespace quillora
