#include "cli/CliCommands.h"
#include "cli/CliRun.h"

#include "files/LibFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace quillora {
namespace {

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
