// SGI image reader: verbatim and run-length encoded files of one to four
// channels (grey, grey and alpha, RGB, RGBA) with 8 or 16 bits per sample.
// Alpha is composed over white, as every picture ends up on a white page.
#include "files/readers/GraphicClasses.h"
#include "files/readers/PictureStart.h"
#include "files/readers/SampleConversion.h"
#include "platform/DamageReport.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"

#include <algorithm>
#include <vector>

namespace quillora {

namespace {

const char* const kFormat = "SGI";
// Both the verbatim channel planes and the RLE offset tables start at this fixed offset, right
// after the header.
constexpr size_t kHeaderSize = 512;

class TSGIGraphic final : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TSGIGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override;
};

// Header fields after validation: dimension 1 or 2 forces Channels to 1, while a three-dimensional
// file may declare more than four channels.
struct TSgiHeader {
    bool Rle = false;
    int BytesPerSample = 1;
    int64_t Width = 0;
    int64_t Height = 0;
    int64_t Channels = 0; // as stored
};

TSgiHeader ReadHeader(TByteReader& in) {
    TSgiHeader h;
    // 474 is the SGI magic number; any other value is rejected before any other field is trusted.
    if (in.U16BE() != 474) {
        RaiseInvalidFormat(kFormat);
    }
    const uint8_t storage = in.U8();
    h.BytesPerSample = in.U8();
    const uint16_t dimension = in.U16BE();
    h.Width = in.U16BE();
    h.Height = in.U16BE();
    h.Channels = in.U16BE();
    in.Skip(92); // pixel range, dummy, name
    const uint32_t colorMap = in.U32BE();
    in.Seek(kHeaderSize);
    if (storage > 1 || (h.BytesPerSample != 1 && h.BytesPerSample != 2) || dimension < 1 ||
        dimension > 3) {
        RaiseInvalidFormat(kFormat);
    }
    if (colorMap != 0) {
        RaiseBadImage("SGI colour-map and dithered files are not supported.");
    }
    h.Rle = storage == 1;
    // A one-dimensional image is a single row whatever Height holds, and images of one or two
    // dimensions carry one channel.
    if (dimension == 1) {
        h.Height = 1;
    }
    if (dimension < 3) {
        // A zero channel count is only reported as damage here and then read as one grey channel;
        // for three-dimensional files it is fatal below.
        if (h.Channels == 0) {
            ReportDamage("the header declares no channels");
        }
        h.Channels = 1;
    }
    if (h.Channels == 0) {
        RaiseInvalidFormat(kFormat);
    }
    return h;
}

// Reads one row of samples; the row offsets may share data (identical rows
// are often stored once), and the length table is not trusted.
class TRowSource {
  public:
    // Only the start table is kept. Both tables must still fit, at 8 bytes per entry: e.g. Height
    // 100 and 3 channels need 2400 bytes after the header. Read never uses the length table and
    // stops at a zero count instead.
    TRowSource(ByteSpan data, const TSgiHeader& h) : FData(data), FHeader(h) {
        if (h.Rle) {
            const uint64_t entries =
                static_cast<uint64_t>(h.Height) * static_cast<uint64_t>(h.Channels);
            TByteReader tables(data);
            tables.Seek(kHeaderSize);
            // Both tables must be present before any of them is used.
            if (entries * 8 > tables.Remaining()) {
                throw EReadError(SReadError);
            }
            FStarts = tables.Read(static_cast<size_t>(entries) * 4);
        }
    }

    // Row 0 is the bottom row, as the file stores it.
    void Read(int64_t row, int64_t channel, std::span<uint16_t> samples) const {
        // Verbatim files store each channel as Height consecutive rows of width * bps bytes, so
        // row r of channel c sits at the header plus (c * Height + r) * width * bps. E.g. width
        // 10, 2-byte samples, Height 5, channel 1, row 2: 512 + 7 * 20 = 652.
        const auto width = static_cast<uint64_t>(FHeader.Width);
        const auto bps = static_cast<uint64_t>(FHeader.BytesPerSample);
        TByteReader in(FData);
        if (!FHeader.Rle) {
            const uint64_t index = static_cast<uint64_t>(channel * FHeader.Height + row);
            in.Seek(static_cast<size_t>(kHeaderSize + index * width * bps));
            for (uint16_t& s : samples) {
                s = Sample(in);
            }
            return;
        }
        // The start table is channel-major too, with one 4-byte big-endian entry per row.
        const size_t entry = static_cast<size_t>(channel * FHeader.Height + row) * 4;
        const uint32_t start = ReadU32(FStarts, entry, TByteOrder::Big);
        in.Seek(start);
        size_t filled = 0;
        for (;;) {
            // Counts are read at sample width, so with 2-byte samples the count is the low byte of
            // a 16-bit word. Bit 7 set copies count literal samples; bit 7 clear repeats the next
            // sample count times.
            const uint16_t code = Sample(in);
            const size_t count = code & 0x7F;
            // A zero count ends the row. The row must then be exactly full, so a short row fails
            // below instead of keeping samples from the previous row.
            if (count == 0) {
                break;
            }
            // Checked before writing, so a packet cannot run past the span.
            if (count > samples.size() - filled) {
                RaiseBadImage("An SGI row holds more samples than the picture is wide.");
            }
            if (code & 0x80) {
                for (size_t i = 0; i < count; ++i) {
                    samples[filled++] = Sample(in);
                }
            } else {
                std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(filled), count,
                            Sample(in));
                filled += count;
            }
        }
        if (filled != samples.size()) {
            RaiseBadImage("An SGI row holds fewer samples than the picture is wide.");
        }
    }

  private:
    // Used for both plain samples and RLE count words, which is why counts take 2 bytes in 16-bit
    // files.
    uint16_t Sample(TByteReader& in) const {
        return FHeader.BytesPerSample == 1 ? in.U8() : in.U16BE();
    }

    ByteSpan FData;
    // Held by reference, so the header must outlive this object; in LoadFromStream h is a local
    // declared before rows.
    const TSgiHeader& FHeader;
    // Stays empty for verbatim files.
    ByteSpan FStarts;
};

void TSGIGraphic::LoadFromStream(ByteSpan data) {
    TByteReader in(data);
    const TSgiHeader h = ReadHeader(in);
    // Channels beyond the fourth are never read; e.g. five stored channels are read as RGBA.
    const int64_t used = std::min<int64_t>(h.Channels, 4);
    uint64_t maxPixels = 0;
    if (h.Rle) {
        // A row is at most the whole file of two-sample runs of 127.
        const uint64_t rowSamples = (data.size() / h.BytesPerSample + 1) / 2 * 127;
        maxPixels = static_cast<uint64_t>(h.Height) * std::min<uint64_t>(h.Width, rowSamples);
    } else {
        maxPixels = MaxPixelsForRows(h.Width, static_cast<uint64_t>(used * h.BytesPerSample),
                                     in.Remaining());
    }
    // Built before StartPicture, so a file too short for its offset tables fails before the
    // picture is set up.
    const TRowSource rows(data, h);

    TBitmap picture;
    StartPicture(picture, h.Width, h.Height, maxPixels, kFormat);
    const auto width = static_cast<size_t>(h.Width);
    const uint32_t full = h.BytesPerSample == 1 ? 255 : 65535;
    std::vector<uint16_t> samples(width * static_cast<size_t>(used));
    auto channel = [&](int64_t c) {
        return std::span<uint16_t>(samples).subspan(static_cast<size_t>(c) * width, width);
    };
    for (int32_t y = 0; y < picture.Height(); ++y) {
        for (int64_t c = 0; c < used; ++c) {
            // Stored rows run bottom-up, so picture row y reads stored row Height - 1 - y.
            rows.Read(h.Height - 1 - y, c, channel(c));
        }
        // Grey uses channel 0 for all three colours, and with two or four channels the last one is
        // alpha.
        const bool colour = used >= 3;
        const bool alpha = used == 2 || used == 4;
        const std::span<uint16_t> r = channel(0);
        const std::span<uint16_t> g = channel(colour ? 1 : 0);
        const std::span<uint16_t> b = channel(colour ? 2 : 0);
        const std::span<uint16_t> a = channel(alpha ? used - 1 : 0);
        auto out = [&](uint32_t v, size_t x) -> uint8_t {
            if (alpha) {
                const uint64_t cover = a[x];
                // Composes over white on the sample's own scale, with rounding. E.g. 8-bit v = 0
                // and a = 128 give (0 + 255 * 127 + 127) / 255 = 127.
                v = static_cast<uint32_t>((v * cover + uint64_t{full} * (full - cover) + full / 2) /
                                          full);
            }
            // 16-bit results drop to 8 bits only after composing, so alpha is applied at full
            // precision.
            return full == 255 ? static_cast<uint8_t>(v) : Scale16To8(v);
        };
        uint8_t* row = picture.ScanLine(y);
        for (size_t x = 0; x < width; ++x) {
            PutRgb(row, static_cast<int32_t>(x), out(r[x], x), out(g[x], x), out(b[x], x));
        }
    }
    MutableImage().Assign(&picture);
}

} // namespace

const TGraphicClass TSGIGraphicClassRef = GraphicClassOf<TSGIGraphic>("TSGIGraphic");

} // namespace quillora
