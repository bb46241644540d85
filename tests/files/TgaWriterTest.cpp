/*
 * The tests write bitmaps with WriteTga into a memory stream and check the bytes: the 18-byte
 * header, the run-length packets, the colour map that indexed pictures carry, limits on size, and
 * round trips through the TGA reader. DecodeRle parses the packets independently of the writer. It
 * records every header byte and expands the pixels, so a test can check both how the writer split
 * a row into packets and that the pixels equal the bitmap's scan lines. Pixel data starts at
 * offset 18, or at 786 when a 768-byte colour map comes first.
 */
#include "files/TgaWriter.h"
#include "complib/bitmapStuff.h"
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quillora {
namespace {

using Bytes = std::vector<uint8_t>;

// A fresh stream for each call, so the returned bytes hold exactly one file.
Bytes Tga(const TBitmap& bitmap) {
    TMemoryStream stream;
    WriteTga(bitmap, stream);
    return stream.Bytes();
}

// A one-row 24-bit picture whose pixels are numbered colours: pixel i has
// colour (ids[i], 2 * ids[i], 3), so equal ids are equal pixels.
std::unique_ptr<TBitmap> Row(const std::vector<int>& ids) {
    return test::MakeBitmap(static_cast<int32_t>(ids.size()), 1,
                            [&ids](int x, int) { return RGBColor(ids[x], 2 * ids[x], 3); });
}

struct Decoded {
    Bytes Headers; // every packet's header byte, in order
    Bytes Pixels;  // the expanded pixel bytes, top row first
};

// An independent reading of the packets that also proves no packet spans two
// rows and nothing follows the last row.
Decoded DecodeRle(const Bytes& file, int width, int height, int bytesPerPixel, size_t offset) {
    Decoded result;
    size_t at = offset;
    for (int y = 0; y < height; ++y) {
        int done = 0;
        while (done < width) {
            // EXPECT rather than ASSERT lets the loop go on; if the data is short, file.at throws
            // and gtest reports the exception.
            EXPECT_LT(at, file.size());
            const uint8_t header = file.at(at++);
            result.Headers.push_back(header);
            // The low seven bits hold count minus one, so 0x00 is one pixel and 0x7F is 128; bit 7
            // marks a run packet.
            const int count = (header & 0x7F) + 1;
            EXPECT_LE(done + count, width) << "packet crosses the end of row " << y;
            // A run packet stores its pixel once and a raw packet stores each pixel, so at 3 bytes
            // per pixel header 0x81 covers 2 pixels in 3 bytes and header 0x01 covers 2 pixels in
            // 6 bytes.
            const size_t stored = static_cast<size_t>((header & 0x80) ? 1 : count) * bytesPerPixel;
            for (int i = 0; i < count; ++i) {
                // A run packet reads the same single pixel each time; a raw packet steps through
                // its pixels.
                const size_t source = at + ((header & 0x80) ? 0 : i * bytesPerPixel);
                result.Pixels.insert(result.Pixels.end(), file.begin() + source,
                                     file.begin() + source + bytesPerPixel);
            }
            at += stored;
            done += count;
        }
    }
    EXPECT_EQ(at, file.size()) << "bytes after the pixel data";
    return result;
}

TEST(TgaWriter, HeaderOfATrueColourPicture) {
    auto picture = test::MakeBitmap(640, 480, [](int, int) { return clWhite; });
    const Bytes file = Tga(*picture);
    // Id length 0, no colour map, type 10 (run-length true colour), an empty map spec, origin 0,0,
    // width 0x0280 = 640, height 0x01E0 = 480, 24 bits, and descriptor 0x20 for a top-left origin.
    const Bytes header = {0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x18, 0x00,
                          0x00, 0x00, 0x00, 0x80, 0x02, 0xE0, 0x01, 0x18, 0x20};
    ASSERT_GT(file.size(), 18u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), header);
    // Directly followed by the top row: runs of 128, 128, 128, 128, 128.
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 22), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(TgaWriter, OnePixel) {
    auto picture = test::MakeBitmap(1, 1, [](int, int) { return RGBColor(0x11, 0x22, 0x33); });
    const Bytes file = Tga(*picture);
    // 22 bytes is the 18-byte header plus one packet header and one 3-byte pixel.
    ASSERT_EQ(file.size(), 22u);
    EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 18),
              (Bytes{0x01, 0x00, 0x01, 0x00, 0x18, 0x20}));
    // A raw packet of one pixel, stored blue, green, red.
    EXPECT_EQ(Bytes(file.begin() + 18, file.end()), (Bytes{0x00, 0x33, 0x22, 0x11}));
}

TEST(TgaWriter, PacketRules) {
    auto repeat = [](int id, int count) {
        return std::vector<int>(static_cast<size_t>(count), id);
    };
    auto distinct = [](int count) {
        std::vector<int> ids;
        for (int i = 0; i < count; ++i) {
            // Neighbouring ids never share a residue, so no two adjacent pixels are equal for any
            // count.
            ids.push_back(i % 250);
        }
        return ids;
    };
    auto join = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // For {1, 2, 2, 3} the writer makes raw 1 (0x00), run 2 (0x81) and raw 1 (0x00). For 300 equal
    // pixels it makes runs of 128, 128 and 44 (0x80 + 43 = 0xAB). For distinct(200) it makes 128
    // raw, then 71 of the remaining 72 (0x46), then 1.
    const std::pair<std::vector<int>, Bytes> cases[] = {
        {{1, 2}, {0x00, 0x00}},
        {{1, 2, 3}, {0x01, 0x00}},
        {{1, 2, 2, 3}, {0x00, 0x81, 0x00}},
        {repeat(7, 300), {0xFF, 0xFF, 0xAB}},
        {repeat(7, 129), {0xFF, 0x00}},
        {repeat(7, 130), {0xFF, 0x81}},
        {repeat(7, 2), {0x81}},
        // All different: 128 while more than 129 remain, the rest but one, one.
        {distinct(200), {0x7F, 0x46, 0x00}},
        {distinct(129), {0x7F, 0x00}},
        {distinct(130), {0x7F, 0x00, 0x00}},
        // A raw packet stops just before the first equal pair.
        {join({1, 2, 3}, repeat(4, 3)), {0x02, 0x82}},
        {join(distinct(5), {9}), {0x04, 0x00}},
    };
    for (const auto& [ids, headers] : cases) {
        auto picture = Row(ids);
        const Bytes file = Tga(*picture);
        const int width = static_cast<int>(ids.size());
        // One row of 3-byte pixels after the 18-byte header.
        const Decoded decoded = DecodeRle(file, width, 1, 3, 18);
        EXPECT_EQ(decoded.Headers, headers) << "width " << width;
        EXPECT_EQ(decoded.Pixels, Bytes(picture->ScanLine(0), picture->ScanLine(0) + 3 * width));
    }
}

TEST(TgaWriter, RowsAreTopFirstAndEncodedApart) {
    // Equal rows must not merge into one packet.
    auto picture = test::MakeBitmap(37, 23, [](int x, int y) {
        // Row 0 is one colour, so the first packet must be a run that covers the whole row.
        return y == 0 ? RGBColor(255, 0, 0) : RGBColor((x / 5) * 30, (x * y) % 3, y % 2);
    });
    const Bytes file = Tga(*picture);
    const Decoded decoded = DecodeRle(file, 37, 23, 3, 18);
    Bytes expected;
    for (int y = 0; y < 23; ++y) {
        expected.insert(expected.end(), picture->ScanLine(y), picture->ScanLine(y) + 37 * 3);
    }
    EXPECT_EQ(decoded.Pixels, expected);
    // 37 equal pixels make a single run, 0x80 + 36.
    EXPECT_EQ(decoded.Headers.front(), 0x80 + 36);
}

TEST(TgaWriter, BytesPerPixelFollowThePixelFormat) {
    // 15, 16 and 32 bits: the stored bytes of each pixel as they are; for 32
    // bits the fourth byte takes part in the comparison.
    for (const TPixelFormat format : {pf15bit, pf16bit, pf32bit}) {
        auto picture =
            test::MakeBitmap(4, 2, [](int x, int y) { return RGBColor(x * 64, y * 99, 8); });
        picture->SetPixelFormat(format);
        // 15-bit pixels are stored in 2 bytes, as 16-bit ones are, so both formats report 16 bits
        // at byte 16.
        const int bpp = format == pf32bit ? 4 : 2;
        if (format == pf32bit) {
            // Pixel 1 becomes a copy of pixel 0 that differs only in its fourth byte; if that byte
            // were ignored, the first packet would be the run 0x81 rather than raw 3 (0x02).
            uint8_t* top = picture->ScanLine(0);
            std::memcpy(top + 4, top, 4);
            top[7] = 0x55; // same colour as pixel 0, another fourth byte
        }
        const Bytes file = Tga(*picture);
        EXPECT_EQ(file[1], 0);
        EXPECT_EQ(file[2], 10);
        EXPECT_EQ(file[16], 8 * bpp);
        const Decoded decoded = DecodeRle(file, 4, 2, bpp, 18);
        Bytes expected;
        for (int y = 0; y < 2; ++y) {
            expected.insert(expected.end(), picture->ScanLine(y), picture->ScanLine(y) + 4 * bpp);
        }
        EXPECT_EQ(decoded.Pixels, expected) << format;
        EXPECT_EQ(decoded.Headers[0], 0x02) << format;
    }
}

TEST(TgaWriter, IndexedPicturesCarryAColourMap) {
    TBitmap picture;
    picture.SetPixelFormat(pf8bit);
    const std::vector<TPaletteEntry> table = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    picture.SetColorTable(table);
    picture.SetSize(3, 2);
    for (int y = 0; y < 2; ++y) {
        uint8_t* row = picture.ScanLine(y);
        row[0] = static_cast<uint8_t>(y);
        row[1] = 2;
        row[2] = 2;
    }
    const Bytes file = Tga(picture);
    ASSERT_GT(file.size(), 18u + 768u);
    // Colour map type 1, image type 9 (run-length colour-mapped), first map entry 0, map length
    // 0x0100 = 256 entries of 24 bits each.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0, 1, 9, 0, 0, 0, 1, 24}));
    EXPECT_EQ(file[16], 8);
    // The palette entries, written blue, green, red.
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 27),
              (Bytes{30, 20, 10, 60, 50, 40, 90, 80, 70}));
    // Map entries past the three used ones are zero up to 18 + 256 * 3 = 786.
    EXPECT_EQ(Bytes(file.begin() + 27, file.begin() + 786), Bytes(759, 0));
    EXPECT_EQ(DecodeRle(file, 3, 2, 1, 786).Pixels, (Bytes{0, 2, 2, 1, 2, 2}));

    // A 1-bit picture is written as 8-bit indices; the caller's copy stays.
    auto mono = test::MakeBitmap(9, 1, [](int x, int) { return x % 3 ? clWhite : clBlack; });
    mono->SetPixelFormat(pf1bit);
    const Bytes monoFile = Tga(*mono);
    EXPECT_EQ(mono->PixelFormat(), pf1bit);
    EXPECT_EQ(monoFile[2], 9);
    // The 1-bit picture's map starts with black and then white, so the indices in the data are 0
    // for black and 1 for white.
    EXPECT_EQ(Bytes(monoFile.begin() + 18, monoFile.begin() + 24), (Bytes{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(DecodeRle(monoFile, 9, 1, 1, 786).Pixels, (Bytes{0, 1, 1, 0, 1, 1, 0, 1, 1}));
}

TEST(TgaWriter, RoundTripsThroughTheTgaReader) {
    auto make = [](TPixelFormat format) {
        auto picture = test::MakeBitmap(150, 7, [](int x, int y) {
            return x < 60 ? RGBColor(200, 30, 9) : RGBColor((x * 7) % 256, y * 30, x / 3);
        });
        picture->SetPixelFormat(format);
        return picture;
    };
    // 16-bit pixels are stored as held (5-6-5), which TGA readers take for
    // 5-5-5, so they have no round trip.
    for (const TPixelFormat format : {pf24bit, pf32bit, pf15bit, pf8bit, pf4bit, pf1bit}) {
        auto picture = make(format);
        auto graphic = TTargaGraphicClassRef.Create();
        graphic->LoadFromStream(Tga(*picture));
        // MaxDiff gives a negative value when the two sizes differ, which the next line checks.
        const int diff = test::MaxDiff(test::ToRgb(*GraphicToBitmap(graphic.get(), true)),
                                       test::ToRgb(*picture));
        EXPECT_GE(diff, 0) << "sizes differ";
        // Widening 5-bit channels may round either way.
        EXPECT_LE(diff, format == pf15bit ? 1 : 0) << format;
    }
}

TEST(TgaWriter, EmptyAndOversizedPictures) {
    TBitmap empty;
    // A picture without size produces no bytes at all.
    EXPECT_TRUE(Tga(empty).empty());

    // Width and height are 16-bit header fields, so 70000 wide or 65536 high cannot be stored; the
    // writer throws before writing anything to the stream.
    for (const auto& [w, h] : {std::pair{70000, 1}, std::pair{1, 65536}}) {
        auto big = test::MakeBitmap(w, h, [](int, int) { return clBlack; });
        TMemoryStream stream;
        EXPECT_THROW(WriteTga(*big, stream), EInvalidGraphic);
        EXPECT_TRUE(stream.Bytes().empty());
    }
    auto widest = test::MakeBitmap(65535, 1, [](int, int) { return clBlack; });
    const Bytes file = Tga(*widest);
    // 65535 is the largest width that fits, written little-endian as 0xFF 0xFF.
    EXPECT_EQ(file[12], 0xFF);
    EXPECT_EQ(file[13], 0xFF);
}

} // namespace
} // namespace quillora
