// Truevision TGA files: colour-mapped, true-colour and grey images, plain or
// run-length encoded, in any of the four row and column orders.
#include "files/readers/GraphicClasses.h"
#include "platform/AlphaCompose.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"
#include "platform/SizeCheck.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace quillora {

namespace {

// Raised for any header that fails the type, map or bit-depth checks below.
[[noreturn]] void Invalid() {
    throw EInvalidGraphic("Cannot load image. Invalid or unexpected Targa image format.");
}

// Fields in the order of the 18-byte file header, minus the screen origin, which is skipped while
// reading.
struct TTargaHeader {
    uint8_t IdLength = 0;
    uint8_t MapType = 0;
    uint8_t ImageType = 0;
    uint16_t MapFirst = 0;
    uint16_t MapLength = 0;
    uint8_t MapEntryBits = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t PixelBits = 0;
    uint8_t Descriptor = 0;

    // Low three bits only, so the RLE types 9, 10 and 11 give the same kinds as 1, 2 and 3.
    unsigned Kind() const { return ImageType & 7; } // 1 mapped, 2 true colour, 3 grey
    // This relies on the type check, which leaves 9 to 11 as the only types at or above 9.
    bool Rle() const { return ImageType >= 9; }
    // Attribute (alpha) bits per pixel; zero means alpha is ignored whatever the pixels store.
    unsigned AttributeBits() const { return Descriptor & 0x0F; }
    // Bit 4 flips columns and bit 5 flips rows; when both are clear, rows run bottom-up and
    // columns left to right.
    bool RightToLeft() const { return (Descriptor & 0x10) != 0; }
    bool TopDown() const { return (Descriptor & 0x20) != 0; }
};

using TBgra = std::array<uint8_t, 4>;

// How stored alpha is applied once the pixels are decoded; None leaves the colours as stored.
enum class TAlpha { None, Straight, Premultiplied };

// One stored pixel of 15/16 (5-5-5 and an attribute bit), 24 or 32 bits of
// colour, or 8 or 16 bits of grey (the second byte is alpha).
TBgra ColorPixel(const uint8_t* p, unsigned bits, bool grey) {
    // 8-bit grey is opaque, and 16-bit grey carries alpha in its second byte.
    if (grey) {
        return {p[0], p[0], p[0], bits == 16 ? p[1] : uint8_t{255}};
    }
    switch (bits) {
    case 15:
    case 16: {
        // Little-endian 5-5-5 with blue in the low bits, so fields come out in B, G, R order. Each
        // field rescales with rounding, e.g. 16 gives (16 * 255 + 15) / 31 = 132, and the top bit
        // gives alpha 255 or 0.
        const unsigned v = p[0] | (p[1] << 8);
        auto scale = [](unsigned field) { return static_cast<uint8_t>((field * 255 + 15) / 31); };
        return {scale(v & 31), scale((v >> 5) & 31), scale((v >> 10) & 31),
                (v & 0x8000) ? uint8_t{255} : uint8_t{0}};
    }
    case 24:
        return {p[0], p[1], p[2], 255};
    // After the header checks this case is reached only with 32 bits, whose bytes are B, G, R, A.
    default:
        return {p[0], p[1], p[2], p[3]};
    }
}

// The attribute type of a TGA 2.0 extension area, when the file has one.
std::optional<uint8_t> AttributeType(ByteSpan data) {
    // sizeof includes the terminating zero, so all 18 signature bytes at the end of the 26-byte
    // footer are compared.
    static constexpr char signature[] = "TRUEVISION-XFILE.";
    if (data.size() < 18 + 26 ||
        std::memcmp(data.data() + data.size() - 18, signature, sizeof signature) != 0) {
        return std::nullopt;
    }
    TByteReader footer(data);
    footer.Seek(data.size() - 26);
    // The footer begins with the extension area offset.
    const uint32_t extension = footer.U32LE();
    // The offset must lie past the 18-byte header and leave at least 495 bytes before the footer,
    // so the attribute-type byte at offset 494 of the area is in range.
    if (extension < 18 || extension > data.size() - 26 || data.size() - 26 - extension < 495) {
        return std::nullopt;
    }
    return data[extension + 494];
}

// Pixels in file order, plain or in run-length packets (which may run on
// into the next row).
class TPixelStream {
  public:
    TPixelStream(TByteReader& in, size_t pixelBytes, bool rle)
        : FIn(in), FPixelBytes(pixelBytes), FRle(rle) {}

    // Packet state persists between calls, so a packet crossing a row end carries on in the next
    // Read. Rows must therefore be read one after another in file order.
    void Read(uint8_t* out, size_t count) {
        if (!FRle) {
            FIn.ReadInto({out, count * FPixelBytes});
            return;
        }
        while (count > 0) {
            if (FLeft == 0) {
                const uint8_t packet = FIn.U8();
                FRun = (packet & 0x80) != 0;
                // The low 7 bits hold the count minus one, so 0x85 is a run of 6 copies of one
                // pixel.
                FLeft = (packet & 0x7Fu) + 1;
                if (FRun) {
                    FIn.ReadInto({FValue.data(), FPixelBytes});
                }
            }
            const size_t n = std::min(FLeft, count);
            if (FRun) {
                for (size_t i = 0; i < n; ++i) {
                    std::memcpy(out + i * FPixelBytes, FValue.data(), FPixelBytes);
                }
            } else {
                FIn.ReadInto({out, n * FPixelBytes});
            }
            out += n * FPixelBytes;
            FLeft -= n;
            count -= n;
        }
    }

  private:
    TByteReader& FIn;
    size_t FPixelBytes;
    bool FRle;
    size_t FLeft = 0;
    bool FRun = false;
    // Large enough for the widest pixel the header checks allow, 32 bits.
    std::array<uint8_t, 4> FValue{};
};

class TTargaGraphic : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TTargaGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override;
};

// Reads and validates the header, skips the ID field, then reads the colour map. It decodes every
// row into 24-bit pixels, collecting alpha alongside, and finally composes alpha over white.
void TTargaGraphic::LoadFromStream(ByteSpan data) {
    TByteReader in(data);
    TTargaHeader h;
    h.IdLength = in.U8();
    h.MapType = in.U8();
    h.ImageType = in.U8();
    h.MapFirst = in.U16LE();
    h.MapLength = in.U16LE();
    h.MapEntryBits = in.U8();
    in.Skip(4); // origin on the screen
    h.Width = in.U16LE();
    h.Height = in.U16LE();
    h.PixelBits = in.U8();
    h.Descriptor = in.U8();

    const unsigned kind = h.Kind();
    const unsigned bits = h.PixelBits;
    const bool mapped = kind == 1;
    const bool grey = kind == 3;
    const bool knownType = h.ImageType == 1 || h.ImageType == 2 || h.ImageType == 3 ||
                           h.ImageType == 9 || h.ImageType == 10 || h.ImageType == 11;
    const bool colorBits = bits == 15 || bits == 16 || bits == 24 || bits == 32;
    const bool mapBits = h.MapEntryBits == 15 || h.MapEntryBits == 16 || h.MapEntryBits == 24 ||
                         h.MapEntryBits == 32;
    // Mapped images need a map with a supported entry size and 8- or 16-bit indices; grey needs 8
    // or 16 bits; true colour needs 15, 16, 24 or 32.
    if (!knownType || h.MapType > 1 || (mapped && (h.MapType != 1 || !mapBits)) ||
        (mapped && bits != 8 && bits != 16) || (grey && bits != 8 && bits != 16) ||
        (kind == 2 && !colorBits)) {
        Invalid();
    }
    in.Skip(h.IdLength);

    // A colour map is skipped when the pixels are not indices into it.
    std::vector<TBgra> map;
    // A map in a file whose pixels are not indices is still read past, but the loop condition
    // keeps it out of map.
    if (h.MapType == 1) {
        const size_t entryBytes = (h.MapEntryBits + 7u) / 8;
        const ByteSpan stored = in.Read(h.MapLength * entryBytes);
        for (size_t i = 0; mapped && i < h.MapLength; ++i) {
            map.push_back(ColorPixel(stored.data() + i * entryBytes, h.MapEntryBits, false));
        }
    }

    // Alpha counts only where the descriptor gives the pixels attribute bits
    // and an extension area, if any, does not call them unused.
    const unsigned alphaSource = mapped ? h.MapEntryBits : bits;
    // For mapped images the entry size decides: alpha comes only from 32 bits, the attribute bit
    // of 15- or 16-bit colour, or the second byte of 16-bit grey.
    const bool alphaStored =
        alphaSource == 32 || (alphaSource == 16 && !grey) || (grey && bits == 16);
    const std::optional<uint8_t> attributeType = AttributeType(data);
    TAlpha alpha = TAlpha::None;
    // With no extension area, alpha is straight; attribute type 3 is straight, 4 is premultiplied,
    // and any other type drops alpha.
    if (h.AttributeBits() > 0 && alphaStored &&
        (!attributeType || *attributeType == 3 || *attributeType == 4)) {
        alpha = attributeType == 4 ? TAlpha::Premultiplied : TAlpha::Straight;
    }

    const size_t pixelBytes = (bits + 7) / 8;
    const uint64_t pixels = uint64_t{h.Width} * h.Height;
    // Plain data can be sized up front; RLE data cannot, so for RLE only a bound is derived below.
    if (!h.Rle() && pixels * pixelBytes > in.Remaining()) {
        throw EReadError(SReadError);
    }
    // A run-length packet of 1 + pixelBytes bytes gives at most 128 pixels.
    const uint64_t maxPixels = h.Rle() ? (in.Remaining() / (1 + pixelBytes) + 1) * 128 : pixels;
    // E.g. 24-bit RLE data with 400 bytes left allows (400 / 4 + 1) * 128 = 12928 pixels.
    CheckPictureSize(h.Width, h.Height, maxPixels, "TGA");

    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(h.Width, h.Height);
    std::vector<uint8_t> alphaValues;
    if (alpha != TAlpha::None) {
        // One alpha value per pixel, indexed by picture position rather than file order.
        alphaValues.resize(pixels);
    }
    std::vector<uint8_t> stored(size_t{h.Width} * pixelBytes);
    TPixelStream stream(in, pixelBytes, h.Rle());
    // Rows arrive in file order as i and are placed at y from the descriptor; columns are mirrored
    // per pixel below.
    for (int32_t i = 0; i < h.Height; ++i) {
        stream.Read(stored.data(), h.Width);
        const int32_t y = h.TopDown() ? i : h.Height - 1 - i;
        uint8_t* row = picture.ScanLine(y);
        for (int32_t x = 0; x < h.Width; ++x) {
            const uint8_t* p = stored.data() + static_cast<size_t>(x) * pixelBytes;
            TBgra c{0, 0, 0, 255};
            if (mapped) {
                // 16-bit indices are little-endian. An index outside MapFirst up to MapFirst + map
                // size - 1 leaves the pixel black and opaque.
                const unsigned index = bits == 8 ? p[0] : p[0] | (p[1] << 8);
                if (index >= h.MapFirst && index - h.MapFirst < map.size()) {
                    c = map[index - h.MapFirst];
                }
            } else {
                c = ColorPixel(p, bits, grey);
            }
            const int32_t column = h.RightToLeft() ? h.Width - 1 - x : x;
            // The first three bytes of a TBgra are already the bitmap's blue, green, red order.
            std::memcpy(row + 3 * column, c.data(), 3);
            if (!alphaValues.empty()) {
                // Stored at the mirrored position, so alphaValues lines up with the bitmap for the
                // composition below.
                alphaValues[static_cast<size_t>(y) * h.Width + column] = c[3];
            }
        }
    }
    if (!alphaValues.empty() && !AlphaIsUnused(alphaValues)) {
        if (alpha == TAlpha::Straight) {
            ComposeOverWhite(picture, alphaValues);
        } else {
            // Premultiplied colours are already scaled by alpha: c + 255 - a.
            for (int32_t y = 0; y < h.Height; ++y) {
                uint8_t* row = picture.ScanLine(y);
                // x counts bytes, so x / 3 is the pixel. Each channel becomes c + 255 - a,
                // clamped, e.g. c = 40 and a = 200 give 95.
                for (int32_t x = 0; x < 3 * h.Width; ++x) {
                    const unsigned a = alphaValues[static_cast<size_t>(y) * h.Width + x / 3];
                    row[x] = static_cast<uint8_t>(std::min(255u, row[x] + 255u - a));
                }
            }
        }
    }
    // The palette keeps every map entry, including entries no pixel uses, reordered from the map's
    // blue-first bytes.
    if (mapped) {
        TPaletteData palette;
        for (const TBgra& c : map) {
            palette.push_back(TPaletteEntry{c[2], c[1], c[0], 0});
        }
        picture.SetPalette(std::make_shared<const TPaletteData>(std::move(palette)));
    }
    MutableImage().Assign(&picture);
}

} // namespace

const TGraphicClass TTargaGraphicClassRef = GraphicClassOf<TTargaGraphic>("TTargaGraphic");

} // namespace quillora
