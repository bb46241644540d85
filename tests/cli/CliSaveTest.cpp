#include "cli/CliCommands.h"
#include "platform/BitmapFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quillora {
namespace {

TEST(CliSave, PrintsTheNameActuallyWritten) {
    test::TTempDir dir;
    auto picture = test::MakeBitmap(4, 3, [](int x, int y) { return RGBColor(x * 60, y * 90, 5); });
    TMemoryStream bmp;
    WriteBmp(*picture, bmp);
    test::WriteBytes(dir.File("in.bmp"), bmp.Bytes());

    for (const char* expected : {"out.bmp", "out[1].bmp"}) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunCli({dir.File("in.bmp"), "-o", dir.File("out.bmp")}, out, err), 0)
            << err.str();
        EXPECT_EQ(out.str(), "saved: " + dir.File(expected) + "\n");
    }

    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCli({dir.File("in.bmp"), "-o", dir.File("out.xyz")}, out, err), 1);
    EXPECT_EQ(err.str(), "Cannot save pictures as \".xyz\" files\n");
    EXPECT_FALSE(test::FileExists(dir.File("out.xyz")));
}

} // namespace
} // namespace quillora
