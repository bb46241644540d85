// Windows icon files: a directory of images, each a device-independent bitmap
// with an AND mask or a PNG file. The image shown is the one the desktop
// would use for a standard 32x32 icon; masked and transparent parts are white.
#include "complib/bitmapStuff.h"
#include "files/readers/GraphicClasses.h"
#include "files/readers/PngErrors.h"
#include "platform/AlphaCompose.h"
#include "platform/DamageReport.h"
#include "platform/DibReader.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <vector>

namespace quillora {

namespace {

constexpr const char* SInvalidIcon = "Icon image is not valid";
constexpr int32_t kStandardIconSize = 32;

struct TIconImage {
    ByteSpan Data;
    int64_t Width = 0;
    int64_t Height = 0;
    int Depth = 0; // bits per pixel
    bool Png = false;
};

bool IsPng(ByteSpan data) {
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return data.size() >= 8 && std::equal(signature, signature + 8, data.begin());
}

// Size and depth from the image's own header: the directory's copies are
// often wrong (0 stands for 256, and old files leave the depth 0).
std::optional<TIconImage> Describe(ByteSpan data) {
    TIconImage image{data};
    try {
        TByteReader in(data);
        if (IsPng(data)) {
            in.Skip(12);
            if (in.U32BE() != 0x49484452) { // IHDR
                return std::nullopt;
            }
            image.Png = true;
            image.Width = in.U32BE();
            image.Height = in.U32BE();
            const int depth = in.U8();
            const int colorType = in.U8();
            const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
            image.Depth = depth * channels;
        } else {
            const uint32_t headerSize = in.U32LE();
            if (headerSize == 12) {
                image.Width = in.U16LE();
                image.Height = in.U16LE() / 2;
            } else if (headerSize >= 16) {
                image.Width = in.I32LE();
                image.Height = in.I32LE() / 2;
            } else {
                return std::nullopt;
            }
            in.Skip(2);
            image.Depth = in.U16LE();
        }
    } catch (const EReadError&) {
        return std::nullopt;
    }
    if (image.Width <= 0 || image.Height <= 0 || image.Width > INT32_MAX ||
        image.Height > INT32_MAX) {
        return std::nullopt;
    }
    return image;
}

// The image nearest 32x32 (by the sum of the side differences); of equally
// near ones the larger, since shrinking looks better than enlarging; then the
// highest colour depth; then the first in the file.
std::optional<TIconImage> PickImage(ByteSpan file) {
    TByteReader in(file);
    const uint16_t reserved = in.U16LE();
    const uint16_t type = in.U16LE();
    const uint16_t count = in.U16LE();
    if (reserved != 0 || (type != 1 && type != 2) || count == 0) {
        throw EInvalidGraphic(SInvalidIcon);
    }
    std::optional<TIconImage> best;
    auto key = [](const TIconImage& image) {
        return std::make_tuple(std::abs(image.Width - kStandardIconSize) +
                                   std::abs(image.Height - kStandardIconSize),
                               -image.Width * image.Height, -image.Depth);
    };
    for (uint16_t i = 0; i < count; ++i) {
        in.Skip(8); // width, height, colours, reserved, planes, bit count
        const uint32_t size = in.U32LE();
        const uint32_t offset = in.U32LE();
        if (offset >= file.size()) {
            ReportDamage("an image entry lies past the end of the file");
            continue;
        }
        if (size > file.size() - offset) {
            ReportDamage("an image is cut short");
        }
        const ByteSpan data = file.subspan(offset, std::min<size_t>(size, file.size() - offset));
        const std::optional<TIconImage> image = Describe(data);
        if (image && (!best || key(*image) < key(*best))) {
            best = image;
        }
    }
    return best;
}

void DecodePngImage(ByteSpan data, TBitmap& picture) {
    const std::unique_ptr<TGraphic> png = TPNGObjectClassRef.Create();
    try {
        png->LoadFromStream(data);
    } catch (const EPngError&) {
        throw EInvalidGraphic(SInvalidIcon);
    }
    const std::unique_ptr<TBitmap> drawn = GraphicToBitmap(png.get(), true);
    drawn->SetTransparent(false);
    picture.Assign(drawn.get());
}

// Colours with an alpha channel blend over white; without one (or with one
// left zero) the AND mask makes its set pixels white.
void DecodeDibImage(ByteSpan data, TBitmap& picture) {
    TDibImage image;
    try {
        DecodeDib(data, TDibSource{0, std::nullopt, true}, image);
    } catch (const EInvalidGraphic&) {
        throw EInvalidGraphic(SInvalidIcon);
    }
    if (!image.Alpha.empty()) {
        ComposeOverWhite(image.Picture, image.Alpha);
    } else {
        const int32_t width = image.Picture.Width();
        const int32_t height = image.Picture.Height();
        const size_t maskRow = (static_cast<size_t>(width) + 31) / 32 * 4;
        TByteReader in(data);
        in.Seek(image.PixelEnd);
        for (int32_t i = 0; i < height; ++i) {
            const ByteSpan mask = in.Read(maskRow);
            uint8_t* row = image.Picture.ScanLine(height - 1 - i);
            for (int32_t x = 0; x < width; ++x) {
                if ((mask[x / 8] >> (7 - x % 8)) & 1) {
                    std::fill_n(row + 3 * x, 3, uint8_t{255});
                }
            }
        }
    }
    picture.Assign(&image.Picture);
}

class TIcon : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TIconClassRef; }
    // An icon is always drawn through its mask.
    bool Transparent() const override { return true; }

    void LoadFromStream(ByteSpan data) override {
        const std::optional<TIconImage> image = PickImage(data);
        if (!image) {
            throw EInvalidGraphic(SInvalidIcon);
        }
        TBitmap picture;
        if (image->Png) {
            DecodePngImage(image->Data, picture);
        } else {
            DecodeDibImage(image->Data, picture);
        }
        MutableImage().Assign(&picture);
    }
};

} // namespace

const TGraphicClass TIconClassRef = GraphicClassOf<TIcon>("TIcon");

} // namespace quillora
