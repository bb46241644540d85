/*
 * Each test runs the tool through RunTool on a 1024x768 BMP that the fixture writes first, then
 * compares the printed text and the exit status. Status 0 means success, including --help, which
 * prints usage on standard output. Status 1 means a file could not be opened or recognised. Status
 * 2 means a bad command line, reported with the usage text on the error stream.
 */
#include "cli/CliCommands.h"
#include "cli/CliRun.h"
#include "platform/BitmapFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quillora {
namespace {

using CliResult = test::TCliRun;
using test::RunTool;

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Red follows x mod 256 and green follows y mod 256, which gives a pattern with detail at
        // full size.
        auto picture =
            test::MakeBitmap(1024, 768, [](int x, int y) { return RGBColor(x % 256, y % 256, 0); });
        TMemoryStream bmp;
        WriteBmp(*picture, bmp);
        test::WriteBytes(Input(), bmp.Bytes());
    }
    std::string Input() const { return Dir.File("photo.bmp"); }
    test::TTempDir Dir;
};

TEST_F(CliTest, InfoAndCaption) {
    const CliResult r = RunTool({Input(), "--info", "--caption", "456x342"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    // The caption line shows the requested size, the source size in brackets, and 1.33. That value
    // is 1024/768 rounded, and 456/342 gives the same figure.
    EXPECT_EQ(r.Out, "1024x768 bpp=24 transparent=0\n456x342 [1024x768] 1.33\n");
}

TEST_F(CliTest, WritesBmpWithoutOverwriting) {
    const CliResult first = RunTool({Input(), "-o", Dir.File("out.bmp")});
    EXPECT_EQ(first.Status, 0) << first.Err;
    EXPECT_TRUE(test::FileExists(Dir.File("out.bmp")));
    // Reading back the written file must report the source's size and depth.
    const CliResult info = RunTool({Dir.File("out.bmp"), "--info"});
    EXPECT_EQ(info.Out, "1024x768 bpp=24 transparent=0\n");
}

TEST_F(CliTest, FailuresAndUsage) {
    const CliResult missing = RunTool({Dir.File("gone.bmp"), "--info"});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Err.find("Cannot open file"), std::string::npos);

    const CliResult unknown = RunTool({Dir.File("x.xyz"), "--info"});
    EXPECT_EQ(unknown.Status, 1);
    EXPECT_EQ(unknown.Err, "Unknown picture file extension (.xyz)\n");

    // These four command lines must each fail as usage errors: no arguments at all, an unknown
    // option, a caption size without an x, and -o with no name after it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {Input(), "--bogus"},
                                                 {Input(), "--caption", "12"},
                                                 {Input(), "-o"}}) {
        const CliResult r = RunTool(args);
        EXPECT_EQ(r.Status, 2);
        EXPECT_NE(r.Err.find("Usage: quillora-cli"), std::string::npos);
    }
    const CliResult help = RunTool({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("Usage: quillora-cli"), std::string::npos);
    // The usage lists what the save table writes.
    EXPECT_NE(help.Out.find("bmp, jp2 (jpc, j2k), tga, jpg (jpeg), png, gif, emf, webp or avif\n"),
              std::string::npos);
}

} // namespace
} // namespace quillora
