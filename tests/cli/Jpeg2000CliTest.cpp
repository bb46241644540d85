/*
 * Saves a 33x21 BMP to a .jpc name through RunTool and reads it back with --info. The check is on
 * size, depth and opacity only, not on pixels.
 */
#include "cli/CliCommands.h"
#include "cli/CliRun.h"
#include "platform/BitmapFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

// -o with a JPEG 2000 name writes a JP2 file that reads again.
TEST(Jpeg2000CliTest, SavesAJp2FileThatReadsAgain) {
    test::TTempDir dir;
    auto picture =
        test::MakeBitmap(33, 21, [](int x, int y) { return RGBColor(x * 7, y * 12, x ^ y); });
    TMemoryStream bmp;
    WriteBmp(*picture, bmp);
    test::WriteBytes(dir.File("a.bmp"), bmp.Bytes());
    const test::TCliRun save = test::RunTool({dir.File("a.bmp"), "-o", dir.File("d.jpc")});
    EXPECT_EQ(save.Status, 0) << save.Err;
    const test::TCliRun info = test::RunTool({dir.File("d.jpc"), "--info"});
    EXPECT_EQ(info.Status, 0) << info.Err;
    EXPECT_EQ(info.Out, "33x21 bpp=24 transparent=0\n");
}

} // namespace
} // namespace quillora
