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

// sample(x, y, c) for y counted from the top.
using TSampleFn = std::function<int(int, int, int)>;

struct TSgiLayout {
    int Width = 1;
    int Height = 1;
    int Channels = 3;
    int Bps = 1;
    bool Rle = false;
    int Dimension = 3;
};

void Sample(TBytes& out, int bps, int v) {
    bps == 1 ? out.U8(v) : out.U16BE(v);
}

// Run-length encodes a row: repeats of three or more as runs, the rest as
// literal packets, packets of at most 127 samples; a 0 ends the row.
std::vector<uint8_t> EncodeRow(const std::vector<int>& row, int bps) {
    TBytes out;
    test::SplitPackets(
        row, 3, 127,
        [&](size_t count, int value) {
            Sample(out, bps, static_cast<int>(count));
            Sample(out, bps, value);
        },
        [&](size_t first, size_t count) {
            Sample(out, bps, 0x80 | static_cast<int>(count));
            for (size_t k = 0; k < count; ++k) {
                Sample(out, bps, row[first + k]);
            }
        });
    Sample(out, bps, 0);
    return out.Data();
}

TBytes Sgi(const TSgiLayout& s, const TSampleFn& sample) {
    TBytes out;
    out.U16BE(474).U8(s.Rle ? 1 : 0).U8(s.Bps).U16BE(s.Dimension);
    out.U16BE(s.Width).U16BE(s.Height).U16BE(s.Channels);
    out.U32BE(0).U32BE(s.Bps == 1 ? 255 : 65535).U32BE(0).Text("fixture", 80).U32BE(0).PadTo(512);
    // Stored bottom row first, channel by channel.
    std::vector<std::vector<int>> rows;
    for (int c = 0; c < s.Channels; ++c) {
        for (int fileRow = 0; fileRow < s.Height; ++fileRow) {
            std::vector<int> row;
            for (int x = 0; x < s.Width; ++x) {
                row.push_back(sample(x, s.Height - 1 - fileRow, c));
            }
            rows.push_back(row);
        }
    }
    if (!s.Rle) {
        for (const auto& row : rows) {
            for (int v : row) {
                Sample(out, s.Bps, v);
            }
        }
        return out;
    }
    std::vector<std::vector<uint8_t>> encoded;
    for (const auto& row : rows) {
        encoded.push_back(EncodeRow(row, s.Bps));
    }
    size_t offset = 512 + rows.size() * 8;
    for (const auto& e : encoded) {
        out.U32BE(static_cast<int64_t>(offset));
        offset += e.size();
    }
    for (const auto& e : encoded) {
        out.U32BE(static_cast<int64_t>(e.size()));
    }
    for (const auto& e : encoded) {
        out.Bytes(e);
    }
    return out;
}

int Colour(int x, int y, int c) {
    // Runs of equal samples on the left, varied ones on the right.
    return x < 4 ? 40 * c + y : (x * 37 + y * 11 + c * 71) % 256;
}

TEST(SgiReaderTest, FixtureFilesMatchTheirReferences) {
    test::ExpectFixturesMatch(TSGIGraphicClassRef, "sgi");
}

TEST(SgiReaderTest, ChannelCountsStoragesAndDepths) {
    struct Case {
        int Channels;
        int Dimension;
        std::function<Rgb(int, int)> Expected;
    };
    auto ow = [](int c, int a) { return (c * a + 255 * (255 - a) + 127) / 255; };
    const std::vector<Case> cases = {
        {3, 3,
         [](int x, int y) {
             return Rgb{Colour(x, y, 0), Colour(x, y, 1), Colour(x, y, 2)};
         }},
        {1, 2,
         [](int x, int y) {
             return Rgb{Colour(x, y, 0), Colour(x, y, 0), Colour(x, y, 0)};
         }},
        {4, 3,
         [&](int x, int y) {
             const int a = Colour(x, y, 3);
             return Rgb{ow(Colour(x, y, 0), a), ow(Colour(x, y, 1), a), ow(Colour(x, y, 2), a)};
         }},
        {2, 3,
         [&](int x, int y) {
             const int v = ow(Colour(x, y, 0), Colour(x, y, 1));
             return Rgb{v, v, v};
         }},
        // Extra channels beyond RGBA are ignored.
        {5, 3,
         [&](int x, int y) {
             const int a = Colour(x, y, 3);
             return Rgb{ow(Colour(x, y, 0), a), ow(Colour(x, y, 1), a), ow(Colour(x, y, 2), a)};
         }},
    };
    const int w = 9;
    const int h = 4;
    for (const Case& c : cases) {
        for (bool rle : {false, true}) {
            for (int bps : {1, 2}) {
                const TSgiLayout layout{w, h, c.Channels, bps, rle, c.Dimension};
                // 16-bit samples are the 8-bit ones times 257, so they scale back exactly.
                const TBytes file = Sgi(layout, [&](int x, int y, int ch) {
                    return Colour(x, y, ch) * (bps == 1 ? 1 : 257);
                });
                const test::RgbImage image = test::Decode(TSGIGraphicClassRef, file);
                ASSERT_EQ(image.Width, w);
                ASSERT_EQ(image.Height, h);
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        ASSERT_EQ(At(image, x, y), c.Expected(x, y))
                            << "channels " << c.Channels << " rle " << rle << " bps " << bps
                            << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(SgiReaderTest, SixteenBitSamplesRoundAndAlphaUsesFullPrecision) {
    const TSgiLayout layout{2, 1, 4, 2, false, 3};
    // Pixel 0: opaque 0x80FF scales to round(33023 * 255 / 65535) = 128.
    // Pixel 1: black at alpha 0x8000 gives 65535 - 32768 = 32767 over white, 127 in 8 bits.
    const int samples[2][4] = {{0x80FF, 0x80FF, 0x80FF, 65535}, {0, 0, 0, 0x8000}};
    const test::RgbImage image = test::Decode(
        TSGIGraphicClassRef, Sgi(layout, [&](int x, int, int c) { return samples[x][c]; }));
    EXPECT_EQ(At(image, 0, 0), (Rgb{128, 128, 128}));
    EXPECT_EQ(At(image, 1, 0), (Rgb{127, 127, 127}));
}

TEST(SgiReaderTest, SharedRowsAndAWrongLengthTable) {
    // Two rows stored once and a length table of zeros, as some writers leave it.
    TBytes file;
    file.U16BE(474).U8(1).U8(1).U16BE(2).U16BE(3).U16BE(2).U16BE(1).PadTo(512);
    file.U32BE(528).U32BE(528).U32BE(0).U32BE(0);
    file.U8(3).U8(99).U8(0);
    const test::RgbImage image = test::Decode(TSGIGraphicClassRef, file);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(At(image, x, y), (Rgb{99, 99, 99}));
        }
    }
    // A one-dimensional file is a single row whatever the height says.
    const TBytes line = Sgi({3, 1, 1, 1, false, 1}, [](int x, int, int) { return x * 100; });
    const test::RgbImage one = test::Decode(TSGIGraphicClassRef, line);
    EXPECT_EQ(one.Height, 1);
    EXPECT_EQ(At(one, 2, 0), (Rgb{200, 200, 200}));
}

TEST(SgiReaderTest, BadFilesFailCleanly) {
    const TBytes good = Sgi({5, 3, 3, 1, true, 3}, [](int x, int y, int c) { return x + y + c; });
    EXPECT_NO_THROW(test::Decode(TSGIGraphicClassRef, good));
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good.Data();
        bytes[at] = value;
        return bytes;
    };
    // Bad magic, storage, depth, dimension, no channels, colour-map file,
    // zero width, a row start past the end, a run longer than the row, a row
    // ending early.
    const size_t firstRow = 512 + 9 * 8;
    for (const auto& bad :
         {with(0, 0), with(2, 2), with(3, 3), with(5, 4), with(11, 0), with(107, 3), with(7, 0),
          with(512, 0x7F), with(firstRow, 0x06), with(firstRow, 0x83)}) {
        EXPECT_THROW(test::Decode(TSGIGraphicClassRef, bad), Exception);
    }
    EXPECT_THROW(test::Decode(TSGIGraphicClassRef, with(512, 0x7F)), EReadError);
    EXPECT_THROW(test::Decode(TSGIGraphicClassRef, with(firstRow, 0x06)), EInvalidGraphic);
    for (size_t size : {size_t{0}, size_t{100}, size_t{530}, good.Size() - 2}) {
        const std::vector<uint8_t> cut(good.Data().begin(),
                                       good.Data().begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW(test::Decode(TSGIGraphicClassRef, cut), EReadError) << size;
    }
    // Verbatim 65535 x 65535 x 4 with no data, and RLE tables claiming more
    // rows than the file holds.
    TBytes huge;
    huge.U16BE(474).U8(0).U8(2).U16BE(3).U16BE(65535).U16BE(65535).U16BE(4).PadTo(600);
    EXPECT_THROW(test::Decode(TSGIGraphicClassRef, huge), EInvalidGraphic);
    TBytes tables;
    tables.U16BE(474).U8(1).U8(1).U16BE(3).U16BE(65535).U16BE(65535).U16BE(4).PadTo(600);
    EXPECT_THROW(test::Decode(TSGIGraphicClassRef, tables), EReadError);
}

} // namespace
} // namespace quillora
