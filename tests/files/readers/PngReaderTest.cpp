/*
 * Tests the PNG reader through the LoadFileTest fixture and the graphic classes. Pictures come
 * from the test PNG writer and are checked for alpha blended over white, the transparency flag,
 * palette transparency from tRNS, and the exact PNG exception type and message for each kind of
 * damage. WithHeaderSize patches the IHDR size and recomputes its CRC with zlib's crc32, so the
 * size checks run instead of a CRC failure. A suite test compares against references when a suite
 * directory exists.
 */
#include "files/LoadPicture.h"
#include "files/readers/GraphicClasses.h"
#include "files/readers/PngErrors.h"

#include "files/LibFixtures.h"
#include "files/LoadChecks.h"
#include "files/SuiteManifest.h"

#include <zlib.h>

namespace quillora {
namespace {

// Rewrites the IHDR width and height and its CRC.
std::vector<uint8_t> WithHeaderSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    // Writes v big-endian starting at offset at.
    auto put = [&png](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            png[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        }
    };
    // The IHDR data starts at 16, after the 8-byte signature, the chunk length and the type: width
    // at 16, height at 20.
    put(16, width);
    put(20, height);
    // The CRC covers the type and the 13 data bytes, 17 bytes from offset 12, and is stored right
    // after them at 29.
    put(29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

using PngReaderTest = test::LoadFileTest;

TEST_F(PngReaderTest, AlphaIsBlendedOverWhiteAndMarksThePictureTransparent) {
    // Opaque red, fully transparent green, half transparent black, 3/4 blue.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 128, 0, 0, 255, 192};
    auto loaded = Load("logo.png", test::WritePng(4, 1, PNG_FORMAT_RGBA, rgba));
    EXPECT_TRUE(loaded->Transparent());
    const test::RgbImage rgb = test::ToRgb(*loaded);
    // Blending over white adds 255 * (255 - alpha) / 255: black at alpha 128 gives 127, and blue
    // at 192 gives red and green of 63.
    const std::vector<uint8_t> expected = {255, 0, 0, 255, 255, 255, 127, 127, 127, 63, 63, 255};
    EXPECT_EQ(rgb.Rgb, expected);
}

TEST_F(PngReaderTest, OpaquePngIsNotTransparent) {
    const std::vector<uint8_t> pixels = {1, 2, 3, 250, 251, 252};
    // The case of the extension does not matter.
    for (const char* name : {"plain.png", "PLAIN2.PNG"}) {
        auto loaded = Load(name, test::WritePng(1, 2, PNG_FORMAT_RGB, pixels));
        EXPECT_FALSE(loaded->Transparent());
        EXPECT_EQ(test::ToRgb(*loaded).Rgb, pixels);
    }
    auto grey = Load("grey.png", test::WritePng(2, 1, PNG_FORMAT_GRAY, {0, 200}));
    EXPECT_FALSE(grey->Transparent());
    // Grey expands to three equal channels.
    EXPECT_EQ(test::ToRgb(*grey).Rgb, (std::vector<uint8_t>{0, 0, 0, 200, 200, 200}));
}

TEST_F(PngReaderTest, PaletteWithTransparencyChunk) {
    // Colour-map entries are RGBA; the writer stores their alpha in tRNS.
    const std::vector<uint8_t> colormap = {10, 20, 30, 255, 90, 90, 90, 0};
    const std::vector<uint8_t> png =
        test::WritePng(2, 1, PNG_FORMAT_RGBA_COLORMAP, {0, 1}, colormap);
    // Checks the premise that the writer emitted tRNS; the - 1 drops the literal's terminating
    // zero.
    ASSERT_NE(std::search(png.begin(), png.end(), std::begin("tRNS"), std::end("tRNS") - 1),
              png.end());
    auto loaded = Load("indexed.png", png);
    EXPECT_TRUE(loaded->Transparent());
    // Index 1 has alpha 0, so it blends to white.
    EXPECT_EQ(test::ToRgb(*loaded).Rgb, (std::vector<uint8_t>{10, 20, 30, 255, 255, 255}));
}

TEST_F(PngReaderTest, GraphicExClassDecodesTheSame) {
    // Loads through the class object directly rather than by file name.
    auto graphic = TPNGGraphicClassRef.Create();
    graphic->LoadFromStream(test::WritePng(1, 1, PNG_FORMAT_RGBA, {9, 8, 7, 0}));
    EXPECT_EQ(graphic->Width(), 1);
    EXPECT_TRUE(graphic->Transparent());
    // Compares addresses, so the class type must be the very same object.
    EXPECT_EQ(&graphic->ClassType(), &TPNGGraphicClassRef);
}

TEST_F(PngReaderTest, DamagedFilesRaiseThePacksErrors) {
    // PNG errors do not derive from EInvalidGraphic, so a handler for that type will not catch
    // them.
    static_assert(!std::is_base_of_v<EInvalidGraphic, EPngError>);
    const std::vector<uint8_t> png =
        test::WritePng(64, 64, PNG_FORMAT_RGB, std::vector<uint8_t>(64 * 64 * 3, 7));
    std::vector<uint8_t> badCrc = png;
    // Byte 17 is part of the width, inside the IHDR CRC's range, and the CRC is left unchanged.
    badCrc[17] ^= 1;
    std::vector<uint8_t> badData = png;
    // 20 bytes from the end lands in the last image data, 4 bytes before its CRC, so only the base
    // EPngError type is checked.
    badData[png.size() - 20] ^= 0xFF;
    test::ExpectLoadFailure<EPNGInvalidFileHeader>(
        TPNGObjectClassRef, {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'},
        "Invalid PNG file header");
    test::ExpectLoadFailure<EPNGInvalidFileHeader>(TPNGObjectClassRef, {},
                                                   "Invalid PNG file header");
    test::ExpectLoadFailure<EPngInvalidCRC>(TPNGObjectClassRef, badCrc, "IHDR: CRC error");
    test::ExpectLoadFailure<EPngError>(TPNGObjectClassRef, badData, "The PNG image");
    test::ExpectLoadFailure<EPngUnexpectedEnd>(TPNGObjectClassRef, {png.begin(), png.begin() + 50},
                                               "ends unexpectedly");
    test::ExpectLoadFailure<EPngUnexpectedEnd>(TPNGObjectClassRef, {png.begin(), png.end() - 20},
                                               "ends unexpectedly");
    // The zero width and the 2,000,000 width both stop at libpng's own IHDR checks.
    test::ExpectLoadFailure<EPngInvalidIHDR>(TPNGObjectClassRef, WithHeaderSize(png, 0, 64),
                                             "Image width is zero in IHDR");
    test::ExpectLoadFailure<EPngInvalidIHDR>(TPNGObjectClassRef, WithHeaderSize(png, 2000000, 1),
                                             "Image width exceeds user limit in IHDR");
    // Plausible to libpng, impossible for a few hundred bytes: refused
    // before anything is allocated.
    test::ExpectLoadFailure<EPNGSizeExceeds>(
        TPNGObjectClassRef, WithHeaderSize(png, 1000000, 1000000), "more than its data can hold");
}

TEST_F(PngReaderTest, JpegDataNamedPngFailsWithTheInvalidHeaderError) {
    // Bytes without a PNG signature under a .png name: loading by path picks the PNG reader, so
    // its header error is expected.
    test::WriteBytes(Dir.File("real.png"), {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0});
    EXPECT_THROW(LoadBitmapFromFile(Dir.File("real.png")), EPNGInvalidFileHeader);
}

TEST(PngSuites, MatchReferences) {
    // Skipped where no suite directory is available.
    if (test::SuiteDir().empty()) {
        GTEST_SKIP() << "no decoder suites on this machine";
    }
    // The flag follows the file: a tRNS chunk or an alpha colour type.
    test::CheckSuiteFiles({"png"}, [](const test::SuiteEntry& e) { return e.Transparent; });
}

} // namespace
} // namespace quillora
