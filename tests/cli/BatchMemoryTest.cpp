// A batch weighs each file by the largest picture its steps will make,
// worked out from the header and the steps before anything is decoded.
#include "cli/CliCommands.h"
#include "cli/CliPictureSize.h"
#include "files/save2file.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(BatchMemory, EachFileWeighsTheLargestPictureOfItsRun) {
    const test::TTempDir dir;
    const auto picture = test::MakeBitmap(64, 48, [](int, int) { return RGBColor(1, 2, 3); });
    std::string input;
    SaveGraphicToFile(dir.File("in.png"), *picture, 0, true, input);
    constexpr uint64_t kCopies = 9; // three 24-bit copies
    const std::pair<std::vector<std::string>, uint64_t> cases[] = {
        {{"--info"}, 64 * 48},
        {{"--resize", "8000x8000"}, 8000 * 8000},
        {{"--resize", "8000x8000", "--resize", "10x10"}, 8000 * 8000},
        {{"--resize", "10x10"}, 64 * 48},
        {{"--width", "640"}, 640 * 480},
        {{"--rotate", "right", "--height", "640"}, 480 * 640},
        {{"--frame", "100"}, 264 * 248},
        {{"--crop", "0,0,1000,2000"}, 1000 * 2000},
    };
    for (const auto& [steps, pixels] : cases) {
        std::vector<std::string> args = {input};
        args.insert(args.end(), steps.begin(), steps.end());
        const TCliProgram program = ParseCommandLine(args);
        EXPECT_EQ(EstimatePictureMemory(input, program.Steps), pixels * kCopies) << steps[0];
    }
}

} // namespace
} // namespace quillora
