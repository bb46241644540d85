/*
 * Checks the JPEG reader and the shrinking preview reader against pictures that WriteJpeg encodes
 * on the fly. The tests cover extensions, colour spaces, truncated data, libjpeg's error codes,
 * and refused sizes and scan counts. Samples repeats one pixel for flat pictures and Noise fills
 * busy ones. Because JPEG is lossy, AllNear compares a byte range of an RGB image with a colour
 * within a tolerance. ReadJpegPreview must also report the full size and fail the same way the
 * full reader does.
 */
#include "files/JpegErrors.h"
#include "files/readers/GraphicClasses.h"
#include "files/readers/JpegPreview.h"

#include "files/LibFixtures.h"
#include "files/LoadChecks.h"
#include "files/SuiteManifest.h"

#include <jerror.h>

#include <algorithm>

namespace quillora {
namespace {

std::vector<uint8_t> Samples(int32_t width, int32_t height, std::vector<uint8_t> pixel) {
    std::vector<uint8_t> samples;
    for (int32_t i = 0; i < width * height; ++i) {
        samples.insert(samples.end(), pixel.begin(), pixel.end());
    }
    return samples;
}

// A busy picture, so that its coded data is much larger than its headers.
std::vector<uint8_t> Noise(int32_t width, int32_t height) {
    std::vector<uint8_t> samples(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Multiplying the index by 2654435761 and keeping bits 13 to 20 gives scattered bytes, so
        // the coded data cannot shrink to little.
        samples[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    }
    return samples;
}

bool AllNear(const test::RgbImage& image, size_t from, size_t to, std::vector<int> rgb,
             int tolerance) {
    for (size_t i = from; i < to; ++i) {
        // The channel is i % 3, so from must be a multiple of 3 to line red, green and blue up.
        if (std::abs(image.Rgb[i] - rgb[i % 3]) > tolerance) {
            return false;
        }
    }
    return true;
}

class JpegReaderTest : public test::LoadFileTest {
  protected:
    // JPEG pictures are never transparent.
    test::RgbImage LoadRgb(const std::string& name, const std::vector<uint8_t>& bytes) {
        auto loaded = Load(name, bytes);
        EXPECT_FALSE(loaded->Transparent());
        return test::ToRgb(*loaded);
    }
};

TEST_F(JpegReaderTest, EveryExtensionInAnyCasePicksTheJpegReader) {
    const std::vector<uint8_t> jpeg = test::WriteJpeg(8, 4, JCS_RGB, Samples(8, 4, {200, 30, 60}));
    for (const char* name :
         {"PHOTO.JPG", "photo.jpg", "photo.Jpe", "photo.JFIF", "p.jpeg", "P.JPEG"}) {
        // Both paths are checked: TPicture picks the class from the file name's extension, and
        // Load then decodes the same bytes.
        test::WriteBytes(Dir.File(name), jpeg);
        TPicture picture;
        picture.LoadFromFile(Dir.File(name));
        EXPECT_EQ(&picture.Graphic()->ClassType(), &TJPEGImageClassRef) << name;
        const test::RgbImage rgb = LoadRgb(name, jpeg);
        EXPECT_EQ(rgb.Width, 8);
        EXPECT_EQ(rgb.Height, 4);
        // A tolerance of 3 absorbs the lossy round trip of the flat colour.
        EXPECT_TRUE(AllNear(rgb, 0, rgb.Rgb.size(), {200, 30, 60}, 3)) << name;
    }
}

TEST_F(JpegReaderTest, GreyscaleCmykAndYcckBecomeRgb) {
    const test::RgbImage grey =
        LoadRgb("grey.jpg", test::WriteJpeg(16, 8, JCS_GRAYSCALE, Samples(16, 8, {77})));
    EXPECT_TRUE(AllNear(grey, 0, grey.Rgb.size(), {77, 77, 77}, 1));
    // Adobe's CMYK is stored inverted: (255, 0, 0, 255) is red, (0, 255, 255, 128)
    // a dark cyan.
    for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        const test::RgbImage red =
            LoadRgb("cmyk.jpg", test::WriteJpeg(16, 16, JCS_CMYK, Samples(16, 16, {255, 0, 0, 255}),
                                                false, stored));
        // Each channel comes out as the stored C, M or Y times the stored K over 255, so (255, 0,
        // 0, 255) gives 255, 0, 0.
        EXPECT_TRUE(AllNear(red, 0, red.Rgb.size(), {255, 0, 0}, 3)) << stored;
        const test::RgbImage cyan = LoadRgb(
            "cmyk2.jpg",
            test::WriteJpeg(16, 16, JCS_CMYK, Samples(16, 16, {0, 255, 255, 128}), true, stored));
        // (0, 255, 255, 128) gives 0 · 128 / 255 = 0 red, and 255 · 128 / 255 = 128 each for green
        // and blue.
        EXPECT_TRUE(AllNear(cyan, 0, cyan.Rgb.size(), {0, 128, 128}, 3)) << stored;
    }
}

TEST_F(JpegReaderTest, TruncatedStreamDecodesWhatIsThereAndLeavesTheRestGrey) {
    const std::vector<uint8_t> jpeg = test::WriteJpeg(64, 64, JCS_RGB, Noise(64, 64));
    // Half the file keeps all the headers and the top of the coded data, since Noise makes the
    // data far larger than the headers.
    const std::vector<uint8_t> half(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    const test::RgbImage full = LoadRgb("full.jpg", jpeg);
    const test::RgbImage cut = LoadRgb("cut.jpg", half);
    ASSERT_EQ(cut.Width, 64);
    ASSERT_EQ(cut.Height, 64);
    const size_t row = 64 * 3;
    // The first 8 rows decode exactly as in the full file, and the last 8 come out mid-grey within
    // 1.
    EXPECT_TRUE(std::equal(full.Rgb.begin(), full.Rgb.begin() + 8 * row, cut.Rgb.begin()));
    EXPECT_TRUE(AllNear(cut, 56 * row, 64 * row, {128, 128, 128}, 1));
}

TEST_F(JpegReaderTest, BadFilesRaiseJpegErrorsWithLibjpegsCode) {
    const std::vector<uint8_t> jpeg = test::WriteJpeg(16, 16, JCS_RGB, Noise(16, 16));
    auto code = [](int c) { return "JPEG error #" + std::to_string(c); };
    // The code, and libjpeg's own words after it.
    EXPECT_EQ(test::ExpectLoadFailure<EJPEG>(TJPEGImageClassRef, {}, ""),
              code(JERR_INPUT_EMPTY) + " (Empty input file)");
    // libjpeg names the first two bytes it found, here the PNG signature's 0x89 and 'P'.
    EXPECT_EQ(test::ExpectLoadFailure<EJPEG>(TJPEGImageClassRef, {0x89, 'P', 'N', 'G', 13, 10}, ""),
              code(JERR_NO_SOI) + " (Not a JPEG file: starts with 0x89 0x50)");
    test::ExpectLoadFailure<EJPEG>(TJPEGImageClassRef, {jpeg.begin(), jpeg.begin() + 40},
                                   "JPEG error #");
    // EJPEG derives from EInvalidGraphic, so code that catches the general error also catches
    // these.
    static_assert(std::is_base_of_v<EInvalidGraphic, EJPEG>);
}

// The frame header's size fields rewritten (marker FF Cn, length, precision,
// height, width).
std::vector<uint8_t> WithFrameSize(std::vector<uint8_t> jpeg, uint8_t frameMarker, uint16_t width,
                                   uint16_t height) {
    const uint8_t marker[] = {0xFF, frameMarker};
    const auto at = std::search(jpeg.begin(), jpeg.end(), std::begin(marker), std::end(marker));
    EXPECT_NE(at, jpeg.end());
    // Both fields are big-endian, so 65000 is written as 0xFD, 0xE8.
    at[5] = static_cast<uint8_t>(height >> 8);
    at[6] = static_cast<uint8_t>(height);
    at[7] = static_cast<uint8_t>(width >> 8);
    at[8] = static_cast<uint8_t>(width);
    return jpeg;
}

TEST_F(JpegReaderTest, HostileSizesAndScanCountsAreRefused) {
    const std::vector<uint8_t> baseline = test::WriteJpeg(16, 16, JCS_RGB, Noise(16, 16));
    const std::vector<uint8_t> progressive = test::WriteJpeg(16, 16, JCS_RGB, Noise(16, 16), true);
    // 65000 x 65000 is more than a few hundred bytes can describe: refused
    // before anything is allocated, for sequential and progressive files.
    test::ExpectLoadFailure<EInvalidGraphic>(TJPEGImageClassRef,
                                             WithFrameSize(baseline, 0xC0, 65000, 65000),
                                             "more than its data can hold");
    test::ExpectLoadFailure<EInvalidGraphic>(TJPEGImageClassRef,
                                             WithFrameSize(progressive, 0xC2, 65000, 65000),
                                             "more than its data can hold");
    // A zero width does not raise the size refusal; it comes through as an EJPEG carrying
    // libjpeg's code.
    test::ExpectLoadFailure<EJPEG>(TJPEGImageClassRef, WithFrameSize(baseline, 0xC0, 0, 16),
                                   "JPEG error #");

    // The last scan repeated 600 times: each repeat is only a warning to
    // libjpeg, but every scan costs a pass over the picture.
    const uint8_t sos[] = {0xFF, 0xDA};
    const auto last =
        std::find_end(progressive.begin(), progressive.end(), std::begin(sos), std::end(sos));
    // The file becomes everything but the closing FF D9, then 600 copies of the final scan from
    // its FF DA marker, then FF D9 again. Those 600 extra scans pass the 500 limit.
    std::vector<uint8_t> manyScans(progressive.begin(), progressive.end() - 2);
    for (int i = 0; i < 600; ++i) {
        manyScans.insert(manyScans.end(), last, progressive.end() - 2);
    }
    manyScans.insert(manyScans.end(), {0xFF, 0xD9});
    test::ExpectLoadFailure<EJPEG>(TJPEGImageClassRef, manyScans,
                                   "The JPEG image has more than 500 scans");
}

TEST_F(JpegReaderTest, PreviewIsTheSmallestDctShrinkThatCoversTheView) {
    const std::vector<uint8_t> jpeg = test::WriteJpeg(200, 120, JCS_RGB, Noise(200, 120));
    const test::RgbImage full = LoadRgb("full.jpg", jpeg);
    struct Case {
        int32_t CoverWidth, CoverHeight, Width, Height;
    };
    // A 200x120 picture shrinks by DCT to 25x15, 50x30, 100x60 or 200x120, and the smallest that
    // covers both sides wins. So 26x15 needs 50x30, 30x31 needs 100x60 for its height, 0x0 takes
    // 25x15, and 5000x5000 stops at 200x120.
    for (const Case& c :
         {Case{10, 10, 25, 15}, Case{25, 15, 25, 15}, Case{26, 15, 50, 30}, Case{30, 31, 100, 60},
          Case{100, 61, 200, 120}, Case{5000, 5000, 200, 120}, Case{0, 0, 25, 15}}) {
        TBitmap preview;
        const TFullSize size = ReadJpegPreview(jpeg, c.CoverWidth, c.CoverHeight, preview);
        EXPECT_EQ(preview.Width(), c.Width) << c.CoverWidth << "x" << c.CoverHeight;
        EXPECT_EQ(preview.Height(), c.Height) << c.CoverWidth << "x" << c.CoverHeight;
        // The returned size is always the picture's full size, whatever the shrink.
        EXPECT_EQ(size.Width, 200);
        EXPECT_EQ(size.Height, 120);
        if (c.Width == 200) {
            // At full scale the preview must match the full reader exactly, not just nearly.
            EXPECT_EQ(test::MaxDiff(test::ToRgb(preview), full), 0);
        }
    }
    // A flat colour stays that colour when shrunk, CMYK too.
    TBitmap cmyk;
    // Shrinking 64x64 to cover 8x8 takes the 1/8 step, here on YCCK data.
    ReadJpegPreview(
        test::WriteJpeg(64, 64, JCS_CMYK, Samples(64, 64, {255, 0, 0, 255}), false, JCS_YCCK), 8, 8,
        cmyk);
    EXPECT_EQ(cmyk.Width(), 8);
    EXPECT_TRUE(AllNear(test::ToRgb(cmyk), 0, 8 * 8 * 3, {255, 0, 0}, 3));
}

TEST_F(JpegReaderTest, PreviewRefusesWhatTheFullReaderRefuses) {
    const std::vector<uint8_t> jpeg = test::WriteJpeg(16, 16, JCS_RGB, Noise(16, 16));
    TBitmap preview;
    // Empty input and a 40-byte cut raise EJPEG, and the oversized frame raises the size check's
    // EInvalidGraphic, as in the full reader.
    EXPECT_THROW(ReadJpegPreview({}, 8, 8, preview), EJPEG);
    EXPECT_THROW(
        ReadJpegPreview(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40), 8, 8, preview),
        EJPEG);
    EXPECT_THROW(ReadJpegPreview(WithFrameSize(jpeg, 0xC0, 65000, 65000), 8, 8, preview),
                 EInvalidGraphic);
}

TEST(JpegSuites, MatchReferences) {
    if (test::SuiteDir().empty()) {
        GTEST_SKIP() << "no decoder suites on this machine";
    }
    // Suite files ending in jpg or jpeg are checked, and the callback answers false for each
    // entry, as JPEG pictures are never transparent.
    test::CheckSuiteFiles({"jpg", "jpeg"}, [](const test::SuiteEntry&) { return false; });
}

} // namespace
} // namespace quillora
