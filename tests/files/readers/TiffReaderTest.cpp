/*
 * Tests the TIFF reader on pages built with test::WriteTiff and loaded through the LoadFileTest
 * fixture's Load. Most expected pixels come from libtiff's own RGBA rendering, composed over white
 * by RgbaInterfacePixels. For 16-bit grey pages, HighBytes takes the high byte of each sample
 * instead. WithTag rewrites directory entries to make damaged files, and ChunkOffset finds a strip
 * so its bytes can be overwritten. The banded-read test changes the global thread budget and puts
 * the previous value back at its end.
 */
#include "files/readers/GraphicClasses.h"

#include "files/LibFixtures.h"
#include "files/LoadChecks.h"
#include "files/SuiteManifest.h"
#include "platform/ThreadBudget.h"

#include <cstring>

namespace quillora {
namespace {

// Returns count copies of one pixel's sample bytes, end to end.
std::vector<uint8_t> Repeat(uint32_t count, const std::vector<uint8_t>& pixel) {
    std::vector<uint8_t> samples;
    for (uint32_t i = 0; i < count; ++i) {
        samples.insert(samples.end(), pixel.begin(), pixel.end());
    }
    return samples;
}

// Returns width × height RGB triples. The casts wrap i * 7 and i / 3 modulo 256, so neighbouring
// pixels differ; blue is always 99.
std::vector<uint8_t> Gradient(uint32_t width, uint32_t height) {
    std::vector<uint8_t> samples;
    for (uint32_t i = 0; i < width * height; ++i) {
        samples.insert(samples.end(),
                       {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i / 3), 99});
    }
    return samples;
}

// Rewrites a tag of the first directory of a little-endian TIFF as one LONG.
std::vector<uint8_t> WithTag(std::vector<uint8_t> tiff, uint16_t tag, uint32_t value) {
    auto u16 = [&tiff](size_t at) { return static_cast<uint16_t>(tiff[at] | tiff[at + 1] << 8); };
    auto put32 = [&tiff](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            tiff[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    // Only little-endian ('II') files are handled, since every read and write below assumes that
    // byte order.
    EXPECT_EQ(tiff[0], 'I');
    // Bytes 4 to 7 hold the first directory's offset, put together from two 16-bit halves.
    const size_t ifd = u16(4) | static_cast<size_t>(u16(6)) << 16;
    // The directory begins with its entry count, and each entry is 12 bytes: tag, type, count and
    // value. One LONG fits in the value field itself. Every entry with the tag is rewritten; a
    // missing tag leaves the bytes unchanged.
    for (size_t e = ifd + 2; e < ifd + 2 + 12 * u16(ifd); e += 12) {
        if (u16(e) == tag) {
            tiff[e + 2] = 4; // LONG
            tiff[e + 3] = 0;
            put32(e + 4, 1);
            put32(e + 8, value);
        }
    }
    return tiff;
}

using TiffReaderTest = test::LoadFileTest;

// The second page has a different size, so reading it by mistake would fail the sample comparison
// below.
TEST_F(TiffReaderTest, EveryExtensionReadsTheFirstPage) {
    const std::vector<uint8_t> samples = Gradient(5, 3);
    const std::vector<uint8_t> tiff =
        test::WriteTiff({{5, 3, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 0, samples},
                         {9, 9, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0, Repeat(81, {1, 2, 3})}});
    for (const char* name :
         {"picture.tiff", "picture.tif", "picture.fax", "PICTURE.TIF", "p.Fax"}) {
        TPicture picture;
        test::WriteBytes(Dir.File(name), tiff);
        picture.LoadFromFile(Dir.File(name));
        EXPECT_EQ(&picture.Graphic()->ClassType(), &TTIFFGraphicClassRef) << name;
        auto loaded = Load(name, tiff);
        EXPECT_FALSE(loaded->Transparent());
        EXPECT_EQ(test::ToRgb(*loaded).Rgb, samples) << name;
    }
}

TEST_F(TiffReaderTest, AlphaOfEitherKindIsComposedOverWhite) {
    // Half-covered (200, 100, 0): straight alpha, and the same colour stored
    // premultiplied; both give round(c * a / 255 + 255 - a).
    const auto straight = test::WriteTiff({{2,
                                            1,
                                            4,
                                            PHOTOMETRIC_RGB,
                                            COMPRESSION_NONE,
                                            EXTRASAMPLE_UNASSALPHA,
                                            {200, 100, 0, 128, 9, 9, 9, 0}}});
    const auto premultiplied = test::WriteTiff({{2,
                                                 1,
                                                 4,
                                                 PHOTOMETRIC_RGB,
                                                 COMPRESSION_NONE,
                                                 EXTRASAMPLE_ASSOCALPHA,
                                                 {100, 50, 0, 128, 0, 0, 0, 0}}});
    for (const auto& tiff : {straight, premultiplied}) {
        auto loaded = Load("alpha.tif", tiff);
        EXPECT_FALSE(loaded->Transparent());
        // Worked: 200 * 128 / 255 + 127 = 227.4, 100 gives 177.2 and 0 gives 127, and the alpha-0
        // pixel is white. Premultiplied 100 + 127 is also 227, hence the tolerance of 1.
        const test::RgbImage expected{2, 1, {227, 177, 127, 255, 255, 255}};
        EXPECT_LE(test::MaxDiff(test::ToRgb(*loaded), expected), 1);
    }
}

// libtiff's own RGBA rendering of the first page, composed over white as
// the reader composes it: the pixels every layout must give.
test::RgbImage RgbaInterfacePixels(const std::vector<uint8_t>& tiff) {
    test::TTempDir dir;
    const std::string path = dir.File("reference.tif");
    test::WriteBytes(path, tiff);
    // TIFFOpen takes a path, so the bytes go through a temporary file first.
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr);
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
    // Top-left orientation puts raster rows top row first, like the loaded picture; the final 1
    // stops the read at the first error.
    EXPECT_EQ(TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 1),
              1);
    TIFFClose(tif);
    test::RgbImage image{static_cast<int32_t>(width), static_cast<int32_t>(height), {}};
    for (const uint32_t pixel : raster) {
        // Adds the uncovered part, 255 - alpha, to each colour and clamps at 255. For alpha 128
        // and colour 100 that is 100 + 127 = 227.
        const uint32_t clear = 255 - TIFFGetA(pixel);
        for (const uint32_t c : {TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel)}) {
            image.Rgb.push_back(static_cast<uint8_t>(std::min(c + clear, 255u)));
        }
    }
    return image;
}

// A 16-bit grey page as the RGBA interface shows it in strips: the high
// byte of each sample, inverted when white is 0.
std::vector<uint8_t> HighBytes(const test::TiffPage& page) {
    std::vector<uint8_t> rgb;
    // Steps two bytes a sample; memcpy reads each in native order, the order wide() stored them
    // in.
    for (size_t i = 0; i + 1 < page.Samples.size(); i += 2) {
        uint16_t value = 0;
        std::memcpy(&value, page.Samples.data() + i, 2);
        auto level = static_cast<uint8_t>(value >> 8);
        if (page.Photometric == PHOTOMETRIC_MINISWHITE) {
            level = static_cast<uint8_t>(255 - level);
        }
        rgb.insert(rgb.end(), {level, level, level});
    }
    return rgb;
}

TEST_F(TiffReaderTest, EveryLayoutGivesTheRgbaInterfacesPixels) {
    // Grey and RGB(A) are read straight into the picture: in strips or tiles
    // (partial at the right and bottom), contiguous or one plane a sample,
    // with alpha of either kind; the results must not differ in one sample.
    const uint32_t width = 37;
    // 37 by 21 leaves partial 16-pixel tiles at the right and bottom, and a short last strip for
    // both 5 and 4 rows per strip.
    const uint32_t height = 21;
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> grey;
    for (uint32_t i = 0; i < width * height; ++i) {
        rgba.insert(rgba.end(), {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i / 3),
                                 static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 13)});
        grey.push_back(static_cast<uint8_t>(i * 5));
    }
    // RGB pages use the same colours with each fourth (alpha) sample dropped.
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), rgba.begin() + static_cast<std::ptrdiff_t>(i),
                   rgba.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    }
    // 16-bit samples (native order) that land on every side of the rounding
    // to 8 bits.
    auto wide = [](const std::vector<uint8_t>& narrow, uint32_t step) {
        std::vector<uint8_t> samples;
        for (size_t i = 0; i < narrow.size(); ++i) {
            // Each value is narrow * 257 plus an offset from -128 to 128 that moves with i and
            // step, so rounding to 8 bits lands below, on and above the narrow value. For narrow
            // 10 at i = 0 the value is 2570 - 128 = 2442.
            const auto value = static_cast<uint16_t>(narrow[i] * 257 + i * step % 257 - 128);
            samples.resize(samples.size() + 2);
            std::memcpy(samples.data() + samples.size() - 2, &value, 2);
        }
        return samples;
    };
    struct Layout {
        bool Separate;
        uint32_t TileSize;
        uint32_t RowsPerStrip;
        uint16_t Compression;
    };
    // The layouts are contiguous strips with LZW, contiguous tiles with deflate, one plane per
    // sample in strips with PackBits, and planar tiles uncompressed. TileSize 0 selects strips;
    // RowsPerStrip 0 goes with tiles.
    const Layout layouts[] = {{false, 0, 5, COMPRESSION_LZW},
                              {false, 16, 0, COMPRESSION_ADOBE_DEFLATE},
                              {true, 0, 4, COMPRESSION_PACKBITS},
                              {true, 16, 0, COMPRESSION_NONE}};
    for (const Layout& layout : layouts) {
        // Five 8-bit pages, then the same five with 16-bit samples (the trailing 16), covering
        // both alpha kinds and both grey photometrics.
        std::vector<test::TiffPage> pages = {
            {width, height, 3, PHOTOMETRIC_RGB, layout.Compression, 0, rgb},
            {width, height, 4, PHOTOMETRIC_RGB, layout.Compression, EXTRASAMPLE_UNASSALPHA, rgba},
            {width, height, 4, PHOTOMETRIC_RGB, layout.Compression, EXTRASAMPLE_ASSOCALPHA, rgba},
            {width, height, 1, PHOTOMETRIC_MINISBLACK, layout.Compression, 0, grey},
            {width, height, 1, PHOTOMETRIC_MINISWHITE, layout.Compression, 0, grey},
            {width, height, 3, PHOTOMETRIC_RGB, layout.Compression, 0, wide(rgb, 31), 16},
            {width, height, 4, PHOTOMETRIC_RGB, layout.Compression, EXTRASAMPLE_UNASSALPHA,
             wide(rgba, 17), 16},
            {width, height, 4, PHOTOMETRIC_RGB, layout.Compression, EXTRASAMPLE_ASSOCALPHA,
             wide(rgba, 5), 16},
            {width, height, 1, PHOTOMETRIC_MINISBLACK, layout.Compression, 0, wide(grey, 29), 16},
            {width, height, 1, PHOTOMETRIC_MINISWHITE, layout.Compression, 0, wide(grey, 3), 16}};
        for (size_t k = 0; k < pages.size(); ++k) {
            test::TiffPage& page = pages[k];
            page.Separate = layout.Separate;
            page.TileSize = layout.TileSize;
            page.RowsPerStrip = layout.RowsPerStrip;
            page.BigEndian = layout.Separate; // libtiff turns the samples to native order
            const std::vector<uint8_t> tiff = test::WriteTiff({page});
            auto loaded = Load("layout.tif", tiff);
            // libtiff's RGBA interface misplaces the rows of a partial 16-bit
            // grey tile, so those pages are checked against their samples.
            const bool wideGrey = page.BitsPerSample == 16 && page.SamplesPerPixel == 1;
            EXPECT_EQ(test::ToRgb(*loaded).Rgb,
                      wideGrey ? HighBytes(page) : RgbaInterfacePixels(tiff).Rgb)
                << "page " << k << ", separate " << layout.Separate << ", tiles "
                << layout.TileSize;
        }
    }
}

// Where strip or tile number index begins in a TIFF's bytes.
uint64_t ChunkOffset(const std::vector<uint8_t>& tiff, uint32_t index) {
    test::TTempDir dir;
    const std::string path = dir.File("offsets.tif");
    test::WriteBytes(path, tiff);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr);
    // The byte offset where that strip's or tile's stored data begins in the file.
    const uint64_t offset = TIFFGetStrileOffset(tif, index);
    TIFFClose(tif);
    return offset;
}

TEST_F(TiffReaderTest, LargePicturesReadInBandsGiveTheSamePixels) {
    // Large enough to be read in bands on several threads; the pixels must
    // not depend on how many there are, and a damaged strip far down the
    // picture fails the load with libtiff's reason, whichever thread read it.
    const uint32_t width = 613;
    // At 7 rows per strip, 457 rows make 66 strips, the last of 2 rows. Tiles of 64 and 32 also
    // leave partial tiles on both edges.
    const uint32_t height = 457;
    std::vector<uint8_t> rgba;
    for (uint32_t i = 0; i < width * height; ++i) {
        rgba.insert(rgba.end(), {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i / 613),
                                 static_cast<uint8_t>(i % 613), static_cast<uint8_t>(i * 13)});
    }
    struct Layout {
        bool Separate;
        uint32_t TileSize;
        uint32_t RowsPerStrip;
    };
    const Layout layouts[] = {{false, 0, 7}, {true, 0, 16}, {false, 64, 0}, {true, 32, 0}};
    // Keeps the previous budget for the end of the test. The loop leaves the budget at 3, so the
    // damaged load below runs with 3 threads.
    const int old = SetThreadBudget(3);
    for (const Layout& layout : layouts) {
        test::TiffPage page{
            width, height, 4, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, EXTRASAMPLE_UNASSALPHA,
            rgba};
        page.Separate = layout.Separate;
        page.TileSize = layout.TileSize;
        page.RowsPerStrip = layout.RowsPerStrip;
        const std::vector<uint8_t> tiff = test::WriteTiff({page});
        // Computed once per layout, so the 1-thread and 3-thread reads are held to the same
        // reference.
        const std::vector<uint8_t> expected = RgbaInterfacePixels(tiff).Rgb;
        for (const int threads : {1, 3}) {
            SetThreadBudget(threads);
            auto loaded = Load("bands.tif", tiff);
            EXPECT_EQ(test::ToRgb(*loaded).Rgb, expected)
                << threads << " threads, separate " << layout.Separate << ", tiles "
                << layout.TileSize;
        }
    }
    test::TiffPage page{
        width, height, 4, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, EXTRASAMPLE_UNASSALPHA, rgba};
    page.RowsPerStrip = 8;
    std::vector<uint8_t> damaged = test::WriteTiff({page});
    // At 8 rows per strip, strip 50 starts at row 400 of 457.
    const uint64_t strip = ChunkOffset(damaged, 50); // past the middle
    // Sixteen 0xFF bytes at the start of that strip's deflate data must make the load fail with
    // ZIPDecode named in the message.
    std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(strip), 16, uint8_t{0xFF});
    test::ExpectLoadFailure<EInvalidGraphic>(TTIFFGraphicClassRef, damaged,
                                             "Cannot load TIFF image: ZIPDecode");
    SetThreadBudget(old);
}

TEST_F(TiffReaderTest, GreyAndPaletteBecomeRgb) {
    auto grey = Load(
        "grey.tif",
        test::WriteTiff({{2, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 0, {0, 180}}}));
    // Minimum-is-black grey copies each sample into R, G and B.
    EXPECT_EQ(test::ToRgb(*grey).Rgb, (std::vector<uint8_t>{0, 0, 0, 180, 180, 180}));
    auto white =
        Load("white.tif",
             test::WriteTiff({{2, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 0, {0, 180}}}));
    // Minimum-is-white inverts each sample: 0 becomes 255, and 180 becomes 255 - 180 = 75.
    EXPECT_EQ(test::ToRgb(*white).Rgb, (std::vector<uint8_t>{255, 255, 255, 75, 75, 75}));
}

TEST_F(TiffReaderTest, BadFilesRaiseInvalidGraphic) {
    const std::vector<uint8_t> tiff =
        test::WriteTiff({{16, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0, Gradient(16, 16)}});
    // A 64 by 64 one-bit fax page of zero bytes, 8 bytes a row, compressed with CCITT group 4.
    const std::vector<uint8_t> fax =
        test::WriteTiff({{64, 64, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0,
                          std::vector<uint8_t>(8 * 64), 1}});
    // Each load must raise EInvalidGraphic with a message containing the paired text. The strip
    // offset 100 bytes before the end cannot supply the 16 × 16 × 3 = 768 bytes the page needs.
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {{}, "Cannot load TIFF image: "},
        {{'G', 'I', 'F', '8', '9', 'a', 0, 0}, "Cannot load TIFF image: "},
        {{tiff.begin(), tiff.end() - 40}, "Cannot load TIFF image: "},
        // Strip data cut off behind an intact directory.
        {WithTag(tiff, TIFFTAG_STRIPOFFSETS, static_cast<uint32_t>(tiff.size() - 100)),
         "Cannot load TIFF image: "},
        // A million by a million uncompressed pixels in 900 bytes.
        {WithTag(WithTag(tiff, TIFFTAG_IMAGEWIDTH, 1000000), TIFFTAG_IMAGELENGTH, 1000000),
         "more than its data can hold"},
        {WithTag(tiff, TIFFTAG_IMAGEWIDTH, 0), "TIFF"},
        // A fax row repeating the one above takes a bit, but not 50 million pixels.
        {WithTag(fax, TIFFTAG_IMAGEWIDTH, 50000000), "more than its data can hold"},
    };
    for (const auto& [bytes, text] : cases) {
        test::ExpectLoadFailure<EInvalidGraphic>(TTIFFGraphicClassRef, bytes, text);
    }
}

TEST(TiffSuites, MatchReferences) {
    // Runs only where a decoder suite directory is configured.
    if (test::SuiteDir().empty()) {
        GTEST_SKIP() << "no decoder suites on this machine";
    }
    test::CheckSuiteFiles({"tif", "tiff"}, [](const test::SuiteEntry&) { return false; });
}

} // namespace
} // namespace quillora
