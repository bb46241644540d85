// ZSoft Paintbrush (PCX) reader: 1-, 2- and 4-bit pictures in one to four bit
// planes with the 16-colour header palette, 8-bit pictures with the
// 256-colour palette at the end of the file, and 24-bit (and 32-bit) pictures
// as three (four) 8-bit planes; run-length encoded or stored.
#include "files/readers/GraphicClasses.h"
#include "files/readers/PictureStart.h"
#include "files/readers/SampleConversion.h"
#include "platform/AlphaCompose.h"
#include "platform/DamageReport.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"

#include <algorithm>
#include <vector>

namespace quillora {

namespace {

const char* const kFormat = "PCX";
constexpr size_t kHeaderSize = 128;
constexpr size_t kEndPaletteSize = 769; // marker 12, then 256 RGB triples

class TPCXGraphic final : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TPCXGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override;
};

struct TPcxHeader {
    uint8_t Version = 0;
    bool Rle = false;
    int BitsPerPixel = 0;
    int Planes = 0;
    int64_t Width = 0;
    int64_t Height = 0;
    size_t BytesPerLine = 0;
    ByteSpan Palette16; // 48 bytes
};

TPcxHeader ReadHeader(TByteReader& in) {
    TPcxHeader h;
    if (in.U8() != 10) {
        RaiseInvalidFormat(kFormat);
    }
    h.Version = in.U8();
    const uint8_t encoding = in.U8();
    h.BitsPerPixel = in.U8();
    const int64_t xMin = in.U16LE();
    const int64_t yMin = in.U16LE();
    const int64_t xMax = in.U16LE();
    const int64_t yMax = in.U16LE();
    in.Skip(4); // resolution
    h.Palette16 = in.Read(48);
    in.Skip(1);
    h.Planes = in.U8();
    h.BytesPerLine = in.U16LE();
    in.Seek(kHeaderSize);
    if (encoding > 1 || xMax < xMin || yMax < yMin) {
        RaiseInvalidFormat(kFormat);
    }
    h.Rle = encoding == 1;
    h.Width = xMax - xMin + 1;
    h.Height = yMax - yMin + 1;

    const int bpp = h.BitsPerPixel;
    const int planes = h.Planes;
    const bool indexedPlanes = (bpp == 1 && planes >= 1 && planes <= 4) ||
                               (bpp == 2 && (planes == 1 || planes == 2)) ||
                               (bpp == 4 && planes == 1);
    const bool bytePlanes = bpp == 8 && (planes == 1 || planes == 3 || planes == 4);
    if (!indexedPlanes && !bytePlanes) {
        RaiseBadImage("PCX pictures with " + std::to_string(bpp) + " bits in " +
                      std::to_string(planes) + " planes are not supported.");
    }
    if (h.BytesPerLine < (static_cast<uint64_t>(h.Width) * bpp + 7) / 8) {
        RaiseInvalidFormat(kFormat);
    }
    return h;
}

// The palette of a picture with up to 16 colours: the header's, unless the
// file carries none (version 3, or all entries alike as many writers leave
// it), then black and white, a grey ramp or the standard 16 EGA colours.
TColorMap SmallPalette(const TPcxHeader& h, int colors) {
    TColorMap map{};
    for (int i = 0; i < 16; ++i) {
        map[i] = {h.Palette16[i * 3], h.Palette16[i * 3 + 1], h.Palette16[i * 3 + 2]};
    }
    bool allAlike = true;
    for (int i = 1; i < colors; ++i) {
        allAlike = allAlike && map[i] == map[0];
    }
    if (h.Version != 3 && !allAlike) {
        return map;
    }
    if (colors <= 4) {
        for (int i = 0; i < colors; ++i) {
            const auto v = static_cast<uint8_t>(i * 255 / (colors - 1));
            map[i] = {v, v, v};
        }
        return map;
    }
    static constexpr uint8_t kEga[16][3] = {
        {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
        {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
        {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
        {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i) {
        map[i] = {kEga[i][0], kEga[i][1], kEga[i][2]};
    }
    return map;
}

// The 256-colour palette that ends an 8-bit file; a grey ramp when absent.
TColorMap EndPalette(ByteSpan data) {
    if (data.size() < kHeaderSize + kEndPaletteSize || data[data.size() - kEndPaletteSize] != 12) {
        ReportDamage("the colour palette at the end of the file is missing");
        return GreyRamp();
    }
    TColorMap map{};
    const ByteSpan rgb = data.subspan(data.size() - kEndPaletteSize + 1);
    for (size_t i = 0; i < map.size(); ++i) {
        map[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    }
    return map;
}

// Decodes the scan lines one after the other; a run may continue into the
// next line, as some writers produce.
class TLineDecoder {
  public:
    TLineDecoder(TByteReader& in, bool rle) : FIn(in), FRle(rle) {}

    void Next(std::span<uint8_t> line) {
        size_t filled = 0;
        while (filled < line.size()) {
            if (FRunLeft > 0) {
                const size_t n = std::min(FRunLeft, line.size() - filled);
                std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(filled), n, FRunValue);
                filled += n;
                FRunLeft -= n;
                continue;
            }
            const uint8_t b = FIn.U8();
            if (FRle && (b & 0xC0) == 0xC0) {
                FRunLeft = b & 0x3F;
                FRunValue = FIn.U8();
            } else {
                line[filled++] = b;
            }
        }
    }

  private:
    TByteReader& FIn;
    bool FRle;
    size_t FRunLeft = 0;
    uint8_t FRunValue = 0;
};

void TPCXGraphic::LoadFromStream(ByteSpan data) {
    TByteReader in(data);
    const TPcxHeader h = ReadHeader(in);
    const size_t lineBytes = h.BytesPerLine * static_cast<size_t>(h.Planes);
    // Two bytes of run-length data expand to at most 63.
    const uint64_t maxBytes = h.Rle ? (in.Remaining() + 1) / 2 * 63 : in.Remaining();

    TBitmap picture;
    StartPicture(picture, h.Width, h.Height, MaxPixelsForRows(h.Width, lineBytes, maxBytes),
                 kFormat);
    const auto width = static_cast<int32_t>(h.Width);
    const int bpp = h.BitsPerPixel;
    TColorMap map{};
    if (bpp < 8) {
        map = SmallPalette(h, 1 << (bpp * h.Planes));
    } else if (h.Planes == 1) {
        map = EndPalette(data);
    }

    std::vector<uint8_t> line(lineBytes);
    TLineDecoder decoder(in, h.Rle);
    const uint8_t* plane[4] = {};
    for (int p = 0; p < h.Planes; ++p) {
        plane[p] = line.data() + h.BytesPerLine * static_cast<size_t>(p);
    }
    for (int32_t y = 0; y < picture.Height(); ++y) {
        decoder.Next(line);
        uint8_t* row = picture.ScanLine(y);
        for (int32_t x = 0; x < width; ++x) {
            if (bpp < 8) {
                const size_t bit = static_cast<size_t>(x) * bpp;
                const int shift = 8 - bpp - static_cast<int>(bit % 8);
                int index = 0;
                for (int p = 0; p < h.Planes; ++p) {
                    index |= ((plane[p][bit / 8] >> shift) & ((1 << bpp) - 1)) << (p * bpp);
                }
                PutRgb(row, x, map[index]);
            } else if (h.Planes == 1) {
                PutRgb(row, x, map[plane[0][x]]);
            } else if (h.Planes == 3) {
                PutRgb(row, x, plane[0][x], plane[1][x], plane[2][x]);
            } else {
                const uint8_t a = plane[3][x];
                PutRgb(row, x, OverWhite(plane[0][x], a), OverWhite(plane[1][x], a),
                       OverWhite(plane[2][x], a));
            }
        }
    }
    MutableImage().Assign(&picture);
}

} // namespace

const TGraphicClass TPCXGraphicClassRef = GraphicClassOf<TPCXGraphic>("TPCXGraphic");

} // namespace quillora
