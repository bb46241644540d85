/*
 * Runs the command-line tool on an EMF, a WMF and an EPS carrying a TIFF preview, each written to
 * a temporary folder. Every file must give its expected --info line and save to a BMP with -o, and
 * that BMP must report the same size. A PostScript file with no preview then goes through RunCli
 * with its own streams, so its exit code and exact error text can be checked.
 */
#include "cli/CliCommands.h"
#include "cli/CliRun.h"
#include "files/metafile/MetafileRecords.h"

#include "files/LibFixtures.h"
#include "files/metafile/MetafileBuilder.h"
#include "files/readers/EpsFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quillora {
namespace {

// Metafiles and EPS previews through the command line: --info reports the
// picture (metafiles always transparent), and -o writes a BMP that opens.
TEST(MetafileCli, InfoAndSave) {
    test::metafiles::TEmfBuilder emf(40, 30);
    emf.Add(gdi::EMR_RECTANGLE, {5, 5, 20, 20});
    // Its 1440 x 720 units come out as the expected 96 x 48, fifteen units to a pixel.
    test::metafiles::TWmfBuilder wmf(0, 0, 1440, 720, 1440);
    wmf.Add(gdi::META_RECTANGLE, {10, 10, 0, 0});
    // 45 bytes of 90 fill a 5 x 3 RGB TIFF, three samples a pixel.
    const std::vector<uint8_t> eps = test::metafiles::WriteEps(test::WriteTiff(
        {{5, 3, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0, std::vector<uint8_t>(45, 90)}}));
    const std::vector<std::tuple<const char*, std::vector<uint8_t>, const char*>> cases = {
        {"drawing.emf", emf.Finish(), "40x30 bpp=24 transparent=1\n"},
        {"drawing.WMF", wmf.Finish(), "96x48 bpp=24 transparent=1\n"},
        {"drawing.eps", eps, "5x3 bpp=24 transparent=0\n"},
    };
    test::TTempDir dir;
    for (const auto& [name, bytes, info] : cases) {
        SCOPED_TRACE(name);
        test::WriteBytes(dir.File(name), bytes);
        const test::TCliRun first = test::RunTool({dir.File(name), "--info"});
        EXPECT_EQ(first.Status, 0) << first.Err;
        EXPECT_EQ(first.Out, info);

        const std::string saved = dir.File(std::string(name) + ".bmp");
        const test::TCliRun save = test::RunTool({dir.File(name), "-o", saved});
        EXPECT_EQ(save.Status, 0) << save.Err;
        const test::TCliRun reread = test::RunTool({saved, "--info"});
        EXPECT_EQ(reread.Status, 0) << reread.Err;
        // Only the first five characters are compared ("40x30", "96x48", "5x3 b"), which is the
        // size part, so the saved BMP's transparency flag is not checked.
        EXPECT_EQ(reread.Out.substr(0, 5), std::string(info).substr(0, 5));
    }

    std::ostringstream out;
    std::ostringstream err;
    // Only the PostScript signature, with nothing after it.
    test::WriteBytes(dir.File("plain.eps"), {'%', '!', 'P', 'S'});
    EXPECT_EQ(RunCli({dir.File("plain.eps"), "--info"}, out, err), 1);
    EXPECT_EQ(err.str(), "The EPS file has no TIFF preview\n");
}

} // namespace
} // namespace quillora
