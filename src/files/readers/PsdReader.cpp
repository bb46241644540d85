// Photoshop (PSD) reader: the merged image that follows the layer section,
// stored raw or PackBits-compressed, of bitmap, greyscale, duotone, indexed,
// RGB, CMYK and Lab files with 8 or 16 bits per sample. Photoshop has already
// matted the merged image over white, so extra (alpha) channels are not used.
#include "files/colour/SrgbTransforms.h"
#include "files/readers/GraphicClasses.h"
#include "files/readers/PictureStart.h"
#include "files/readers/SampleConversion.h"
#include "files/readers/SignedRuns.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillora {

namespace {

const char* const kFormat = "Photoshop";

// Only the modes listed in ReadHeader's switch load; pmMultichannel falls to its default and is
// rejected, like any unlisted value.
enum TPsdMode : uint16_t {
    pmBitmap = 0,
    pmGrey = 1,
    pmIndexed = 2,
    pmRgb = 3,
    pmCmyk = 4,
    pmMultichannel = 7,
    pmDuotone = 8,
    pmLab = 9
};

class TPSDGraphic final : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TPSDGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override;
};

// Channels counts every stored channel, including extra ones after the colour channels; RowBytes
// is the length of one row of a single channel.
struct TPsdHeader {
    int64_t Channels = 0;
    int64_t Width = 0;
    int64_t Height = 0;
    int Depth = 0;
    uint16_t Mode = 0;
    int64_t ColourChannels = 0; // the channels the picture is made of
    uint64_t RowBytes = 0;
};

// Leaves the reader just past the fixed header, where the colour mode data section begins, so
// LoadFromStream can walk the sections in order.
TPsdHeader ReadHeader(TByteReader& in) {
    TPsdHeader h;
    if (in.U32BE() != 0x38425053) { // "8BPS"
        RaiseInvalidFormat(kFormat);
    }
    const uint16_t version = in.U16BE();
    // Skips the six bytes between the version and the channel count; the fields are read in file
    // order and the version is checked only afterwards.
    in.Skip(6);
    h.Channels = in.U16BE();
    h.Height = in.U32BE();
    h.Width = in.U32BE();
    h.Depth = in.U16BE();
    h.Mode = in.U16BE();
    if (version != 1) {
        RaiseBadImage(version == 2 ? "Large Photoshop documents (PSB) are not supported."
                                   : "Unknown Photoshop file version.");
    }
    switch (h.Mode) {
    case pmBitmap:
    case pmGrey:
    case pmIndexed:
    case pmDuotone:
        h.ColourChannels = 1;
        break;
    case pmRgb:
    case pmLab:
        h.ColourChannels = 3;
        break;
    case pmCmyk:
        h.ColourChannels = 4;
        break;
    default:
        RaiseBadImage("Photoshop colour mode " + std::to_string(h.Mode) + " is not supported.");
    }
    // Bitmap files must be 1 bit, indexed files 8 bits, and every other accepted mode 8 or 16 bits
    // per sample.
    const bool depthFits = h.Mode == pmBitmap    ? h.Depth == 1
                           : h.Mode == pmIndexed ? h.Depth == 8
                                                 : h.Depth == 8 || h.Depth == 16;
    if (!depthFits) {
        RaiseBadImage("Photoshop files of " + std::to_string(h.Depth) +
                      " bits per channel in this colour mode are not supported.");
    }
    // Extra channels are allowed and ignored, but fewer channels than the mode needs means the
    // header is inconsistent.
    if (h.Channels < h.ColourChannels) {
        RaiseInvalidFormat(kFormat);
    }
    // Rounds bits up to whole bytes: width 10 at depth 1 gives (10 + 7) / 8 = 2 bytes; width 3 at
    // depth 16 gives 55 / 8 = 6 bytes.
    h.RowBytes = (static_cast<uint64_t>(h.Width) * static_cast<uint64_t>(h.Depth) + 7) / 8;
    return h;
}

// The rows of the colour channels, raw or compressed.
class TChannelRows {
  public:
    // FHeader is kept by reference, so the header must outlive this object; LoadFromStream's local
    // header does. Raw data runs from the reader's position to the end of the data.
    TChannelRows(TByteReader& in, const TPsdHeader& h) : FHeader(h), FData(in.Data()) {
        const uint16_t compression = in.U16BE();
        if (compression > 1) {
            RaiseBadImage("Photoshop merged images compressed with ZIP are not supported.");
        }
        FRle = compression == 1;
        const auto rows = static_cast<uint64_t>(h.Height);
        const auto needed = static_cast<uint64_t>(h.ColourChannels);
        if (!FRle) {
            FStart = in.Position();
            FMaxBytes = in.Remaining();
            return;
        }
        // One 16-bit byte count per row of every channel, then the rows.
        const uint64_t tableBytes = rows * static_cast<uint64_t>(h.Channels) * 2;
        if (tableBytes > in.Remaining()) {
            throw EReadError(SReadError);
        }
        const ByteSpan counts = in.Read(static_cast<size_t>(tableBytes));
        // One more offset than rows, so row i spans FOffsets[i] up to FOffsets[i + 1].
        FOffsets.resize(static_cast<size_t>(rows * needed) + 1);
        uint64_t offset = in.Position();
        for (size_t i = 0; i + 1 < FOffsets.size(); ++i) {
            FOffsets[i] = offset;
            offset += static_cast<uint64_t>(counts[i * 2] << 8 | counts[i * 2 + 1]);
        }
        FOffsets.back() = offset;
        // Only the colour channels' rows have to lie inside the data; the rows of extra channels
        // are never checked.
        if (offset > FData.size()) {
            throw EReadError(SReadError);
        }
        // Two bytes of PackBits data expand to at most 128.
        FMaxBytes = (offset - in.Position() + 1) / 2 * 128;
    }

    uint64_t MaxPixels() const {
        return MaxPixelsForRows(FHeader.Width, FHeader.RowBytes * FHeader.ColourChannels,
                                FMaxBytes);
    }

    // Rows are stored channel by channel, so channel 1, row 0 of a picture 2 rows high has index
    // 2. At 6 bytes a row, raw data reads from FStart + 12.
    void Read(int64_t channel, int64_t row, std::span<uint8_t> target) const {
        const auto index = static_cast<uint64_t>(channel * FHeader.Height + row);
        if (!FRle) {
            TByteReader in(FData);
            in.Seek(static_cast<size_t>(FStart + index * FHeader.RowBytes));
            in.ReadInto(target);
            return;
        }
        const size_t from = static_cast<size_t>(FOffsets[index]);
        UnpackSignedRuns(FData.subspan(from, static_cast<size_t>(FOffsets[index + 1]) - from),
                         target, TRunSign::Negative,
                         "A Photoshop RLE row holds more bytes than the picture is wide.");
    }

  private:
    const TPsdHeader& FHeader;
    ByteSpan FData;
    bool FRle = false;
    uint64_t FStart = 0;
    uint64_t FMaxBytes = 0;
    std::vector<uint64_t> FOffsets;
};

// Skips a section that starts with its 32-bit length.
ByteSpan ReadSection(TByteReader& in) {
    const uint32_t length = in.U32BE();
    return in.Read(length);
}

// Image resource 1039 holds the ICC profile. A damaged resource list gives
// none: the picture loads as stored.
ByteSpan IccProfile(ByteSpan resources) {
    constexpr uint16_t kIccProfileResource = 1039;
    auto be = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v = v << 8 | resources[at + static_cast<size_t>(i)];
        }
        return v;
    };
    size_t at = 0;
    // Signature, number, a name of at least two bytes, data size.
    while (resources.size() - at >= 12) {
        if (be(at, 4) != 0x3842494D) { // "8BIM"
            return {};
        }
        const uint32_t id = be(at + 4, 2);
        // A Pascal string padded to an even length.
        const size_t nameBytes = (size_t{resources[at + 6]} + 2) & ~size_t{1};
        const size_t sizeAt = at + 6 + nameBytes;
        if (sizeAt + 4 > resources.size()) {
            return {};
        }
        const size_t size = be(sizeAt, 4);
        const size_t dataAt = sizeAt + 4;
        // Subtracting keeps the test free of overflow; dataAt cannot exceed the size after the
        // check above.
        if (size > resources.size() - dataAt) {
            return {};
        }
        if (id == kIccProfileResource) {
            return resources.subspan(dataAt, size);
        }
        // Data is padded to an even length, so size 5 advances 10 + 5 + 1 bytes past sizeAt.
        // Clamping keeps the loop's subtraction from wrapping.
        at = std::min(resources.size(), dataAt + size + (size & 1));
    }
    return {};
}

// Clamps to 0..1 before scaling, so negative or overbright values give 0 or 255.
uint8_t ToByte(double v) {
    return static_cast<uint8_t>(std::lrint(std::clamp(v, 0.0, 1.0) * 255.0));
}

// CIE L*a*b* (D50, as Photoshop uses it) to sRGB, adapted to D65 by Bradford.
TRgb LabToRgb(double l, double a, double b) {
    constexpr double kEpsilon = 216.0 / 24389.0;
    constexpr double kKappa = 24389.0 / 27.0;
    const double fy = (l + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    auto inverse = [&](double f) {
        return f * f * f > kEpsilon ? f * f * f : (116.0 * f - 16.0) / kKappa;
    };
    // X and Z are scaled by the D50 white point; Y is relative to a white of 1.
    const double x = 0.96422 * inverse(fx);
    // L* above kKappa × kEpsilon (8) is inverted by the cube; at or below it, the linear segment
    // is used.
    const double y = l > kKappa * kEpsilon ? fy * fy * fy : l / kKappa;
    const double z = 0.82521 * inverse(fz);
    auto encode = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        // The standard sRGB transfer curve: a linear toe up to 0.0031308, then a power of 1 / 2.4.
        return ToByte(v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
    };
    return {encode(3.1338561 * x - 1.6168667 * y - 0.4906146 * z),
            encode(-0.9787684 * x + 1.9161415 * y + 0.0334540 * z),
            encode(0.0719453 * x - 0.2289914 * y + 1.4052427 * z)};
}

// Sections are read in file order: header, colour mode data, image resources, layers, then the
// merged image rows.
void TPSDGraphic::LoadFromStream(ByteSpan data) {
    TByteReader in(data);
    const TPsdHeader h = ReadHeader(in);
    const ByteSpan colourData = ReadSection(in);
    const ByteSpan profile = IccProfile(ReadSection(in));
    ReadSection(in); // layers and masks: the merged image needs none of it
    TColorMap palette{};
    if (h.Mode == pmIndexed) {
        // The colour table holds 768 bytes: all 256 reds, then all greens, then all blues.
        if (colourData.size() < 768) {
            RaiseBadImage("The Photoshop file has no colour table.");
        }
        for (size_t i = 0; i < palette.size(); ++i) {
            palette[i] = {colourData[i], colourData[256 + i], colourData[512 + i]};
        }
    }
    const TChannelRows rows(in, h);

    TBitmap picture;
    StartPicture(picture, h.Width, h.Height, rows.MaxPixels(), kFormat);
    const auto width = static_cast<int32_t>(h.Width);
    const auto rowBytes = static_cast<size_t>(h.RowBytes);
    // Holds one row of each colour channel back to back, each rowBytes long, refilled for every
    // picture row.
    std::vector<uint8_t> buffer(rowBytes * static_cast<size_t>(h.ColourChannels));
    const bool wide = h.Depth == 16;
    // Sample x of channel c at full precision (0..65535 or 0..255).
    auto sample = [&](int64_t c, int32_t x) -> uint32_t {
        const uint8_t* p = buffer.data() + static_cast<size_t>(c) * rowBytes;
        const auto i = static_cast<size_t>(x);
        // 16-bit samples are big-endian.
        return wide ? static_cast<uint32_t>(p[i * 2] << 8 | p[i * 2 + 1]) : p[i];
    };
    auto byte = [&](int64_t c, int32_t x) -> uint8_t {
        return wide ? Scale16To8(sample(c, x)) : static_cast<uint8_t>(sample(c, x));
    };
    const double full = wide ? 65535.0 : 255.0;
    // CMYK goes through its profile here, as no working bitmap can hold it.
    const std::shared_ptr<const TSrgbTransform> cmykTransform =
        h.Mode == pmCmyk ? SrgbTransformFor(profile, TColourInput::CmykInverted) : nullptr;
    std::vector<uint8_t> cmykRow(cmykTransform ? static_cast<size_t>(width) * 4 : 0);
    for (int32_t y = 0; y < picture.Height(); ++y) {
        for (int64_t c = 0; c < h.ColourChannels; ++c) {
            rows.Read(
                c, y,
                std::span<uint8_t>(buffer).subspan(static_cast<size_t>(c) * rowBytes, rowBytes));
        }
        uint8_t* row = picture.ScanLine(y);
        if (cmykTransform) {
            for (int32_t x = 0; x < width; ++x) {
                // Interleaves the four 8-bit channel samples per pixel, the layout the transform
                // converts from.
                for (int c = 0; c < 4; ++c) {
                    cmykRow[static_cast<size_t>(x) * 4 + static_cast<size_t>(c)] = byte(c, x);
                }
            }
            cmykTransform->Convert(cmykRow.data(), row, static_cast<uint32_t>(width));
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            switch (h.Mode) {
            case pmBitmap: {
                // Eight pixels a byte, most significant bit first, and a set bit is black. Pixel
                // 10 reads byte 1, shifted right by 5.
                const bool black = (buffer[static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
                const uint8_t v = black ? 0 : 255;
                PutRgb(row, x, v, v, v);
                break;
            }
            case pmIndexed:
                PutRgb(row, x, palette[buffer[static_cast<size_t>(x)]]);
                break;
            case pmRgb:
                PutRgb(row, x, byte(0, x), byte(1, x), byte(2, x));
                break;
            case pmCmyk: {
                // Stored inverted: 255 is no ink.
                const uint32_t k = byte(3, x);
                auto ink = [&](int64_t c) {
                    return static_cast<uint8_t>((byte(c, x) * k + 127) / 255);
                };
                PutRgb(row, x, ink(0), ink(1), ink(2));
                break;
            }
            case pmLab: {
                // L* maps the full sample range onto 0..100. a and b are centred on 128 or 32768;
                // a 16-bit a of 33024 gives 1.0.
                const double l = sample(0, x) * 100.0 / full;
                const double a = wide ? (sample(1, x) - 32768.0) / 256.0 : sample(1, x) - 128.0;
                const double b = wide ? (sample(2, x) - 32768.0) / 256.0 : sample(2, x) - 128.0;
                PutRgb(row, x, LabToRgb(l, a, b));
                break;
            }
            // Duotone is shown as grey from its first channel alone.
            default: { // grey and duotone
                const uint8_t v = byte(0, x);
                PutRgb(row, x, v, v, v);
                break;
            }
            }
        }
    }
    MutableImage().Assign(&picture);
    // CMYK pixels were already converted through the profile, so the profile is attached only to
    // pixels that were not.
    if (h.Mode != pmCmyk) {
        SetIccProfile(profile);
    }
}

} // namespace

// Registers the reader's graphic class under the name "TPSDGraphic".
const TGraphicClass TPSDGraphicClassRef = GraphicClassOf<TPSDGraphic>("TPSDGraphic");

} // namespace quillora
