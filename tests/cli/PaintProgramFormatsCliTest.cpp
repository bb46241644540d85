/*
 * Copies a sample file of each hand-written reader under every extension it claims, in mixed case.
 * It then runs --info and -o in one call and checks the size line, and that the saved BMP reports
 * the same size with no transparency. A grey Photo CD file is built here rather than read from the
 * test data. Two damaged files must exit with 1 and give the reader's error.
 */
#include "cli/CliCommands.h"
#include "cli/CliRun.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace quillora {
namespace {

using TRun = test::TCliRun;
using test::RunTool;

// Every extension of the hand-written readers opens from the command line
// and saves as a BMP, whatever the case of the extension.
TEST(PaintProgramFormatsCli, InfoAndSaveForEveryExtension) {
    const std::string data = QUILLORA_TEST_DATA;
    test::TTempDir dir;
    // A Photo CD file is 768 KiB of mostly base image: a grey one is made here.
    std::vector<uint8_t> pcd(96 * 0x800 + 768 * 3 * 256, 128);
    // The signature goes at the start of the second sector.
    std::memcpy(pcd.data() + 0x800, "PCD_IPI", 7);
    pcd[0x0E02] = 0;
    test::WriteBytes(dir.File("source.pcd"), pcd);

    const struct {
        const char* Extension;
        std::string Source;
        const char* Size;
    } cases[] = {
        {"pcx", data + "/pcx/im-rgb.pcx", "13x7"},
        {"PCC", data + "/pcx/np-rgb.pcx", "13x7"},
        {"scr", data + "/pcx/im-palette.pcx", "13x7"},
        {"rpf", data + "/rla/rgb-matte.rpf", "13x7"},
        {"Rla", data + "/rla/rgb-matte.rla", "13x7"},
        {"sgi", data + "/sgi/im-rle.sgi", "13x7"},
        {"rgba", data + "/sgi/im-alpha.rgba", "13x7"},
        {"rgb", data + "/sgi/np-rle.rgb", "13x7"},
        {"BW", data + "/sgi/np-verbatim.bw", "13x7"},
        {"psd", data + "/psd/im-rle.psd", "13x7"},
        {"pdd", data + "/psd/im-layers.psd", "13x7"},
        {"cel", data + "/autodesk/animator.cel", "13x7"},
        {"pic", data + "/autodesk/animator-pro.pic", "13x7"},
        {"pcd", dir.File("source.pcd"), "768x512"},
        {"cut", data + "/cut/halo.cut", "13x7"},
        {"psp", data + "/psp/psp8-composite.psp", "13x7"},
    };
    for (const auto& c : cases) {
        // The file is named with the case's extension as written, so "PCC", "Rla" and "BW" check
        // that extension case does not matter.
        const std::string input =
            dir.File(std::string("picture-") + c.Extension + "." + c.Extension);
        std::filesystem::copy_file(c.Source, input);
        const std::string output = dir.File(std::string("out-") + c.Extension + ".bmp");
        const TRun run = RunTool({input, "--info", "-o", output});
        EXPECT_EQ(run.Status, 0) << c.Extension << ": " << run.Err;
        // rfind at position 0 only checks that the output starts with the size line; more output
        // may follow.
        EXPECT_EQ(run.Out.rfind(std::string(c.Size) + " bpp=24 transparent=0\n", 0), 0u)
            << c.Extension << ": " << run.Out;
        const TRun saved = RunTool({output, "--info"});
        // The saved BMP must report exactly that line and nothing more.
        EXPECT_EQ(saved.Out, std::string(c.Size) + " bpp=24 transparent=0\n") << c.Extension;
    }
}

TEST(PaintProgramFormatsCli, DamagedFilesReportTheReadersError) {
    test::TTempDir dir;
    // '8BPX' breaks the Photoshop signature; the SGI file holds only its two-byte magic and one
    // more byte, so reading runs out.
    test::WriteBytes(dir.File("bad.psd"), {'8', 'B', 'P', 'X', 0, 1});
    const TRun bad = RunTool({dir.File("bad.psd"), "--info"});
    EXPECT_EQ(bad.Status, 1);
    EXPECT_EQ(bad.Err, "Cannot load image. Invalid or unexpected Photoshop image format.\n");
    test::WriteBytes(dir.File("short.sgi"), {0x01, 0xDA, 0});
    const TRun shortFile = RunTool({dir.File("short.sgi"), "--info"});
    EXPECT_EQ(shortFile.Status, 1);
    EXPECT_EQ(shortFile.Err, "Stream read error\n");
}

} // namespace
} // namespace quillora
