/*
 * Tests the PNG writer by taking its files apart. Chunks checks the signature and each CRC,
 * IdatStream joins the IDAT data, Inflate undoes zlib, and FilteredRows splits the result into
 * rows with their filter bytes. On top of these the tests pin header and palette bytes, the filter
 * chosen for each row, how IDAT is split, and the zlib settings. The files are also decoded by
 * libpng and by the program's own reader. Output must not change with the thread budget, and an
 * empty picture or a stream that refuses writes must raise.
 */
#include "files/PngWriter.h"
#include "complib/bitmapStuff.h"
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"
#include "platform/ThreadBudget.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

namespace quillora {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Png(const TBitmap& bitmap) {
    TMemoryStream stream;
    WritePng(bitmap, stream);
    return stream.Bytes();
}

struct Chunk {
    std::string Type;
    Bytes Data;
};

// Splits a file into its chunks, checking the signature, every CRC and that
// nothing follows IEND.
std::vector<Chunk> Chunks(const Bytes& file) {
    const Bytes signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), signature);
    std::vector<Chunk> chunks;
    size_t at = 8;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, 12 + length bytes
    // in all; the loop stops when fewer than 12 bytes remain.
    while (at + 12 <= file.size()) {
        // Lengths are big-endian: bytes 0, 0, 1, 0x2C give 300.
        const size_t length = static_cast<size_t>(file[at]) << 24 | file[at + 1] << 16 |
                              file[at + 2] << 8 | file[at + 3];
        EXPECT_LE(at + 12 + length, file.size());
        Chunk chunk{std::string(file.begin() + at + 4, file.begin() + at + 8),
                    Bytes(file.begin() + at + 8, file.begin() + at + 8 + length)};
        // The CRC covers type and data but not the length field.
        const uLong crc = crc32(0, file.data() + at + 4, static_cast<uInt>(4 + length));
        const size_t c = at + 8 + length;
        EXPECT_EQ(crc, static_cast<uLong>(file[c]) << 24 | file[c + 1] << 16 | file[c + 2] << 8 |
                           file[c + 3])
            << chunk.Type;
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    // Landing exactly on the end means no partial chunk or stray bytes follow the last one.
    EXPECT_EQ(at, file.size());
    return chunks;
}

std::vector<std::string> Types(const std::vector<Chunk>& chunks) {
    std::vector<std::string> types;
    for (const Chunk& c : chunks) {
        types.push_back(c.Type);
    }
    return types;
}

// The zlib stream may be spread over several IDAT chunks; joined in file order they form one
// stream.
Bytes IdatStream(const std::vector<Chunk>& chunks) {
    Bytes stream;
    for (const Chunk& c : chunks) {
        if (c.Type == "IDAT") {
            stream.insert(stream.end(), c.Data.begin(), c.Data.end());
        }
    }
    return stream;
}

Bytes Inflate(const Bytes& compressed) {
    // Starts at 64 KiB and doubles whenever inflate has filled the buffer.
    Bytes out(1 << 16);
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.avail_in = static_cast<uInt>(compressed.size());
    int result = Z_OK;
    size_t done = 0;
    while (result == Z_OK) {
        if (done == out.size()) {
            out.resize(out.size() * 2);
        }
        z.next_out = out.data() + done;
        z.avail_out = static_cast<uInt>(out.size() - done);
        result = inflate(&z, Z_NO_FLUSH);
        // done counts every byte produced so far, as the buffer's size minus the room inflate
        // left.
        done = out.size() - z.avail_out;
    }
    // The zlib stream must end, with no input left over after it.
    EXPECT_EQ(result, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u);
    inflateEnd(&z);
    out.resize(done);
    return out;
}

// The filtered rows, each starting with its filter byte.
std::vector<Bytes> FilteredRows(const Bytes& file, size_t rowBytes) {
    const Bytes data = Inflate(IdatStream(Chunks(file)));
    // Every row is one filter byte followed by rowBytes data bytes: a 5-pixel RGB row takes 16.
    EXPECT_EQ(data.size() % (rowBytes + 1), 0u);
    std::vector<Bytes> rows;
    for (size_t at = 0; at + rowBytes + 1 <= data.size(); at += rowBytes + 1) {
        rows.emplace_back(data.begin() + at, data.begin() + at + rowBytes + 1);
    }
    return rows;
}

// libpng's own reading, as RGB (files without tRNS only).
test::RgbImage LibpngDecode(const Bytes& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    test::RgbImage result;
    // A file libpng cannot parse fails the test and yields an empty image.
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        ADD_FAILURE() << image.message;
        return result;
    }
    // Setting RGB after the header is read makes libpng convert whatever the file holds.
    image.format = PNG_FORMAT_RGB;
    result.Width = static_cast<int32_t>(image.width);
    result.Height = static_cast<int32_t>(image.height);
    // PNG_IMAGE_SIZE is height times an RGB row of 3 * width bytes.
    result.Rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.Rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << image.message;
    }
    return result;
}

// The program's own PNG reader.
test::RgbImage ReaderDecode(const Bytes& file) {
    auto graphic = TPNGGraphicClassRef.Create();
    graphic->LoadFromStream(file);
    return test::ToRgb(*GraphicToBitmap(graphic.get(), true));
}

// A fixed-seed linear congruential sequence, so every call yields the same colours; bits 8 to 31,
// masked to 24 bits, become the colour.
std::unique_ptr<TBitmap> Noise(int width, int height) {
    uint32_t state = 12345;
    return test::MakeBitmap(width, height, [&state](int, int) {
        state = state * 1103515245u + 12345u;
        return static_cast<TColor>((state >> 8) & 0xFFFFFF);
    });
}

TEST(PngWriter, TrueColourChunksAndHeader) {
    auto picture = test::MakeBitmap(300, 2, [](int x, int y) { return RGBColor(x, y * 100, 7); });
    const auto chunks = Chunks(Png(*picture));
    EXPECT_EQ(Types(chunks), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // IHDR: width 300 = 0x012C and height 2 as big-endian words, then depth 8, colour type 2
    // (truecolour), and compression, filter and interlace 0.
    EXPECT_EQ(chunks[0].Data, (Bytes{0, 0, 1, 0x2C, 0, 0, 0, 2, 8, 2, 0, 0, 0}));
    EXPECT_TRUE(chunks[2].Data.empty());
}

TEST(PngWriter, OneColourRowsUseSubThenUp) {
    auto picture = test::MakeBitmap(5, 4, [](int, int) { return RGBColor(10, 20, 30); });
    const auto rows = FilteredRows(Png(*picture), 15);
    ASSERT_EQ(rows.size(), 4u);
    // Row 0 has no row above: Sub (filter 1) leaves the first pixel raw and zeros for the rest.
    EXPECT_EQ(rows[0], (Bytes{1, 10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Rows below equal the row above them, so Up (filter 2) turns them into zeros.
    Bytes up(16, 0);
    up[0] = 2;
    for (size_t y = 1; y < 4; ++y) {
        EXPECT_EQ(rows[y], up) << y;
    }
}

TEST(PngWriter, FilterChoiceEdgeCases) {
    // One pixel wide with distinct channels: Sub and Up both score 0 on the
    // top row, which is written raw; the equal row below it goes Up.
    auto narrow = test::MakeBitmap(
        1, 3, [](int, int y) { return y < 2 ? RGBColor(10, 20, 30) : RGBColor(200, 7, 99); });
    const auto rows = FilteredRows(Png(*narrow), 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (Bytes{0, 10, 20, 30}));
    EXPECT_EQ(rows[1], (Bytes{2, 0, 0, 0}));
    // Up gives 190, 243, 69 and Sub the raw bytes: every filter scores 0.
    EXPECT_EQ(rows[2], (Bytes{0, 200, 7, 99}));

    // Sub and Up score 3 each on this top row (Up equals the raw row): Sub.
    auto tie = test::MakeBitmap(
        2, 1, [](int x, int) { return x == 0 ? RGBColor(1, 1, 1) : RGBColor(1, 2, 1); });
    EXPECT_EQ(FilteredRows(Png(*tie), 6)[0], (Bytes{1, 1, 1, 1, 0, 1, 0}));
}

TEST(PngWriter, LongStreamsAreCutInto65535ByteChunks) {
    auto picture = Noise(200, 150); // about 90 000 bytes that do not compress
    const Bytes file = Png(*picture);
    const auto chunks = Chunks(file);
    std::vector<size_t> sizes;
    for (const Chunk& c : chunks) {
        if (c.Type == "IDAT") {
            sizes.push_back(c.Data.size());
        }
    }
    ASSERT_GE(sizes.size(), 2u);
    for (size_t i = 0; i + 1 < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i], 65535u);
    }
    // The last chunk is neither empty nor over the limit.
    EXPECT_GE(sizes.back(), 1u);
    EXPECT_LE(sizes.back(), 65535u);

    // The stream is zlib's at level 8 with its default window and memory:
    // the same as compressing all filtered rows at once.
    const Bytes idat = IdatStream(chunks);
    const Bytes filtered = Inflate(idat);
    // compressBound leaves room for the worst case, so compress2 cannot run short of space.
    Bytes expected(compressBound(static_cast<uLong>(filtered.size())));
    uLongf size = static_cast<uLongf>(expected.size());
    ASSERT_EQ(
        compress2(expected.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()), 8),
        Z_OK);
    expected.resize(size);
    // Equal bytes mean the chunked data is one deflate stream, as if compressed in a single call.
    EXPECT_EQ(idat, expected);

    // Lossless: both decoders give back every pixel exactly.
    EXPECT_EQ(test::MaxDiff(LibpngDecode(file), test::ToRgb(*picture)), 0);
    EXPECT_EQ(test::MaxDiff(ReaderDecode(file), test::ToRgb(*picture)), 0);
}

TEST(PngWriter, RoundTrips) {
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{64, 33}}) {
        auto picture = test::MakeBitmap(
            w, h, [](int x, int y) { return RGBColor(x * 9, y * 5, (x * y) % 3 ? 200 : 17); });
        const Bytes file = Png(*picture);
        EXPECT_EQ(test::MaxDiff(LibpngDecode(file), test::ToRgb(*picture)), 0) << w << "x" << h;
        EXPECT_EQ(test::MaxDiff(ReaderDecode(file), test::ToRgb(*picture)), 0) << w << "x" << h;
    }
    // 15-, 16- and 32-bit pictures become truecolour of their colours.
    for (const TPixelFormat format : {pf15bit, pf16bit, pf32bit}) {
        auto picture = Noise(9, 4);
        picture->SetPixelFormat(format);
        const Bytes file = Png(*picture);
        // Byte 9 of IHDR is the colour type; 2 is truecolour.
        EXPECT_EQ(Chunks(file)[0].Data[9], 2) << format;
        EXPECT_EQ(test::MaxDiff(LibpngDecode(file), test::ToRgb(*picture)), 0) << format;
        // Writing leaves the source's pixel format unchanged.
        EXPECT_EQ(picture->PixelFormat(), format);
    }
}

TEST(PngWriter, TransparentColourBecomesTrns) {
    auto picture =
        test::MakeBitmap(4, 4, [](int x, int) { return x ? RGBColor(255, 0, 0) : clWhite; });
    picture->SetTransparent(true);
    picture->SetTransparentColor(RGBColor(255, 0, 0));
    auto chunks = Chunks(Png(*picture));
    EXPECT_EQ(Types(chunks), (std::vector<std::string>{"IHDR", "tRNS", "IDAT", "IEND"}));
    // For truecolour, tRNS holds three 16-bit samples: red 0x00FF, green 0 and blue 0.
    EXPECT_EQ(chunks[1].Data, (Bytes{0, 0xFF, 0, 0, 0, 0}));

    // Automatic mode: the bottom-left pixel's colour.
    picture->SetTransparentMode(tmAuto);
    // The bottom-left pixel has x = 0 and is white, so each sample is 0x00FF.
    EXPECT_EQ(Chunks(Png(*picture))[1].Data, (Bytes{0, 0xFF, 0, 0xFF, 0, 0xFF}));

    picture->SetTransparent(false);
    // Without transparency no tRNS is written.
    EXPECT_EQ(Types(Chunks(Png(*picture))), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

TEST(PngWriter, IndexedPicturesKeepTheirPalette) {
    TBitmap picture;
    picture.SetPixelFormat(pf8bit);
    const std::vector<TPaletteEntry> table = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    picture.SetColorTable(table);
    picture.SetSize(5, 2);
    for (int y = 0; y < 2; ++y) {
        uint8_t* row = picture.ScanLine(y);
        for (int x = 0; x < 5; ++x) {
            // Index (x + y) % 3 uses each of the three entries.
            row[x] = static_cast<uint8_t>((x + y) % 3);
        }
    }
    Bytes file = Png(picture);
    auto chunks = Chunks(file);
    EXPECT_EQ(Types(chunks), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    // IHDR byte 8 is the bit depth; byte 9 is colour type 3, indexed.
    EXPECT_EQ(chunks[0].Data[8], 8);
    EXPECT_EQ(chunks[0].Data[9], 3);
    // PLTE holds 256 entries of 3 bytes although only three colours were set; the tenth byte,
    // which opens entry 3, is 0.
    ASSERT_EQ(chunks[1].Data.size(), 768u);
    EXPECT_EQ(Bytes(chunks[1].Data.begin(), chunks[1].Data.begin() + 10),
              (Bytes{10, 20, 30, 40, 50, 60, 70, 80, 90, 0}));
    EXPECT_EQ(test::MaxDiff(LibpngDecode(file), test::ToRgb(picture)), 0);
    EXPECT_EQ(test::MaxDiff(ReaderDecode(file), test::ToRgb(picture)), 0);

    // Transparent entry 1: opaque before it, clear at it, nothing after it.
    picture.SetTransparent(true);
    picture.SetTransparentColor(RGBColor(40, 50, 60));
    chunks = Chunks(Png(picture));
    EXPECT_EQ(Types(chunks), (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
    EXPECT_EQ(chunks[2].Data, (Bytes{255, 0}));
    // A colour the palette does not hold makes nothing transparent.
    picture.SetTransparentColor(RGBColor(1, 2, 3));
    EXPECT_EQ(Types(Chunks(Png(picture))),
              (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));

    // 1- and 4-bit pictures: packed rows of their own depth.
    for (const TPixelFormat format : {pf1bit, pf4bit}) {
        auto packed =
            test::MakeBitmap(11, 3, [](int x, int y) { return (x + y) % 3 ? clWhite : clBlack; });
        packed->SetPixelFormat(format);
        file = Png(*packed);
        chunks = Chunks(file);
        const int depth = format == pf1bit ? 1 : 4;
        EXPECT_EQ(chunks[0].Data[8], depth);
        // 3 << depth is 3 bytes times 2^depth entries: 6 bytes for 1-bit and 48 for 4-bit.
        EXPECT_EQ(chunks[1].Data.size(), 3u << depth);
        EXPECT_EQ(test::MaxDiff(LibpngDecode(file), test::ToRgb(*packed)), 0) << depth;
    }
}

// Rows of every kind (flat runs, gradients, noise) over several megabytes, so
// that the rows are filtered in many pieces.
std::unique_ptr<TBitmap> MixedPicture(int width, int height) {
    uint32_t state = 99;
    return test::MakeBitmap(width, height, [&state](int x, int y) {
        state = state * 1103515245u + 12345u;
        // Bands 37 rows tall, shifted every 501 columns, cycle through flat, gradient and noise.
        switch ((y / 37 + x / 501) % 3) {
        case 0:
            return RGBColor(40, 90, 200);
        case 1:
            return RGBColor(x / 7, y / 5, (x + y) / 11);
        default:
            return static_cast<TColor>((state >> 8) & 0xFFFFFF);
        }
    });
}

// The bytes are pinned (they were written by the one-row-at-a-time writer)
// and do not depend on how many threads filter the rows.
TEST(PngWriter, BytesDoNotDependOnThreads) {
    auto truecolour = MixedPicture(1700, 900);
    auto indexed = MixedPicture(2900, 700);
    indexed->SetPixelFormat(pf4bit);
    struct Case {
        const TBitmap* Picture;
        size_t Size;
        uLong Crc;
    };
    for (const Case& c :
         {Case{truecolour.get(), 1561169, 1391322398u}, Case{indexed.get(), 347035, 4139526030u}}) {
        // SetThreadBudget returns the previous budget, which is restored after both writes.
        const int old = SetThreadBudget(1);
        const Bytes alone = Png(*c.Picture);
        SetThreadBudget(2);
        const Bytes helped = Png(*c.Picture);
        SetThreadBudget(old);
        // EXPECT_TRUE on == keeps gtest from printing megabytes of bytes on failure.
        EXPECT_TRUE(alone == helped) << c.Picture->Width();
        EXPECT_EQ(alone.size(), c.Size) << c.Picture->Width();
        EXPECT_EQ(crc32(0, alone.data(), static_cast<uInt>(alone.size())), c.Crc)
            << c.Picture->Width();
    }
}

// A stream that accepts allowed bytes in total; a write that would pass the limit throws
// EWriteError and counts nothing.
class FailingStream : public TStream {
  public:
    explicit FailingStream(size_t allowed) : FAllowed(allowed) {}
    void Write(const void*, size_t count) override {
        if (count > FAllowed) {
            throw EWriteError(SWriteError);
        }
        FAllowed -= count;
    }

  private:
    size_t FAllowed;
};

TEST(PngWriter, Failures) {
    TBitmap empty;
    TMemoryStream stream;
    EXPECT_THROW(WritePng(empty, stream), EInvalidGraphic);
    // An empty bitmap is refused before any byte is written.
    EXPECT_TRUE(stream.Bytes().empty());

    auto picture = Noise(100, 100);
    // With 0 the first write fails; 40 lies just past the 33 bytes of signature and IHDR; 20000
    // falls inside the roughly 30 000 bytes of noise.
    for (const size_t allowed : {size_t{0}, size_t{40}, size_t{20000}}) {
        FailingStream failing(allowed);
        EXPECT_THROW(WritePng(*picture, failing), EWriteError) << allowed;
    }
}

} // namespace
} // namespace quillora
