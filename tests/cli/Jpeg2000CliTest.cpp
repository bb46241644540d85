#include "cli/CliCommands.h"
#include "cli/CliRun.h"
#include "complib/jpeg2000/jpeg2000bitmap.h"
#include "platform/BitmapFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quillora {
namespace {

// Runs the tool and hands back its status, keeping what it printed.
int RunTool(const std::vector<std::string>& args, std::string& out, std::string& err) {
    const test::TCliRun run = test::RunTool(args);
    out = run.Out;
    err = run.Err;
    return run.Status;
}

// The codestream inside a JP2 file: the jp2c box is the last one written.
std::vector<uint8_t> Codestream(const std::vector<uint8_t>& jp2) {
    const std::string marker = "jp2c";
    const auto at = std::search(jp2.begin(), jp2.end(), marker.begin(), marker.end());
    return {at + 4, jp2.end()};
}

TEST(Jpeg2000CliTest, InfoAndConversionForEveryExtension) {
    test::TTempDir dir;
    auto picture =
        test::MakeBitmap(33, 21, [](int x, int y) { return RGBColor(x * 7, y * 12, x ^ y); });
    TJpeg2000Bitmap jpeg2000;
    jpeg2000.SetLossless(true);
    jpeg2000.Assign(picture.get());
    TMemoryStream jp2;
    jpeg2000.SaveToStream(jp2);
    test::WriteBytes(dir.File("a.jp2"), jp2.Bytes());
    test::WriteBytes(dir.File("b.j2k"), Codestream(jp2.Bytes()));
    test::WriteBytes(dir.File("c.jpc"), Codestream(jp2.Bytes()));

    for (const char* name : {"a.jp2", "b.j2k", "c.jpc"}) {
        std::string out;
        std::string err;
        EXPECT_EQ(RunTool({dir.File(name), "--info"}, out, err), 0) << err;
        EXPECT_EQ(out, "33x21 bpp=24 transparent=0\n");

        const std::string bmp = dir.File(std::string(name) + ".bmp");
        EXPECT_EQ(RunTool({dir.File(name), "-o", bmp}, out, err), 0) << err;
        TBitmap written;
        written.LoadFromFile(bmp);
        EXPECT_EQ(test::MaxDiff(test::ToRgb(written), test::ToRgb(*picture)), 0) << name;
    }

    // And back: -o with a JPEG 2000 name writes a JP2 file that reads again.
    std::string out;
    std::string err;
    EXPECT_EQ(RunTool({dir.File("a.jp2"), "-o", dir.File("d.jpc")}, out, err), 0) << err;
    EXPECT_EQ(RunTool({dir.File("d.jpc"), "--info"}, out, err), 0) << err;
    EXPECT_EQ(out, "33x21 bpp=24 transparent=0\n");

    test::WriteBytes(dir.File("bad.jp2"), {1, 2, 3, 4, 5});
    EXPECT_EQ(RunTool({dir.File("bad.jp2"), "--info"}, out, err), 1);
    EXPECT_EQ(err, "Unknown JPEG 2000 file type\n");
}

} // namespace
} // namespace quillora
