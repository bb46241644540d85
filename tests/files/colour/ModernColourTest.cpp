// WebP, HEIF, AVIF and JPEG XL pictures in other colour spaces: an embedded
// profile or the HEIF colour code points convert them to sRGB as Little CMS
// does; sRGB ones keep their decoded pixels.
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "files/colour/ColourProfile.h"
#include "files/colour/NclxProfile.h"
#include "files/readers/GraphicClasses.h"

#include "files/colour/ColourFixtures.h"

#include <gtest/gtest.h>

namespace quillora::test {
namespace {

const std::string kData = QUILLORA_TEST_DATA;

RgbImage Reference(const std::string& name) {
    return ReadPpm(kData + "/reader-references/" + name);
}

RgbImage Converted(const RgbImage& image, const std::vector<uint8_t>& profile) {
    return {image.Width, image.Height, LcmsToSrgb(profile, TYPE_RGB_8, image.Rgb)};
}

// A matrix profile as Little CMS builds it from published chromaticities
// and a tone curve.
std::vector<uint8_t> MatrixProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    std::vector<uint8_t> bytes = SavedProfile(cmsCreateRGBProfile(&d65, &primaries, curves));
    cmsFreeToneCurve(curve);
    return bytes;
}

std::vector<uint8_t> DisplayP3Profile() {
    const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return MatrixProfile({{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}},
                         cmsBuildParametricToneCurve(nullptr, 4, srgbCurve));
}

// sRGB's primaries with a plain 2.2 curve: what ImageMagick's PNGs declare,
// and cjxl keeps.
std::vector<uint8_t> Gamma22Profile() {
    return MatrixProfile({{0.640, 0.330, 1.0}, {0.300, 0.600, 1.0}, {0.150, 0.060, 1.0}},
                         cmsBuildGamma(nullptr, 1 / 0.45455));
}

class ModernColourTest : public ::testing::Test {
  protected:
    void SetUp() override { EnsurePictureFormatsRegistered(); }
    static RgbImage Load(const std::string& file) {
        return ToRgb(*LoadBitmapFromFile(kData + "/" + file));
    }
};

// Files from the formats' own encoders (tools/make-reader-fixtures.py), each
// with the samples it holds before any colour conversion.
TEST_F(ModernColourTest, ConvertedAsLittleCmsConvertsTheirSamples) {
    const std::vector<uint8_t> adobe = ProfileBytes("AdobeRGB1998.icc");
    const struct {
        const char* File;
        const char* Samples;
        std::vector<uint8_t> Profile;
    } cases[] = {
        {"webp/adobergb-lossless.webp", "colour.ppm", adobe},
        {"heif/adobergb-lossless.avif", "colour.ppm", adobe},
        {"heif/adobergb.heic", "decoded-adobergb.heic.ppm", adobe},
        {"heif/display-p3-nclx.avif", "colour.ppm", DisplayP3Profile()},
        {"jxl/adobergb-lossless.jxl", "colour.ppm", adobe},
        {"jxl/lossless.jxl", "colour.ppm", Gamma22Profile()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const RgbImage samples = Reference(c.Samples);
        const RgbImage loaded = Load(c.File);
        EXPECT_LE(MaxDiff(loaded, Converted(samples, c.Profile)), 3);
        EXPECT_GT(MaxDiff(loaded, samples), 3) << "the colour space was not applied";
    }
}

// A lossy JPEG XL keeps no samples in the original space: it is rendered
// in sRGB as its own decoder renders it.
TEST_F(ModernColourTest, LossyJpegXlRenderedInSrgb) {
    const RgbImage loaded = Load("jxl/adobergb-lossy.jxl");
    EXPECT_LE(MaxDiff(loaded, Reference("decoded-srgb-adobergb-lossy.jxl.ppm")), 3);
    EXPECT_GT(MaxDiff(loaded, Reference("colour.ppm")), 20);
}

// sRGB pictures, described by code points, by the format's own colour
// encoding or by nothing, hand no profile on: their pixels stay as decoded.
TEST_F(ModernColourTest, SrgbPicturesCarryNoProfile) {
    const struct {
        const TGraphicClass& Reader;
        const char* File;
    } cases[] = {
        {TWebPGraphicClassRef, "webp/lossy.webp"},
        {TWebPGraphicClassRef, "webp/animated.webp"},
        {THEIFGraphicClassRef, "heif/x265.heic"},
        {THEIFGraphicClassRef, "heif/aom.avif"},
        {THEIFGraphicClassRef, "heif/10bit.avif"},
        {TJPEGXLGraphicClassRef, "jxl/animated.jxl"},
        {TJPEGXLGraphicClassRef, "jxl/orientation6-container.jxl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::unique_ptr<TGraphic> graphic = c.Reader.Create();
        graphic->LoadFromFile(kData + "/" + c.File);
        EXPECT_TRUE(graphic->Embedded().IccProfile.empty());
    }
}

TEST(NclxProfileTest, OnlyDescriptionsThatChangeColoursGiveAProfile) {
    const struct {
        uint16_t Primaries;
        uint16_t Transfer;
        bool Converted;
    } cases[] = {
        {1, 13, false},  // sRGB
        {2, 2, false},   // nothing specified
        {1, 1, false},   // BT.709, shown as sRGB
        {1, 2, false},   // BT.709 primaries, curve unspecified
        {9, 16, false},  // BT.2020 with PQ: HDR, not reproduced
        {9, 18, false},  // HLG
        {10, 13, false}, // XYZ primaries
        {0, 13, false},  // reserved
        {12, 13, true},  // Display P3
        {9, 1, true},    // BT.2020 in its SDR form
        {1, 8, true},    // linear sRGB
        {1, 4, true},    // gamma 2.2
        {11, 13, true},  // DCI-P3 with the cinema's white
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Primaries) + "/" + std::to_string(c.Transfer));
        const std::vector<uint8_t> profile = IccProfileFromNclx(c.Primaries, c.Transfer);
        EXPECT_EQ(!profile.empty(), c.Converted);
        if (!profile.empty()) {
            EXPECT_TRUE(IsRgbProfile(profile));
            EXPECT_FALSE(IsSrgbProfile(OpenProfile(profile).get()));
        }
    }
}

// Linear light brightens every mid grey; white and black stay.
TEST(NclxProfileTest, LinearCurveBrightensMidGreys) {
    const std::vector<uint8_t> linear = IccProfileFromNclx(1, 8);
    const std::vector<uint8_t> converted =
        LcmsToSrgb(linear, TYPE_RGB_8, {0, 0, 0, 128, 128, 128, 255, 255, 255});
    EXPECT_LE(converted[0], 1);
    EXPECT_GT(converted[3], 180);
    EXPECT_GE(converted[6], 254);
}

} // namespace
} // namespace quillora::test
