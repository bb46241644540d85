// Wavefront RLA and RPF reader: the colour channels of the active window.
// Scan lines are stored bottom-up, each found through an offset table and
// holding one run-length encoded record per channel (for samples of more than
// 8 bits, the high bytes of the line, then the low bytes); matte and
// auxiliary channels follow the colour channels and are not needed.
#include "files/readers/GraphicClasses.h"
#include "files/readers/PictureStart.h"
#include "files/readers/SampleConversion.h"
#include "files/readers/SignedRuns.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"

#include <algorithm>
#include <vector>

namespace quillora {

namespace {

const char* const kFormat = "RLA";
constexpr size_t kHeaderSize = 740;
constexpr uint16_t kRpfRevision = 0xFFFE;

class TRLAGraphic final : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TRLAGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override;
};

struct TRlaHeader {
    int64_t Width = 0;
    int64_t Height = 0;
    int Channels = 0; // colour channels used: 1 (grey) or 3
    int Bits = 8;     // significant bits of a sample, stored in 1 or 2 bytes
};

TRlaHeader ReadHeader(TByteReader& in) {
    TRlaHeader h;
    in.Skip(8); // the full window
    const int64_t left = static_cast<int16_t>(in.U16BE());
    const int64_t right = static_cast<int16_t>(in.U16BE());
    const int64_t bottom = static_cast<int16_t>(in.U16BE());
    const int64_t top = static_cast<int16_t>(in.U16BE());
    in.Skip(2); // frame
    const int storage = static_cast<int16_t>(in.U16BE());
    int channels = static_cast<int16_t>(in.U16BE());
    in.Skip(4); // matte and auxiliary channel counts
    const uint16_t revision = in.U16BE();
    in.Seek(658);
    const int channelBits = static_cast<int16_t>(in.U16BE());
    in.Seek(kHeaderSize);
    if (right < left || top < bottom || channels < 0) {
        RaiseInvalidFormat(kFormat);
    }
    // Only RPF files say how many bits a sample has; older files have 8.
    const bool rpf = revision == kRpfRevision || revision == kRpfRevision - 1;
    h.Bits = rpf && channelBits > 0 ? channelBits : 8;
    if (h.Bits > 16 || storage > (h.Bits > 8 ? 1 : 0)) {
        RaiseBadImage("RLA files with floating-point or 32-bit channels are not supported.");
    }
    h.Width = right - left + 1;
    h.Height = top - bottom + 1;
    // Old writers leave the count at 0 for RGB.
    h.Channels = channels == 0 || channels >= 3 ? 3 : 1;
    return h;
}

void TRLAGraphic::LoadFromStream(ByteSpan data) {
    TByteReader in(data);
    const TRlaHeader h = ReadHeader(in);
    if (static_cast<uint64_t>(h.Height) * 4 > in.Remaining()) {
        throw EReadError(SReadError);
    }
    const ByteSpan offsets = in.Read(static_cast<size_t>(h.Height) * 4);
    // A record is at most 65535 bytes of two-byte runs of 128.
    const uint64_t lineMax = (std::min<uint64_t>(data.size(), 65535) + 1) / 2 * 128;
    const size_t sampleBytes = h.Bits > 8 ? 2 : 1;
    const uint64_t maxPixels =
        static_cast<uint64_t>(h.Height) * std::min<uint64_t>(h.Width, lineMax / sampleBytes);

    TBitmap picture;
    StartPicture(picture, h.Width, h.Height, maxPixels, kFormat);
    const auto width = static_cast<size_t>(h.Width);
    const uint32_t maxValue = (1u << h.Bits) - 1;
    // Per channel: the high bytes of the line, then (for 2-byte samples) the low bytes.
    std::vector<uint8_t> lines(width * sampleBytes * static_cast<size_t>(h.Channels));
    auto channel = [&](int c) {
        return lines.data() + static_cast<size_t>(c) * width * sampleBytes;
    };
    auto value = [&](const uint8_t* samples, size_t x) -> uint8_t {
        const uint32_t v = sampleBytes == 1 ? samples[x] : samples[x] << 8 | samples[width + x];
        return static_cast<uint8_t>((std::min(v, maxValue) * 255 + maxValue / 2) / maxValue);
    };
    for (int32_t y = 0; y < picture.Height(); ++y) {
        // The first offset is the bottom scan line.
        const size_t entry = static_cast<size_t>(h.Height - 1 - y) * 4;
        const uint32_t offset = ReadU32(offsets, entry, TByteOrder::Big);
        TByteReader line(data);
        line.Seek(offset);
        for (int c = 0; c < h.Channels; ++c) {
            const uint16_t length = line.U16BE();
            UnpackSignedRuns(line.Read(length), std::span<uint8_t>(channel(c), width * sampleBytes),
                             TRunSign::Positive,
                             "An RLA scan line holds more pixels than the active window is wide.");
        }
        const uint8_t* r = channel(0);
        const uint8_t* g = channel(h.Channels == 3 ? 1 : 0);
        const uint8_t* b = channel(h.Channels == 3 ? 2 : 0);
        uint8_t* row = picture.ScanLine(y);
        for (size_t x = 0; x < width; ++x) {
            PutRgb(row, static_cast<int32_t>(x), value(r, x), value(g, x), value(b, x));
        }
    }
    MutableImage().Assign(&picture);
}

} // namespace

const TGraphicClass TRLAGraphicClassRef = GraphicClassOf<TRLAGraphic>("TRLAGraphic");

} // namespace quillora
