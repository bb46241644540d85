// The command line's colour and camera-data options: --keep-profile leaves
// the pixels in their profile and writes it along; --keep-metadata and
// --keep-gps copy the EXIF block, fitted to the saved picture.
#include "cli/CliRun.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "files/readers/ExifPatch.h"

#include "files/LibFixtures.h"
#include "files/colour/ColourFixtures.h"
#include "files/readers/CameraBlock.h"

#include <gtest/gtest.h>

namespace quillora::test {
namespace {

TEST(CliColour, KeepProfileRoundTrip) {
    EnsurePictureFormatsRegistered();
    TTempDir dir;
    const std::vector<uint8_t> adobe = ProfileBytes("AdobeRGB1998.icc");
    const RgbImage chart = ColourChart();
    const std::string input = dir.File("adobe.png");
    WriteBytes(input, PngWithChunk(WritePng(chart.Width, chart.Height, PNG_FORMAT_RGB, chart.Rgb),
                                   "iCCP", IccpContent(adobe)));

    const TCliRun kept = RunTool({input, "--keep-profile", "-o", dir.File("kept.png"), "-o",
                                  dir.File("kept.jpg"), "-o", dir.File("kept.bmp")});
    ASSERT_EQ(kept.Status, 0) << kept.Err;
    // The PNG is the input again: its pixels as stored, the same profile.
    const TLoadedPicture png = LoadPicture(dir.File("kept.png"), {.KeepProfile = true});
    EXPECT_EQ(MaxDiff(ToRgb(*png.Picture), chart), 0);
    EXPECT_EQ(png.Embedded.IccProfile, adobe);
    EXPECT_EQ(LoadPicture(dir.File("kept.jpg"), {.KeepProfile = true}).Embedded.IccProfile, adobe);
    // A bitmap has no room for the profile: it gets the colours a plain run
    // gives, and so does the kept PNG when opened.
    ASSERT_EQ(RunTool({input, "-o", dir.File("plain.png")}).Status, 0);
    const TLoadedPicture plain = LoadPicture(dir.File("plain.png"), {.KeepProfile = true});
    EXPECT_TRUE(plain.Embedded.IccProfile.empty());
    EXPECT_GT(MaxDiff(ToRgb(*plain.Picture), chart), 20);
    EXPECT_EQ(MaxDiff(ToRgb(*LoadBitmapFromFile(dir.File("kept.bmp"))), ToRgb(*plain.Picture)), 0);
    EXPECT_EQ(MaxDiff(ToRgb(*LoadBitmapFromFile(dir.File("kept.png"))), ToRgb(*plain.Picture)), 0);
}

TEST(CliColour, CameraDataOnRequestOnly) {
    EnsurePictureFormatsRegistered();
    TTempDir dir;
    // 16 x 12 as stored; the block's orientation 6 turns it to 12 x 16.
    const RgbImage chart = ColourChart();
    const TCameraBlock block(true);
    const std::string input = dir.File("camera.jpg");
    WriteBytes(input,
               JpegWithExif(WriteJpeg(chart.Width, chart.Height, JCS_RGB, chart.Rgb), block.Bytes));
    const TCliRun run = RunTool({input, "-o", dir.File("none.jpg")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(LoadPicture(dir.File("none.jpg")).Embedded.Exif.empty());

    struct Case {
        const char* Option;
        bool Gps;
    };
    for (const Case& c : {Case{"--keep-metadata", false}, Case{"--keep-gps", true}}) {
        SCOPED_TRACE(c.Option);
        const std::string output = dir.File(std::string(c.Option + 2) + ".png");
        const TCliRun kept = RunTool({input, c.Option, "-o", output});
        ASSERT_EQ(kept.Status, 0) << kept.Err;
        EXPECT_EQ(LoadPicture(output).Embedded.Exif, PatchExif(block.Bytes, {12, 16, c.Gps}));
    }
}

} // namespace
} // namespace quillora::test
