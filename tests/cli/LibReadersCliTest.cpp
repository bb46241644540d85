#include "cli/CliCommands.h"
#include "cli/CliRun.h"

#include "files/LibFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace quillora {
namespace {

struct CliCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Info;
};

// One file per extension the library readers handle: --info reports the
// picture, and -o writes it as a BMP that opens again.
TEST(LibReadersCli, InfoAndSaveForEveryExtension) {
    const std::vector<uint8_t> opaque =
        test::WritePng(3, 2, PNG_FORMAT_RGB, std::vector<uint8_t>(18, 90));
    const std::vector<uint8_t> alpha =
        test::WritePng(3, 2, PNG_FORMAT_RGBA, std::vector<uint8_t>(24, 90));
    const std::vector<uint8_t> jpeg = test::WriteJpeg(3, 2, JCS_RGB, std::vector<uint8_t>(18, 90));
    const std::vector<uint8_t> gif =
        test::WriteGif(3, 2, {{0, 0, 0}, {9, 9, 9}}, {{0, 0, 3, 2, std::vector<uint8_t>(6, 1)}});
    const std::vector<uint8_t> tiff = test::WriteTiff(
        {{3, 2, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 0, std::vector<uint8_t>(18, 90)}});
    const std::vector<CliCase> cases = {
        {"picture.tiff", tiff, "3x2 bpp=24 transparent=0\n"},
        {"picture.TIF", tiff, "3x2 bpp=24 transparent=0\n"},
        {"picture.fax", tiff, "3x2 bpp=24 transparent=0\n"},
        {"anim.gif", gif, "3x2 bpp=24 transparent=0\n"},
        {"photo.jpg", jpeg, "3x2 bpp=24 transparent=0\n"},
        {"PHOTO.JPEG", jpeg, "3x2 bpp=24 transparent=0\n"},
        {"photo.Jpe", jpeg, "3x2 bpp=24 transparent=0\n"},
        {"photo.jfif", jpeg, "3x2 bpp=24 transparent=0\n"},
        {"photo.png", opaque, "3x2 bpp=24 transparent=0\n"},
        {"LOGO.PNG", alpha, "3x2 bpp=24 transparent=1\n"},
    };
    test::TTempDir dir;
    for (const CliCase& c : cases) {
        SCOPED_TRACE(c.Name);
        test::WriteBytes(dir.File(c.Name), c.Bytes);
        const test::TCliRun info = test::RunTool({dir.File(c.Name), "--info"});
        EXPECT_EQ(info.Status, 0) << info.Err;
        EXPECT_EQ(info.Out, c.Info);

        const std::string saved = dir.File(std::string(c.Name) + ".bmp");
        const test::TCliRun save = test::RunTool({dir.File(c.Name), "-o", saved});
        EXPECT_EQ(save.Status, 0) << save.Err;
        const test::TCliRun reread = test::RunTool({saved, "--info"});
        EXPECT_EQ(reread.Status, 0) << reread.Err;
        EXPECT_EQ(reread.Out.substr(0, 3), "3x2");
    }
}

// A photo taken sideways is upright for --info, the operations and the saved
// copy, which carries no EXIF data of its own.
TEST(LibReadersCli, CameraOrientationTurnsThePictureForEverything) {
    // One row, red then blue: turned a quarter turn clockwise by Orientation
    // 6, one column, red above blue.
    test::TiffPage page{2, 1, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0, {255, 0, 0, 0, 0, 255}};
    page.Orientation = ORIENTATION_RIGHTTOP;
    test::TTempDir dir;
    test::WriteBytes(dir.File("sideways.tif"), test::WriteTiff({page}));
    EXPECT_EQ(test::RunTool({dir.File("sideways.tif"), "--info"}).Out,
              "1x2 bpp=24 transparent=0\n");
    const test::TCliRun save =
        test::RunTool({dir.File("sideways.tif"), "--width", "2", "-o", dir.File("upright.jpg")});
    ASSERT_EQ(save.Status, 0) << save.Err;
    EXPECT_EQ(test::RunTool({dir.File("upright.jpg"), "--info"}).Out, "2x4 bpp=24 transparent=0\n");
    const std::vector<uint8_t> saved = test::ReadBytes(dir.File("upright.jpg"));
    const uint8_t app1[] = {0xFF, 0xE1};
    EXPECT_EQ(std::search(saved.begin(), saved.end(), std::begin(app1), std::end(app1)),
              saved.end());
}

} // namespace
} // namespace quillora
