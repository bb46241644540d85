#include "cli/CliCommands.h"
#include "cli/CliRun.h"

#include "files/LibFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace quillora
