// Autodesk Animator cel and picture reader. The original Animator format is
// a 32-byte header, a 256-entry palette of 6-bit components (some writers
// store full 8-bit components) and one byte per pixel; Animator Pro pictures
// carry a 64-byte header and chunks for the palette (8-bit components) and
// the pixels (a byte or a bit per pixel).
#include "files/readers/GraphicClasses.h"
#include "files/readers/PictureStart.h"
#include "files/readers/SampleConversion.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"

#include <algorithm>

namespace quillora {

namespace {

const char* const kFormat = "Autodesk";
constexpr uint16_t kAnimatorMagic = 0x9119;
constexpr uint16_t kAnimatorProMagic = 0x9500;

class TAutodeskGraphic final : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TAutodeskGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override;
};

// Palette entries are 6-bit unless one of them is larger than 63.
TColorMap ReadPalette(ByteSpan rgb, bool mayBeSixBit) {
    const bool sixBit =
        mayBeSixBit && std::all_of(rgb.begin(), rgb.end(), [](uint8_t v) { return v < 64; });
    TColorMap map{};
    for (size_t i = 0; i < map.size(); ++i) {
        auto component = [&](size_t k) {
            return sixBit ? Scale6To8(rgb[i * 3 + k]) : rgb[i * 3 + k];
        };
        map[i] = {component(0), component(1), component(2)};
    }
    return map;
}

struct TCel {
    int64_t Width = 0;
    int64_t Height = 0;
    int Bits = 8; // 8: palette indices, 1: a bit per pixel (white when set)
    TColorMap Palette = GreyRamp();
    ByteSpan Pixels;
};

TCel ReadAnimator(TByteReader& in) {
    TCel cel;
    in.Seek(2);
    cel.Width = in.U16LE();
    cel.Height = in.U16LE();
    in.Skip(4); // position
    const uint8_t bits = in.U8();
    const uint8_t compression = in.U8();
    in.Seek(32);
    if (bits != 8 || compression != 0) {
        RaiseInvalidFormat(kFormat);
    }
    cel.Palette = ReadPalette(in.Read(768), true);
    cel.Pixels = in.Read(in.Remaining());
    return cel;
}

TCel ReadAnimatorPro(TByteReader& in) {
    TCel cel;
    in.Seek(6);
    cel.Width = in.U16LE();
    cel.Height = in.U16LE();
    in.Skip(8); // position, user id
    cel.Bits = in.U8();
    in.Seek(64);
    if (cel.Bits != 8 && cel.Bits != 1) {
        RaiseInvalidFormat(kFormat);
    }
    bool havePixels = false;
    while (in.Remaining() >= 6) {
        const uint32_t size = in.U32LE();
        const uint16_t type = in.U16LE();
        if (size < 6) {
            RaiseInvalidFormat(kFormat);
        }
        const ByteSpan body = in.Read(size - 6);
        if (type == 0) {
            if (body.size() < 2 + 768) {
                RaiseInvalidFormat(kFormat);
            }
            cel.Palette = ReadPalette(body.subspan(2, 768), false);
        } else if (type == (cel.Bits == 8 ? 1 : 2)) {
            cel.Pixels = body;
            havePixels = true;
        }
    }
    if (!havePixels) {
        RaiseBadImage("The Autodesk picture has no pixel data.");
    }
    return cel;
}

void TAutodeskGraphic::LoadFromStream(ByteSpan data) {
    TByteReader in(data);
    const uint16_t magic = in.U16LE();
    in.Skip(2);
    TCel cel;
    if (magic == kAnimatorMagic) {
        cel = ReadAnimator(in);
    } else if (in.U16LE() == kAnimatorProMagic) {
        cel = ReadAnimatorPro(in);
    } else {
        RaiseInvalidFormat(kFormat);
    }
    const uint64_t rowBytes =
        cel.Bits == 8 ? static_cast<uint64_t>(cel.Width) : (cel.Width + 7) / 8;
    TBitmap picture;
    StartPicture(picture, cel.Width, cel.Height,
                 MaxPixelsForRows(cel.Width, rowBytes, cel.Pixels.size()), kFormat);
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* source = cel.Pixels.data() + static_cast<size_t>(y) * rowBytes;
        uint8_t* row = picture.ScanLine(y);
        for (int32_t x = 0; x < picture.Width(); ++x) {
            if (cel.Bits == 8) {
                PutRgb(row, x, cel.Palette[source[x]]);
            } else {
                const uint8_t v = (source[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                PutRgb(row, x, v, v, v);
            }
        }
    }
    MutableImage().Assign(&picture);
}

} // namespace

const TGraphicClass TAutodeskGraphicClassRef = GraphicClassOf<TAutodeskGraphic>("TAutodeskGraphic");

} // namespace quillora
