// Encapsulated PostScript: the program draws no PostScript; it shows the
// TIFF preview that a DOS EPS binary header carries beside it.
#include "files/readers/GraphicClasses.h"
#include "files/readers/TiffReader.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace quillora {

namespace {

constexpr size_t kDosEpsHeaderSize = 30;
constexpr uint8_t kDosEpsMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};

constexpr const char* SInvalidEps = "Cannot load image. Invalid or unexpected EPS image format.";
constexpr const char* SNoTiffPreview = "The EPS file has no TIFF preview";

class TEPSGraphic : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TEPSGraphicClassRef; }

    void LoadFromStream(ByteSpan data) override {
        TByteReader in(data);
        const bool binaryHeader = data.size() >= 4 && std::equal(data.begin(), data.begin() + 4,
                                                                 std::begin(kDosEpsMagic));
        if (!binaryHeader) {
            // Plain PostScript starts with its comment; anything else is not EPS.
            const std::string_view start(reinterpret_cast<const char*>(data.data()),
                                         std::min<size_t>(data.size(), 2));
            throw EInvalidGraphic(start == "%!" ? SNoTiffPreview : SInvalidEps);
        }
        in.Skip(4 + 4 + 4 + 4 + 4); // magic, PostScript and Windows-metafile sections
        const uint32_t tiffOffset = in.U32LE();
        const uint32_t tiffLength = in.U32LE();
        in.Skip(2); // checksum
        if (tiffOffset == 0 || tiffLength == 0) {
            throw EInvalidGraphic(SNoTiffPreview);
        }
        if (tiffOffset < kDosEpsHeaderSize) {
            throw EInvalidGraphic(SInvalidEps);
        }
        if (tiffOffset > data.size() || tiffLength > data.size() - tiffOffset) {
            throw EReadError(SReadError);
        }
        DecodeTiff(data.subspan(tiffOffset, tiffLength), MutableImage());
    }
};

} // namespace

const TGraphicClass TEPSGraphicClassRef = GraphicClassOf<TEPSGraphic>("TEPSGraphic");

} // namespace quillora
