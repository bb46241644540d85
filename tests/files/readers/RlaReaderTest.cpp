#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include "files/ReaderFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillora {
namespace {

using test::At;
using test::Rgb;
using test::TBytes;

// Runs of two or more as (n - 1, byte), the rest as (-n, bytes...).
std::vector<uint8_t> EncodeRecord(const std::vector<uint8_t>& line) {
    TBytes out;
    test::SplitPackets(
        line, 2, 128,
        [&](size_t count, uint8_t value) { out.U8(static_cast<int>(count - 1)).U8(value); },
        [&](size_t first, size_t count) {
            out.U8(256 - static_cast<int>(count));
            for (size_t k = 0; k < count; ++k) {
                out.U8(line[first + k]);
            }
        });
    return out.Data();
}

struct TRlaLayout {
    int Left = 0;
    int Bottom = 0;
    int Width = 1;
    int Height = 1;
    int Channels = 3; // as written in the header
    int Mattes = 0;
    bool Rpf = false;
    int Bits = 8; // RPF only; above 8, samples are two bytes
};

// sample(x, y, c) with y from the top; channel c runs over colour then matte
// channels.
TBytes Rla(const TRlaLayout& s, const std::function<int(int, int, int)>& sample) {
    TBytes out;
    const int right = s.Left + s.Width - 1;
    const int top = s.Bottom + s.Height - 1;
    out.U16BE(s.Left - 5).U16BE(right + 5).U16BE(s.Bottom - 5).U16BE(top + 5); // full window
    out.U16BE(s.Left).U16BE(right).U16BE(s.Bottom).U16BE(top);
    out.U16BE(1)
        .U16BE(s.Bits > 8 ? 1 : 0)
        .U16BE(s.Channels)
        .U16BE(s.Mattes)
        .U16BE(0)
        .U16BE(s.Rpf ? 0xFFFE : 0);
    out.Text("2.2", 16).PadTo(580).Text("rgb", 32).U16BE(0);
    if (s.Rpf) {
        out.PadTo(658).U16BE(s.Bits).U16BE(0).U16BE(8);
    }
    out.PadTo(740);
    const int stored = (s.Channels == 0 ? 3 : s.Channels) + s.Mattes;
    std::vector<std::vector<uint8_t>> lines; // file order: bottom line first
    for (int fileRow = 0; fileRow < s.Height; ++fileRow) {
        TBytes line;
        for (int c = 0; c < stored; ++c) {
            // Two-byte samples: the high bytes of the line, then the low bytes.
            std::vector<uint8_t> high;
            std::vector<uint8_t> low;
            for (int x = 0; x < s.Width; ++x) {
                const int v = sample(x, s.Height - 1 - fileRow, c);
                high.push_back(static_cast<uint8_t>(s.Bits > 8 ? v >> 8 : v));
                low.push_back(static_cast<uint8_t>(v & 0xFF));
            }
            TBytes record;
            record.Bytes(EncodeRecord(high));
            if (s.Bits > 8) {
                record.Bytes(EncodeRecord(low));
            }
            line.U16BE(static_cast<int>(record.Size())).Bytes(record);
        }
        lines.push_back(line.Data());
    }
    size_t offset = 740 + 4 * lines.size();
    for (const auto& line : lines) {
        out.U32BE(static_cast<int64_t>(offset));
        offset += line.size();
    }
    for (const auto& line : lines) {
        out.Bytes(line);
    }
    return out;
}

int Sample(int x, int y, int c) {
    return x < 3 ? 30 * c + 7 : (x * 53 + y * 29 + c * 61) % 256;
}

TEST(RlaReaderTest, FixtureFilesMatchTheirReferences) {
    test::ExpectFixturesMatch(TRLAGraphicClassRef, "rla");
}

TEST(RlaReaderTest, ColourChannelsOfTheActiveWindowBottomUp) {
    const int w = 11;
    const int h = 4;
    // RGB with and without a matte, the old zero channel count, an RPF file,
    // and a window that does not start at the origin.
    const std::vector<TRlaLayout> specs = {{0, 0, w, h, 3, 0, false},
                                           {0, 0, w, h, 3, 1, false},
                                           {0, 0, w, h, 0, 0, false},
                                           {0, 0, w, h, 3, 1, true},
                                           {-20, 100, w, h, 3, 0, false}};
    for (const TRlaLayout& layout : specs) {
        const test::RgbImage image = test::Decode(TRLAGraphicClassRef, Rla(layout, Sample));
        ASSERT_EQ(image.Width, w);
        ASSERT_EQ(image.Height, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(At(image, x, y), (Rgb{Sample(x, y, 0), Sample(x, y, 1), Sample(x, y, 2)}))
                    << "channels " << layout.Channels << " mattes " << layout.Mattes << " at " << x
                    << "," << y;
            }
        }
    }
    const test::RgbImage grey =
        test::Decode(TRLAGraphicClassRef, Rla({0, 0, w, h, 1, 1, false}, Sample));
    EXPECT_EQ(At(grey, 5, 2), (Rgb{Sample(5, 2, 0), Sample(5, 2, 0), Sample(5, 2, 0)}));
}

TEST(RlaReaderTest, WiderSamplesScaleByTheirBitCount) {
    // 16-bit samples v * 257 and 10-bit samples v * 1023 / 255 come back as v.
    for (int bits : {16, 10}) {
        const int maxValue = (1 << bits) - 1;
        const TRlaLayout layout{0, 0, 9, 2, 3, 0, true, bits};
        const test::RgbImage image =
            test::Decode(TRLAGraphicClassRef, Rla(layout, [&](int x, int y, int c) {
                             return (Sample(x, y, c) * maxValue + 127) / 255;
                         }));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 9; ++x) {
                ASSERT_EQ(At(image, x, y), (Rgb{Sample(x, y, 0), Sample(x, y, 1), Sample(x, y, 2)}))
                    << bits << " bits at " << x << "," << y;
            }
        }
    }
    // Floating-point samples are refused.
    EXPECT_THROW(test::Decode(TRLAGraphicClassRef, Rla({0, 0, 2, 2, 3, 0, true, 32}, Sample)),
                 EInvalidGraphic);
}

TEST(RlaReaderTest, BadFilesFailCleanly) {
    const TBytes good = Rla({0, 0, 6, 3, 3, 0, false}, Sample);
    EXPECT_NO_THROW(test::Decode(TRLAGraphicClassRef, good));
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good.Data();
        bytes[at] = value;
        return bytes;
    };
    const size_t firstRecord = 740 + 3 * 4 + 2;
    // Right before left, top below bottom, 16-bit storage, a negative channel
    // count, an offset past the end, a run past the line, a record too short.
    for (const auto& bad : {with(10, 0xFF), with(14, 0xFF), with(19, 2), with(20, 0x80),
                            with(740, 0x7F), with(firstRecord, 0x20), with(firstRecord - 1, 1)}) {
        EXPECT_THROW(test::Decode(TRLAGraphicClassRef, bad), Exception);
    }
    EXPECT_THROW(test::Decode(TRLAGraphicClassRef, with(firstRecord, 0x20)), EInvalidGraphic);
    EXPECT_THROW(test::Decode(TRLAGraphicClassRef, with(740, 0x7F)), EReadError);
    for (size_t size : {size_t{0}, size_t{300}, size_t{745}, good.Size() - 1}) {
        const std::vector<uint8_t> cut(good.Data().begin(),
                                       good.Data().begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW(test::Decode(TRLAGraphicClassRef, cut), EReadError) << size;
    }
    // A 32767 x 32767 window whose offset table is missing.
    TBytes huge;
    huge.PadTo(8).U16BE(0).U16BE(0x7FFE).U16BE(0).U16BE(0x7FFE).PadTo(740);
    huge.Fill(4, 0);
    EXPECT_THROW(test::Decode(TRLAGraphicClassRef, huge), EReadError);
}

} // namespace
} // namespace quillora
