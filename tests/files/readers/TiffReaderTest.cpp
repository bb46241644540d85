#include "files/readers/GraphicClasses.h"

#include "files/LibFixtures.h"
#include "files/LoadChecks.h"
#include "files/SuiteManifest.h"

namespace quillora {
namespace {

std::vector<uint8_t> Repeat(uint32_t count, const std::vector<uint8_t>& pixel) {
    std::vector<uint8_t> samples;
    for (uint32_t i = 0; i < count; ++i) {
        samples.insert(samples.end(), pixel.begin(), pixel.end());
    }
    return samples;
}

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
    EXPECT_EQ(tiff[0], 'I');
    const size_t ifd = u16(4) | static_cast<size_t>(u16(6)) << 16;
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
        const test::RgbImage expected{2, 1, {227, 177, 127, 255, 255, 255}};
        EXPECT_LE(test::MaxDiff(test::ToRgb(*loaded), expected), 1);
    }
}

TEST_F(TiffReaderTest, GreyAndPaletteBecomeRgb) {
    auto grey = Load(
        "grey.tif",
        test::WriteTiff({{2, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 0, {0, 180}}}));
    EXPECT_EQ(test::ToRgb(*grey).Rgb, (std::vector<uint8_t>{0, 0, 0, 180, 180, 180}));
    auto white =
        Load("white.tif",
             test::WriteTiff({{2, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 0, {0, 180}}}));
    EXPECT_EQ(test::ToRgb(*white).Rgb, (std::vector<uint8_t>{255, 255, 255, 75, 75, 75}));
}

TEST_F(TiffReaderTest, BadFilesRaiseInvalidGraphic) {
    const std::vector<uint8_t> tiff =
        test::WriteTiff({{16, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0, Gradient(16, 16)}});
    const std::vector<uint8_t> fax =
        test::WriteTiff({{64, 64, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0,
                          std::vector<uint8_t>(8 * 64), 1}});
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
    if (test::SuiteDir().empty()) {
        GTEST_SKIP() << "no decoder suites on this machine";
    }
    test::CheckSuiteFiles({"tif", "tiff"}, [](const test::SuiteEntry&) { return false; });
}

} // namespace
} // namespace quillora
