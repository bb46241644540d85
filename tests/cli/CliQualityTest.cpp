// --quality and --target-size: what is written, what is printed, and what is
// refused.
#include "files/save2file.h"

#include "cli/CliRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillora {
namespace {

namespace fs = std::filesystem;

// Each test gets a new fixture, so every test starts from a fresh in.bmp in its own temporary
// folder, and file sizes and folder contents are compared only within one test.
class CliQualityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A picture with detail, so that quality changes the size.
        const auto picture = test::MakeBitmap(120, 80, [](int x, int y) {
            // Channels vary with x, with y and with their product. For pixel (10, 5) this gives
            // RGB(20, 50, 15). On a 120x80 picture, x*2 peaks at 238 and y*3 at 237, so neither
            // channel wraps.
            return RGBColor(static_cast<uint8_t>(x * 2), static_cast<uint8_t>((x * y) % 256),
                            static_cast<uint8_t>(y * 3));
        });
        std::string saved;
        SaveGraphicToFile(Dir.File("in.bmp"), *picture, 0, false, saved);
    }
    test::TTempDir Dir;
};

// Only saves that come after --quality use it. 90.jpg is named first, so it is written before
// quality 20 is set, while 20.jpg and 20.webp both follow the option.
TEST_F(CliQualityTest, QualityAppliesToTheLossySavesThatFollow) {
    const auto run = test::RunTool({Dir.File("in.bmp"), "-o", Dir.File("90.jpg"), "--quality", "20",
                                    "-o", Dir.File("20.jpg"), "-o", Dir.File("20.webp")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "saved: " + Dir.File("90.jpg") + "\nsaved: " + Dir.File("20.jpg") +
                           "\nsaved: " + Dir.File("20.webp") + "\n");
    // Lower quality on this detailed picture must give the smaller JPEG.
    EXPECT_LT(fs::file_size(Dir.File("20.jpg")), fs::file_size(Dir.File("90.jpg")));
}

// 3K is read as 3072 bytes, which is the bound checked below. The printed line then carries the
// quality that was used.
TEST_F(CliQualityTest, TargetSizeIsMetAndItsQualityShown) {
    const auto run =
        test::RunTool({Dir.File("in.bmp"), "--target-size", "3K", "-o", Dir.File("small.webp")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_LE(fs::file_size(Dir.File("small.webp")), 3072u);
    EXPECT_TRUE(run.Out.starts_with("saved: " + Dir.File("small.webp") + " (quality ")) << run.Out;
}

TEST_F(CliQualityTest, RefusalsWriteNothing) {
    // Even quality 1 is larger than 50 bytes: exit 1, the smallest size said.
    auto run = test::RunTool({Dir.File("in.bmp"), "--target-size", "50", "-o", Dir.File("x.avif")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("the smallest file, at quality 1, takes "), std::string::npos)
        << run.Err;
    // PNG takes no quality. The refusal exits with status 1, not with the usage status 2.
    run = test::RunTool({Dir.File("in.bmp"), "--quality", "50", "-o", Dir.File("x.png")});
    EXPECT_EQ(run.Status, 1);
    // Each malformed value is a usage error: 0 and 101 are out of range, and 50.5, x and the empty
    // string are not whole numbers.
    for (const char* bad : {"0", "101", "50.5", "x", ""}) {
        EXPECT_EQ(
            test::RunTool({Dir.File("in.bmp"), "--quality", bad, "-o", Dir.File("x.jpg")}).Status,
            2)
            << bad;
    }
    // A zero size, a fractional size with an unknown suffix, and a negative size are also usage
    // errors.
    for (const char* bad : {"0", "1.5X", "-3K"}) {
        EXPECT_EQ(test::RunTool({Dir.File("in.bmp"), "--target-size", bad, "-o", Dir.File("x.jpg")})
                      .Status,
                  2)
            << bad;
    }
    // Only in.bmp may remain, so none of the refused runs wrote or left any file.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace quillora
