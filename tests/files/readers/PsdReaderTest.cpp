/*
 * Builds Photoshop PSD files in memory and checks what the PSD reader decodes from them. Psd()
 * writes the header, the colour-mode data, one empty image resource, a filler layer section and
 * the channel planes, either raw or PackBits-compressed. PackBits() packs each row for it. The
 * tests vary mode, depth, compression and layer-section length, then compare the decoded pixels
 * with the sample functions that wrote them. They also patch or truncate a valid file at known
 * offsets and check which exception class the reader throws.
 */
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

// PackBits as Photoshop writes it: runs of two or more, literals otherwise.
std::vector<uint8_t> PackBits(const std::vector<uint8_t>& row) {
    // A run of three equal bytes becomes 254 and the byte (254 read as a signed byte is -2), and a
    // single literal byte becomes 0 and the byte. Both packet kinds are capped at 128 bytes, the
    // most one header byte can describe.
    TBytes out;
    test::SplitPackets(
        row, 2, 128,
        [&](size_t count, uint8_t value) { out.U8(static_cast<int>(257 - count)).U8(value); },
        [&](size_t first, size_t count) {
            out.U8(static_cast<int>(count - 1));
            for (size_t k = 0; k < count; ++k) {
                out.U8(row[first + k]);
            }
        });
    return out.Data();
}

// Header values for Psd(). Mode and Depth are written exactly as the file stores them, so the
// tests pass PSD mode numbers directly. ColourData is copied verbatim into the colour-mode data
// section.
struct TPsdLayout {
    int Mode = 3;
    int Depth = 8;
    int Channels = 3;
    int Width = 1;
    int Height = 1;
    bool Rle = false;
    std::vector<uint8_t> ColourData = {};
    // The section is filled with 0xAB bytes, so a reader can only get past it by using its length.
    size_t LayerSection = 0; // bytes of a (skipped) layer section
};

// sample(x, y, c) is the stored sample (0..255, or 0..65535 at 16 bits);
// a bitmap file takes 0/1 bits.
TBytes Psd(const TPsdLayout& s, const std::function<int(int, int, int)>& sample) {
    // The fixed header is 26 bytes, all big-endian: signature, version 1, six reserved zero bytes,
    // channels, height, width, depth and mode.
    TBytes out;
    out.Text("8BPS").U16BE(1).Fill(6, 0).U16BE(s.Channels).U32BE(s.Height).U32BE(s.Width);
    out.U16BE(s.Depth).U16BE(s.Mode);
    // With empty colour data and an empty layer section, the compression field lands at offset 26
    // + 4 + 16 + 4 = 50, which BadFilesFailCleanly relies on.
    out.U32BE(static_cast<int64_t>(s.ColourData.size())).Bytes(s.ColourData);
    // The resource section length of 12 covers the signature, the 1005 id, an empty name padded to
    // two bytes, and a zero data size.
    out.U32BE(12).Text("8BIM").U16BE(1005).U16BE(0).U32BE(0); // one empty resource
    out.U32BE(static_cast<int64_t>(s.LayerSection)).Fill(s.LayerSection, 0xAB);
    // Rows are collected plane by plane: every row of channel 0, then every row of channel 1, and
    // so on, because the data section is stored in that order.
    std::vector<std::vector<uint8_t>> rows;
    for (int c = 0; c < s.Channels; ++c) {
        for (int y = 0; y < s.Height; ++y) {
            TBytes row;
            if (s.Depth == 1) {
                // One-bit rows pack eight pixels per byte, with the first pixel in the top bit.
                // With 11 pixels the row is 2 bytes, and pixel 9 sets bit 6 of the second byte.
                // The sample must therefore return only 0 or 1.
                std::vector<uint8_t> bits((s.Width + 7) / 8, 0);
                for (int x = 0; x < s.Width; ++x) {
                    bits[x / 8] |= static_cast<uint8_t>(sample(x, y, c) << (7 - x % 8));
                }
                row.Bytes(bits);
            }
            // The depth test in the loop condition keeps bitmap rows from also receiving byte
            // samples. Sixteen-bit samples are written big-endian.
            for (int x = 0; s.Depth > 1 && x < s.Width; ++x) {
                s.Depth == 8 ? row.U8(sample(x, y, c)) : row.U16BE(sample(x, y, c));
            }
            rows.push_back(row.Data());
        }
    }
    // Compression 1 means PackBits. It needs a table of packed byte counts, one per row in the
    // same plane-major order, ahead of all the packed rows, which is why each count is written as
    // its row is packed.
    out.U16BE(s.Rle ? 1 : 0);
    if (s.Rle) {
        std::vector<std::vector<uint8_t>> packed;
        for (const auto& row : rows) {
            packed.push_back(PackBits(row));
            out.U16BE(static_cast<int>(packed.back().size()));
        }
        rows = packed;
    }
    for (const auto& row : rows) {
        out.Bytes(row);
    }
    return out;
}

// Columns 0 to 2 hold one constant per channel, giving PackBits runs, while later columns vary and
// come out as literals. RLE files therefore exercise both packet kinds.
int Sample8(int x, int y, int c) {
    return x < 3 ? 10 + c * 50 : (x * 41 + y * 13 + c * 97) % 256;
}

TEST(PsdReaderTest, FixtureFilesMatchTheirReferences) {
    test::ExpectFixturesMatch(TPSDGraphicClassRef, "psd");
}

TEST(PsdReaderTest, RgbAndGreyInEveryStorage) {
    const int w = 7;
    const int h = 3;
    for (int mode : {3, 1, 8}) {
        for (int depth : {8, 16}) {
            for (bool rle : {false, true}) {
                // The 37-byte layer section checks that the reader skips that section by its
                // stated length.
                for (size_t layers : {size_t{0}, size_t{37}}) {
                    // RGB with an alpha channel (not used), grey and duotone with one channel.
                    TPsdLayout s{.Mode = mode,
                                 .Depth = depth,
                                 .Channels = mode == 3 ? 4 : 1,
                                 .Width = w,
                                 .Height = h,
                                 .Rle = rle,
                                 .LayerSection = layers};
                    // Duotone files get 20 bytes of colour-mode data here. The expected pixels
                    // show the duotone image decoded as plain grey.
                    if (mode == 8) {
                        s.ColourData = std::vector<uint8_t>(20, 1);
                    }
                    // Sixteen-bit samples are written as v * 257 and still expected back as v, so
                    // the full range maps exactly (255 * 257 = 65535).
                    const int scale = depth == 8 ? 1 : 257;
                    const test::RgbImage image =
                        test::Decode(TPSDGraphicClassRef, Psd(s, [&](int x, int y, int c) {
                                         // The fourth RGB channel is written as 0, yet the
                                         // expected colours ignore it, so that channel must not
                                         // change the decoded result.
                                         return c == 3 ? 0 : Sample8(x, y, c) * scale;
                                     }));
                    ASSERT_EQ(image.Width, w);
                    ASSERT_EQ(image.Height, h);
                    for (int y = 0; y < h; ++y) {
                        for (int x = 0; x < w; ++x) {
                            const Rgb expected =
                                mode == 3
                                    ? Rgb{Sample8(x, y, 0), Sample8(x, y, 1), Sample8(x, y, 2)}
                                    : Rgb{Sample8(x, y, 0), Sample8(x, y, 0), Sample8(x, y, 0)};
                            ASSERT_EQ(At(image, x, y), expected)
                                << "mode " << mode << " depth " << depth << " rle " << rle << " at "
                                << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

TEST(PsdReaderTest, BitmapIndexedAndCmyk) {
    // Bitmap: a set bit is black; 11 pixels span two bytes.
    const TPsdLayout bitmap{
        .Mode = 0, .Depth = 1, .Channels = 1, .Width = 11, .Height = 2, .Rle = true};
    const test::RgbImage bits = test::Decode(
        TPSDGraphicClassRef, Psd(bitmap, [](int x, int y, int) { return (x + y) % 3 == 0; }));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 11; ++x) {
            const int v = (x + y) % 3 == 0 ? 0 : 255;
            EXPECT_EQ(At(bits, x, y), (Rgb{v, v, v})) << x << "," << y;
        }
    }

    TPsdLayout indexed{.Mode = 2, .Depth = 8, .Channels = 1, .Width = 3, .Height = 1};
    // The colour table is 768 bytes: 256 reds, then 256 greens, then 256 blues. Pixel x uses index
    // x * 100, so pixel 2 is index 200 and reads red 200, green 255 - 200 = 55 and blue 200 / 4 =
    // 50.
    for (int plane = 0; plane < 3; ++plane) {
        for (int i = 0; i < 256; ++i) {
            indexed.ColourData.push_back(static_cast<uint8_t>(plane == 0   ? i
                                                              : plane == 1 ? 255 - i
                                                                           : i / 4));
        }
    }
    const test::RgbImage pal =
        test::Decode(TPSDGraphicClassRef, Psd(indexed, [](int x, int, int) { return x * 100; }));
    EXPECT_EQ(At(pal, 0, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(At(pal, 2, 0), (Rgb{200, 55, 50}));

    // CMYK samples are stored inverted (255 = no ink); red = C' * K' / 255.
    const int cmyk[2][4] = {{255, 0, 0, 255}, {128, 255, 64, 200}};
    // Worked case for pixel 1: red = 128 * 200 / 255 = 100, green = 255 * 200 / 255 = 200, blue =
    // 64 * 200 / 255 = 50. The 16-bit variant also switches to RLE, so both storage forms are
    // covered.
    for (int depth : {8, 16}) {
        const TPsdLayout layout{
            .Mode = 4, .Depth = depth, .Channels = 4, .Width = 2, .Height = 1, .Rle = depth == 16};
        const test::RgbImage image = test::Decode(
            TPSDGraphicClassRef,
            Psd(layout, [&](int x, int, int c) { return cmyk[x][c] * (depth == 8 ? 1 : 257); }));
        EXPECT_EQ(At(image, 0, 0), (Rgb{255, 0, 0})) << depth;
        EXPECT_EQ(At(image, 1, 0), (Rgb{100, 200, 50})) << depth;
    }
}

TEST(PsdReaderTest, LabBecomesSrgb) {
    // White, black, mid grey (L 50 is sRGB 119), and a strong red (a > 0).
    const int lab[4][3] = {{255, 128, 128}, {0, 128, 128}, {128, 128, 128}, {135, 208, 180}};
    // Eight-bit Lab stores a and b with 128 as neutral. At 16 bits the test writes L as v * 257
    // but a and b as v * 257 - 128, so neutral 128 becomes 32896 - 128 = 32768, while L 255 still
    // reaches 65535.
    for (int depth : {8, 16}) {
        const TPsdLayout layout{.Mode = 9, .Depth = depth, .Channels = 3, .Width = 4, .Height = 1};
        const test::RgbImage image =
            test::Decode(TPSDGraphicClassRef, Psd(layout, [&](int x, int, int c) {
                             return depth == 8 ? lab[x][c] : lab[x][c] * 257 - (c ? 128 : 0);
                         }));
        EXPECT_EQ(At(image, 0, 0), (Rgb{255, 255, 255}));
        EXPECT_EQ(At(image, 1, 0), (Rgb{0, 0, 0}));
        const Rgb grey = At(image, 2, 0);
        EXPECT_NEAR(grey[0], 119, 1);
        EXPECT_EQ(grey[0], grey[1]);
        EXPECT_EQ(grey[1], grey[2]);
        const Rgb red = At(image, 3, 0);
        EXPECT_GT(red[0], 200);
        EXPECT_LT(red[1], 80);
        EXPECT_LT(red[2], 80);
    }
}

TEST(PsdReaderTest, BadFilesFailCleanly) {
    const TPsdLayout layout{
        .Mode = 3, .Depth = 8, .Channels = 3, .Width = 5, .Height = 2, .Rle = true};
    const TBytes good = Psd(layout, [](int x, int y, int c) { return x + y + c; });
    EXPECT_NO_THROW(test::Decode(TPSDGraphicClassRef, good));
    // Returns a copy of the valid file with the byte at offset `at` replaced.
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good.Data();
        bytes[at] = value;
        return bytes;
    };
    // Signature, version 2 (PSB), 32 bits, multichannel mode, fewer channels
    // than the mode needs, ZIP compression, a bitmap file with 8 bits, zero
    // width, a row count larger than the rest of the file, a run past the row.
    const size_t compression = 26 + 4 + 16 + 4;
    // Skips the compression field and the six 2-byte row counts (3 channels × 2 rows) to reach the
    // first PackBits header.
    const size_t firstRow = compression + 2 + 6 * 2;
    for (const auto& bad :
         {with(0, '7'), with(5, 2), with(23, 32), with(25, 7), with(13, 2), with(compression, 2),
          with(25, 0), with(21, 0), with(compression + 2, 0x40), with(firstRow, 0xF0)}) {
        EXPECT_THROW(test::Decode(TPSDGraphicClassRef, bad), Exception);
    }
    // Row 0 of channel 0 holds 0, 1, 2, 3, 4, which is one literal packet. Replacing its header
    // with 0xF0 asks for a run of 257 - 240 = 17 bytes in a 5-byte row, which counts as a data
    // fault rather than a short read.
    EXPECT_THROW(test::Decode(TPSDGraphicClassRef, with(firstRow, 0xF0)), EInvalidGraphic);
    // Setting the high byte of the first row count to 0x40 claims at least 16384 bytes for that
    // row, more than the file holds, so this case is a read error.
    EXPECT_THROW(test::Decode(TPSDGraphicClassRef, with(compression + 2, 0x40)), EReadError);
    // The cuts fall at the start, inside the header, inside the resource section, inside the
    // row-count table and one byte short of the end.
    for (size_t size : {size_t{0}, size_t{20}, size_t{40}, compression + 5, good.Size() - 1}) {
        const std::vector<uint8_t> cut(good.Data().begin(),
                                       good.Data().begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW(test::Decode(TPSDGraphicClassRef, cut), EReadError) << size;
    }
    // Indexed without a colour table.
    const TPsdLayout noTable{.Mode = 2, .Depth = 8, .Channels = 1, .Width = 1, .Height = 1};
    EXPECT_THROW(test::Decode(TPSDGraphicClassRef, Psd(noTable, [](int, int, int) { return 0; })),
                 EInvalidGraphic);
    // 30000 x 30000 RGB declared with a few bytes of raw or RLE data.
    for (bool rle : {false, true}) {
        // Declares 30000 × 30000 RGB with empty colour, resource and layer sections. The RLE
        // variant supplies only 90000 zero row counts (3 channels × 30000 rows) and the raw
        // variant 100 bytes. Either way the test expects EInvalidGraphic, not EReadError.
        TBytes huge;
        huge.Text("8BPS").U16BE(1).Fill(6, 0).U16BE(3).U32BE(30000).U32BE(30000).U16BE(8).U16BE(3);
        huge.U32BE(0).U32BE(0).U32BE(0).U16BE(rle ? 1 : 0);
        huge.Fill(rle ? 30000 * 3 * 2 : 100, 0);
        EXPECT_THROW(test::Decode(TPSDGraphicClassRef, huge), EInvalidGraphic) << rle;
    }
}

} // namespace
} // namespace quillora
