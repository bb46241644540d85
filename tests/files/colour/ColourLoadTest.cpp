// Embedded profiles on load: converted to sRGB as Little CMS converts them,
// sRGB and untagged pictures kept exactly, damaged profiles ignored.
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "files/colour/ColourProfile.h"
#include "files/readers/JpegPreview.h"

#include "files/LibFixtures.h"
#include "files/colour/ColourFixtures.h"

#include <gtest/gtest.h>

namespace quillora::test {
namespace {

// Registers the picture formats before each test; Load writes the bytes to a fresh numbered file
// in the temporary directory and converts what the loader returns to plain RGB.
class ColourLoadTest : public ::testing::Test {
  protected:
    void SetUp() override { EnsurePictureFormatsRegistered(); }

    RgbImage Load(const std::vector<uint8_t>& bytes, const std::string& extension) {
        // FCount gives each call its own name (picture0.png, picture1.jpg, ...), so a test that
        // loads many files never overwrites one it loaded earlier.
        const std::string path = FDir.File("picture" + std::to_string(FCount++) + extension);
        WriteBytes(path, bytes);
        return ToRgb(*LoadBitmapFromFile(path));
    }

    std::vector<uint8_t> ChartPng() const {
        const RgbImage chart = ColourChart();
        // The chart as an untagged RGB PNG, which the tests then tag by inserting chunks.
        return WritePng(chart.Width, chart.Height, PNG_FORMAT_RGB, chart.Rgb);
    }

    TTempDir FDir;
    int FCount = 0;
};

// The reference: Little CMS's conversion of the image's 8-bit RGB samples to sRGB, at the same
// size.
RgbImage Converted(const RgbImage& image, const std::vector<uint8_t>& profile) {
    return {image.Width, image.Height, LcmsToSrgb(profile, TYPE_RGB_8, image.Rgb)};
}

TEST_F(ColourLoadTest, ConvertsRgbProfilesAsLittleCmsDoes) {
    const RgbImage chart = ColourChart();
    for (const char* name : {"AdobeRGB1998.icc", "ProPhotoRGB.icc", "SwappedRedAndGreen.icc"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> profile = ProfileBytes(name);
        const RgbImage loaded =
            Load(PngWithChunk(ChartPng(), "iCCP", IccpContent(profile)), ".png");
        // Within 3 of Little CMS, and more than 20 away from the raw chart, so a loader that
        // skipped the profile would fail.
        EXPECT_LE(MaxDiff(loaded, Converted(chart, profile)), 3);
        EXPECT_GT(MaxDiff(loaded, chart), 20) << "the profile was not applied";
    }
}

TEST_F(ColourLoadTest, RedAndGreenSwapped) {
    const std::vector<uint8_t> red = {255, 0, 0, 0, 255, 0};
    const std::vector<uint8_t> png = WritePng(2, 1, PNG_FORMAT_RGB, red);
    const RgbImage loaded = Load(
        PngWithChunk(png, "iCCP", IccpContent(ProfileBytes("SwappedRedAndGreen.icc"))), ".png");
    // Stored red is shown green, stored green red.
    EXPECT_LT(loaded.Rgb[0], 40);
    // Indices 0 and 1 are pixel 0's red and green, and indices 3 and 4 are pixel 1's.
    EXPECT_GT(loaded.Rgb[1], 200);
    EXPECT_GT(loaded.Rgb[3], 200);
    EXPECT_LT(loaded.Rgb[4], 40);
}

// However sRGB is written, and whatever is wrong with a profile, the picture
// loads exactly as an untagged one.
TEST_F(ColourLoadTest, SrgbAndUnusableProfilesKeepThePixels) {
    const std::vector<uint8_t> adobe = ProfileBytes("AdobeRGB1998.icc");
    std::vector<uint8_t> badTags = adobe;
    // The tag table's offsets point far past the end.
    for (size_t at = 132 + 4; at + 4 <= 132 + 12 * 9 && at + 4 <= badTags.size(); at += 12) {
        badTags[at] = 0x7F;
    }
    std::vector<uint8_t> wrongSize = adobe;
    // The size field is the profile's first four bytes, big-endian.
    wrongSize[0] = 0x7F; // declared size of about 2 GB
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
        {"colord sRGB", ProfileBytes("sRGB.icc")},
        {"Little CMS sRGB v4", SavedSrgbProfile(4.3)},
        {"Little CMS sRGB v2", SavedSrgbProfile(2.1)},
        {"Ghostscript sRGB", ProfileBytes("/usr/share/color/icc/ghostscript/srgb.icc")},
        {"truncated", std::vector<uint8_t>(adobe.begin(), adobe.begin() + 200)},
        {"header only", std::vector<uint8_t>(adobe.begin(), adobe.begin() + 128)},
        {"tags out of range", badTags},
        {"declared size too large", wrongSize},
        {"not a profile", std::vector<uint8_t>(600, 0x41)},
        {"CMYK profile on RGB pixels", ProfileBytes(kCmykProfile)},
    };
    // Loaded once; every case below must match it exactly, not just within tolerance.
    const RgbImage untagged = Load(ChartPng(), ".png");
    for (const auto& [name, profile] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            MaxDiff(Load(PngWithChunk(ChartPng(), "iCCP", IccpContent(profile)), ".png"), untagged),
            0);
    }
}

TEST_F(ColourLoadTest, SrgbRecognisedWhateverItsForm) {
    // The colord file and Little CMS's version 2 save differ in bytes but describe the same
    // colours.
    for (const auto& profile : {ProfileBytes("sRGB.icc"), SavedSrgbProfile(2.1)}) {
        const TProfileHandle handle = OpenProfile(profile);
        EXPECT_TRUE(IsSrgbProfile(handle.get()));
    }
    for (const char* name : {"AdobeRGB1998.icc", "Rec709.icc", "AppleRGB.icc"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsSrgbProfile(OpenProfile(ProfileBytes(name)).get()));
    }
}

TEST_F(ColourLoadTest, JpegProfileSplitOverSegments) {
    const RgbImage chart = ColourChart();
    const std::vector<uint8_t> jpeg = WriteJpeg(chart.Width, chart.Height, JCS_RGB, chart.Rgb);
    const RgbImage untagged = Load(jpeg, ".jpg");
    const std::vector<uint8_t> profile = ProfileBytes("AdobeRGB1998.icc");
    // JPEG is lossy, so the reference converts the decoded untagged pixels rather than the chart.
    const RgbImage expected = Converted(untagged, profile);
    EXPECT_LE(MaxDiff(Load(JpegWithProfile(jpeg, profile), ".jpg"), expected), 3);
    // Chunks of 100 bytes spread the profile over many APP2 segments, each carrying its sequence
    // number and the total count.
    EXPECT_LE(MaxDiff(Load(JpegWithProfile(jpeg, profile, 100), ".jpg"), expected), 3);
    // The window's quick preview shows the same colours.
    TBitmap preview;
    ReadJpegPreview(JpegWithProfile(jpeg, profile), chart.Width, chart.Height, preview);
    // The preview path must give exactly the same pixels as a full load.
    EXPECT_EQ(MaxDiff(ToRgb(preview), Load(JpegWithProfile(jpeg, profile), ".jpg")), 0);
    // A missing piece leaves the profile out.
    // Erased in place: GCC 12 at -O3 misreads a two-part copy as out of bounds.
    std::vector<uint8_t> gap = JpegWithProfile(jpeg, profile, 100);
    // Removes 116 bytes directly after the SOI marker, where the first 100-byte profile segment
    // begins, so the sequence lacks a piece.
    gap.erase(gap.begin() + 2, gap.begin() + 2 + 116);
    EXPECT_EQ(MaxDiff(Load(gap, ".jpg"), untagged), 0);
}

// An RGB TIFF of the chart, with the profile in its tag when one is given.
std::vector<uint8_t> ChartTiff(const std::vector<uint8_t>& profile) {
    // The TIFF is written with libtiff to a temporary file, one scanline per row, and read back as
    // bytes.
    const RgbImage chart = ColourChart();
    TTempDir dir;
    const std::string path = dir.File("chart.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, chart.Width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, chart.Height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // An empty profile leaves the tag out, giving an untagged TIFF.
    if (!profile.empty()) {
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.size()),
                     profile.data());
    }
    for (int32_t y = 0; y < chart.Height; ++y) {
        std::vector<uint8_t> row(chart.Rgb.begin() + y * chart.Width * 3,
                                 chart.Rgb.begin() + (y + 1) * chart.Width * 3);
        // TIFFWriteScanline returns 1 on success.
        EXPECT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0), 1);
    }
    TIFFClose(tif);
    return ReadBytes(path);
}

TEST_F(ColourLoadTest, TiffProfile) {
    const std::vector<uint8_t> profile = ProfileBytes("ProPhotoRGB.icc");
    EXPECT_LE(MaxDiff(Load(ChartTiff(profile), ".tif"), Converted(ColourChart(), profile)), 3);
    // Without the tag, the chart loads exactly as stored.
    EXPECT_EQ(MaxDiff(Load(ChartTiff({}), ".tif"), ColourChart()), 0);
}

TEST_F(ColourLoadTest, CmykJpegThroughItsProfile) {
    // Adobe's inverted CMYK, as Photoshop writes it: 0 is full ink.
    std::vector<uint8_t> cmyk;
    for (int i = 0; i < 16 * 8; ++i) {
        cmyk.insert(cmyk.end(),
                    {static_cast<uint8_t>(i * 2), static_cast<uint8_t>(255 - i),
                     static_cast<uint8_t>(i * 37 % 256), static_cast<uint8_t>(200 + i % 56)});
    }
    const std::vector<uint8_t> jpeg = WriteJpeg(16, 8, JCS_CMYK, cmyk);
    const std::vector<uint8_t> profile = ProfileBytes(kCmykProfile);
    const RgbImage loaded = Load(JpegWithProfile(jpeg, profile), ".jpg");
    // libjpeg writes the Adobe marker for CMYK, so the reader takes the
    // samples as inverted; the reference uses the decoded samples.
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    // Without this marker the reader would not invert the samples, and the reference below would
    // not match.
    ASSERT_TRUE(info.saw_Adobe_marker);
    jpeg_start_decompress(&info);
    std::vector<uint8_t> decoded(16 * 8 * 4);
    while (info.output_scanline < info.output_height) {
        // Decoded rows are 16 pixels of 4 bytes each, read one scanline per call.
        JSAMPROW row = decoded.data() + info.output_scanline * 16 * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    EXPECT_LE(MaxDiff(loaded, RgbImage{16, 8, LcmsToSrgb(profile, TYPE_CMYK_8_REV, decoded)}), 3);
    // More than 10 away from the same JPEG without a profile, so the profile really changed the
    // result.
    EXPECT_GT(MaxDiff(loaded, Load(jpeg, ".jpg")), 10) << "the profile was not applied";
}

// Stored CMYK, 0 as no ink, read in strips, planes and tiles.
TEST_F(ColourLoadTest, CmykTiffThroughItsProfile) {
    std::vector<uint8_t> cmyk;
    for (int i = 0; i < 32 * 32; ++i) {
        cmyk.insert(cmyk.end(),
                    {static_cast<uint8_t>(i * 7 % 256), static_cast<uint8_t>(i / 4),
                     static_cast<uint8_t>(255 - i % 256), static_cast<uint8_t>(i % 64)});
    }
    const std::vector<uint8_t> profile = ProfileBytes(kCmykProfile);
    const RgbImage expected{32, 32, LcmsToSrgb(profile, TYPE_CMYK_8, cmyk)};
    // 32 x 32 pixels, 4 samples each, photometric separated (CMYK), uncompressed.
    TiffPage page{32, 32, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, 0, cmyk};
    // Loaded before the profile is attached, as the plain CMYK conversion.
    const RgbImage untagged = Load(WriteTiff({page}), ".tif");
    page.IccProfile = profile;
    struct Layout {
        const char* Name;
        bool Separate;
        uint32_t TileSize;
    };
    for (const Layout& layout :
         {Layout{"strips", false, 0}, Layout{"planes", true, 0}, Layout{"tiles", false, 16}}) {
        SCOPED_TRACE(layout.Name);
        page.Separate = layout.Separate;
        // A tile size of 16 splits the 32 x 32 picture into four tiles; 0 keeps strips.
        page.TileSize = layout.TileSize;
        EXPECT_LE(MaxDiff(Load(WriteTiff({page}), ".tif"), expected), 3);
    }
    // Guards against the profile and the plain conversion agreeing by chance.
    EXPECT_GT(MaxDiff(untagged, expected), 10) << "the untagged picture was converted alike";
    // A damaged profile leaves the plain conversion.
    page.IccProfile.resize(300);
    EXPECT_EQ(MaxDiff(Load(WriteTiff({page}), ".tif"), untagged), 0);
}

// A grey profile of gamma 1.0: far from sRGB's curve.
std::vector<uint8_t> LinearGreyProfile() {
    // The tone curve is freed here; SavedProfile only closes the profile it was given.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    std::vector<uint8_t> bytes = SavedProfile(cmsCreateGrayProfile(cmsD50_xyY(), linear));
    cmsFreeToneCurve(linear);
    return bytes;
}

TEST_F(ColourLoadTest, GreyPicturesThroughAGreyProfile) {
    const std::vector<uint8_t> profile = LinearGreyProfile();
    std::vector<uint8_t> levels(16 * 4);
    for (size_t i = 0; i < levels.size(); ++i) {
        // 64 levels from 0 to 252 in steps of 4.
        levels[i] = static_cast<uint8_t>(i * 4);
    }
    const RgbImage expected{16, 4, LcmsToSrgb(profile, TYPE_GRAY_8, levels)};
    const std::vector<uint8_t> png = WritePng(16, 4, PNG_FORMAT_GRAY, levels);
    const std::vector<uint8_t> jpeg = WriteJpeg(16, 4, JCS_GRAYSCALE, levels);
    EXPECT_LE(MaxDiff(Load(PngWithChunk(png, "iCCP", IccpContent(profile)), ".png"), expected), 3);
    const RgbImage plainJpeg = Load(jpeg, ".jpg");
    // The JPEG changes the levels, so the reference takes the decoded grey from the red channel of
    // the untagged load.
    std::vector<uint8_t> jpegLevels;
    for (size_t i = 0; i < plainJpeg.Rgb.size(); i += 3) {
        jpegLevels.push_back(plainJpeg.Rgb[i]);
    }
    EXPECT_LE(MaxDiff(Load(JpegWithProfile(jpeg, profile), ".jpg"),
                      RgbImage{16, 4, LcmsToSrgb(profile, TYPE_GRAY_8, jpegLevels)}),
              3);
    // A linear curve moves mid greys far from their plain sRGB values, so an unapplied profile
    // shows up.
    EXPECT_GT(MaxDiff(Load(png, ".png"), expected), 20) << "the profile changed nothing";
    // On colours a grey profile describes nothing: they stay.
    EXPECT_EQ(MaxDiff(Load(PngWithChunk(ChartPng(), "iCCP", IccpContent(profile)), ".png"),
                      ColourChart()),
              0);
    // Kept profiles are RGB ones: a grey one is applied all the same.
    const std::string tagged = FDir.File("grey.png");
    WriteBytes(tagged, PngWithChunk(png, "iCCP", IccpContent(profile)));
    // KeepProfile keeps only RGB profiles, so this grey profile is still applied to the pixels and
    // none is handed back.
    const TLoadedPicture kept = LoadPicture(tagged, {.KeepProfile = true});
    EXPECT_LE(MaxDiff(ToRgb(*kept.Picture), expected), 3);
    EXPECT_TRUE(kept.Embedded.IccProfile.empty());
}

TEST_F(ColourLoadTest, KeepProfileLeavesThePixels) {
    const std::vector<uint8_t> profile = ProfileBytes("AdobeRGB1998.icc");
    const std::string tagged = FDir.File("tagged.png");
    WriteBytes(tagged, PngWithChunk(ChartPng(), "iCCP", IccpContent(profile)));
    // With an RGB profile, KeepProfile leaves the pixels as stored and returns the profile bytes
    // unchanged.
    const TLoadedPicture kept = LoadPicture(tagged, {.KeepProfile = true});
    EXPECT_EQ(MaxDiff(ToRgb(*kept.Picture), ColourChart()), 0);
    EXPECT_EQ(kept.Embedded.IccProfile, profile);
    // A default load applies the profile and hands none back.
    EXPECT_TRUE(LoadPicture(tagged).Embedded.IccProfile.empty());
}

} // namespace
} // namespace quillora::test
