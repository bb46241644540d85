// Several inputs in one run: each file on its own, lines in input order,
// output names from the -o pattern, and the run's closing line and status.
#include "cli/CliBatch.h"
#include "cli/CliCommands.h"
#include "cli/CliOutputPattern.h"
#include "cli/CliPictureSize.h"
#include "cli/CliRun.h"
#include "platform/BitmapFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

namespace quillora {
namespace {

using test::RunTool;
using test::TCliRun;

// The fixture writes BMP inputs into a temporary folder and reads an output's size back through
// the tool's own --info.
class BatchCliTest : public ::testing::Test {
  protected:
    // A BMP of the given size; the size tells the outputs apart.
    std::string Picture(const std::string& name, int width, int height) const {
        auto picture = test::MakeBitmap(width, height, [](int x, int y) {
            return RGBColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256);
        });
        TMemoryStream bmp;
        WriteBmp(*picture, bmp);
        const std::string path = Dir.File(name);
        // Makes the parent folders, so nested names such as "in/one/a.bmp" can be written.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        test::WriteBytes(path, bmp.Bytes());
        return path;
    }
    std::string Size(const std::string& file) const {
        const std::string info = RunTool({file, "--info"}).Out;
        // The first word of the --info line, e.g. "40x30" from "40x30 bpp=24 transparent=0".
        return info.substr(0, info.find(' '));
    }
    test::TTempDir Dir;
};

TEST_F(BatchCliTest, AFailingFileLeavesTheOthersToFinish) {
    const std::string a = Picture("a.bmp", 40, 30);
    const std::string bad = Dir.File("bad.bmp");
    // Five bytes that start like a BMP but cannot be read as one.
    test::WriteBytes(bad, {'B', 'M', 1, 2, 3});
    const std::string c = Picture("c.bmp", 20, 10);

    // --width 10 keeps the aspect: 40x30 becomes 10x8 (7.5 rounded up) and 20x10 becomes 10x5.
    const TCliRun r = RunTool({a, bad, c, "--width", "10", "-o", Dir.File("out/{name}.png")});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out,
              "saved: " + Dir.File("out/a.png") + "\nsaved: " + Dir.File("out/c.png") + "\n");
    // The failure names its input, the closing line comes last; no progress
    // line when standard error is not a terminal.
    EXPECT_EQ(r.Err.rfind(bad + ": ", 0), 0u) << r.Err;
    EXPECT_EQ(r.Err.find('\r'), std::string::npos);
    EXPECT_TRUE(r.Err.ends_with("\n2 saved, 1 failed\n")) << r.Err;
    // Exactly two lines: the failure and the closing count.
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 2);
    EXPECT_EQ(Size(Dir.File("out/a.png")), "10x8");
    EXPECT_EQ(Size(Dir.File("out/c.png")), "10x5");

    // A run that only looks at its files counts them as read.
    const TCliRun fine = RunTool({a, c, "--info"});
    EXPECT_EQ(fine.Status, 0);
    EXPECT_EQ(fine.Err, "2 read, 0 failed\n");
}

// {dir} is the input's own folder, {name} its stem and {ext} its extension without the dot; the
// "small" folder under each does not exist yet and must be made.
TEST_F(BatchCliTest, PlaceholdersNameEachOutputAndMissingFoldersAreMade) {
    const std::string a = Picture("in/one/a.bmp", 12, 8);
    const std::string b = Picture("in/two/b.bmp", 6, 4);
    const TCliRun r = RunTool({a, b, "-o", "{dir}/small/{name}-{ext}.png"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "saved: " + Dir.File("in/one/small/a-bmp.png") +
                         "\nsaved: " + Dir.File("in/two/small/b-bmp.png") + "\n");
    EXPECT_EQ(Size(Dir.File("in/one/small/a-bmp.png")), "12x8");
    EXPECT_EQ(Size(Dir.File("in/two/small/b-bmp.png")), "6x4");
}

TEST(OutputPattern, Placeholders) {
    struct Case {
        const char* Pattern;
        const char* Input;
        const char* Expected;
    };
    // A bare file name gives "." for {dir}; only the last dot splits off {ext} ("archive.tar" and
    // "gz"); a name without a dot gives an empty {ext}; text that is no placeholder, such as
    // "{{x}", stays as typed; and a placeholder may appear twice.
    for (const Case& c :
         {Case{"web/{name}.jpg", "holiday/photo.jpg", "web/photo.jpg"},
          Case{"{dir}/{name}-small.{ext}", "/a/b/photo.png", "/a/b/photo-small.png"},
          Case{"{dir}/{name}.png", "photo.jpg", "./photo.png"},
          Case{"{name}.{ext}.png", "archive.tar.gz", "archive.tar.gz.png"},
          Case{"{name}{ext}.png", "README", "README.png"},
          Case{"{name}{{x}.png", "a.b", "a{{x}.png"}, Case{"{name}{name}.png", "a.b", "aa.png"}}) {
        EXPECT_EQ(ExpandOutputPattern(c.Pattern, c.Input), c.Expected)
            << c.Pattern << " " << c.Input;
    }
}

TEST_F(BatchCliTest, TwoInputsForOneNameKeepBothInInputOrder) {
    const std::string first = Picture("x/photo.bmp", 30, 20);
    const std::string second = Picture("y/photo.bmp", 16, 8);
    // Both inputs expand to photo.png; the second gets "[1]" before the extension. The run is
    // repeated with one and two jobs so the naming cannot depend on which file finishes first.
    for (const char* jobs : {"1", "2"}) {
        const std::string out = Dir.File(std::string("out") + jobs + "/{name}.png");
        const TCliRun r = RunTool({"-j", jobs, first, second, "-o", out});
        EXPECT_EQ(r.Status, 0) << r.Err;
        const std::string plain = Dir.File(std::string("out") + jobs + "/photo.png");
        const std::string variant = Dir.File(std::string("out") + jobs + "/photo[1].png");
        EXPECT_EQ(r.Out, "saved: " + plain + "\nsaved: " + variant + "\n");
        // The earlier input always gets the plain name, whatever the timing.
        EXPECT_EQ(Size(plain), "30x20");
        EXPECT_EQ(Size(variant), "16x8");
    }
}

TEST_F(BatchCliTest, UsageErrors) {
    const std::string a = Picture("a.bmp", 4, 4);
    const std::string b = Picture("b.bmp", 4, 4);
    // Each list is refused with status 2 and the usage text: one fixed output name for two inputs,
    // a pattern that gives both inputs the same name ({ext} is "bmp" for each), an input after a
    // step, a job count of zero, -j followed by a path, and --quiet with no input.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{a, b, "-o", Dir.File("same.png")},
          {a, b, "-o", Dir.File("{ext}.png")},
          {a, "--info", b},
          {"-j", "0", a, b},
          {"-j", a, b},
          {"--quiet"}}) {
        const TCliRun r = RunTool(args);
        EXPECT_EQ(r.Status, 2) << args.back();
        EXPECT_NE(r.Err.find("Usage: quillora-cli"), std::string::npos);
    }
    // A refused run writes nothing.
    EXPECT_FALSE(test::FileExists(Dir.File("same.png")));
    // One input may use a fixed name.
    EXPECT_EQ(RunTool({a, "-o", Dir.File("same.png")}).Status, 0);
}

TEST_F(BatchCliTest, InfoWithSeveralInputsNamesEachFile) {
    const std::string a = Picture("a.bmp", 40, 30);
    const std::string b = Picture("b.bmp", 7, 3);
    // With several inputs each line starts with its file name. --caption 20x20 fits 40x30 into
    // 20x15 with aspect 1.33, and leaves 7x3 as it is with aspect 2.33.
    const TCliRun r = RunTool({a, b, "--info", "--caption", "20x20"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, a + ": 40x30 bpp=24 transparent=0\n" + a + ": 20x15 [40x30] 1.33\n" + b +
                         ": 7x3 bpp=24 transparent=0\n" + b + ": 7x3 [7x3] 2.33\n");
    // A single input prints as it always did.
    EXPECT_EQ(RunTool({a, "--info"}).Out, "40x30 bpp=24 transparent=0\n");
}

TEST_F(BatchCliTest, OneAndTwoJobsWriteTheSameFiles) {
    std::vector<std::string> inputs;
    // Five sizes, 200+37i by 150-11i, from 200x150 up to 348x106, so that jobs of different
    // lengths overlap.
    for (int i = 0; i < 5; ++i) {
        // Appended, not "p" + to_string(i): GCC 12 at -O3 warns falsely about the latter.
        std::string name = "p";
        name += std::to_string(i);
        name += ".bmp";
        inputs.push_back(Picture(name, 200 + 37 * i, 150 - 11 * i));
    }
    for (const char* jobs : {"1", "2"}) {
        std::vector<std::string> args = {"-j", jobs};
        args.insert(args.end(), inputs.begin(), inputs.end());
        for (const char* step : {"--width", "120", "--sharpen", "--frame", "3", "-o"}) {
            args.push_back(step);
        }
        // The pattern goes last, as the value of the -o pushed above.
        args.push_back(Dir.File(std::string("j") + jobs + "/{name}.jpg"));
        const TCliRun r = RunTool(args);
        ASSERT_EQ(r.Status, 0) << r.Err;
    }
    // The same files byte for byte, whichever way the work was split.
    for (int i = 0; i < 5; ++i) {
        const std::string name = "/p" + std::to_string(i) + ".jpg";
        EXPECT_EQ(test::ReadBytes(Dir.File("j1" + name)), test::ReadBytes(Dir.File("j2" + name)))
            << name;
    }
}

TEST_F(BatchCliTest, ProgressOnlyOnATerminalAndNotWhenQuiet) {
    const std::string a = Picture("a.bmp", 4, 4);
    const std::string b = Picture("b.bmp", 4, 4);
    std::ostringstream out;
    std::ostringstream err;
    // The last argument tells RunCli that standard error is a terminal, which turns the progress
    // line on.
    EXPECT_EQ(RunCli({a, b, "--info"}, out, err, true), 0);
    // Drawn in place and erased before the closing line.
    EXPECT_NE(err.str().find("2/2 files"), std::string::npos) << err.str();
    // "\r" and ESC [K return to the start of the line and erase it before the closing count.
    EXPECT_TRUE(err.str().ends_with("\r\033[K2 read, 0 failed\n"));

    std::ostringstream quietErr;
    EXPECT_EQ(RunCli({"--quiet", a, b, "--info"}, out, quietErr, true), 0);
    EXPECT_EQ(quietErr.str(), "2 read, 0 failed\n");
}

TEST(BatchProgress, Line) {
    // The third value is the elapsed seconds: 37 files in 37/12.3 s is 12.3 files/s, and the 83
    // left take about 6.75 s, shown as 0:07. With none done only the count shows; 7201 files left
    // at 1 per second show as 2:00:01.
    EXPECT_EQ(FormatProgress(37, 120, 37 / 12.3), "37/120 files, 12.3 files/s, 0:07 left");
    EXPECT_EQ(FormatProgress(0, 120, 1.0), "0/120 files");
    EXPECT_EQ(FormatProgress(1, 7202, 1.0), "1/7202 files, 1.0 files/s, 2:00:01 left");
    EXPECT_EQ(FormatProgress(5, 5, 2.0), "5/5 files, 2.5 files/s, 0:00 left");
}

TEST(BatchMemory, LargePicturesWaitForRoomButNeverForever) {
    // A budget of 100. A picture is let in when it fits beside what is held, or when nothing is
    // held at all, so a picture above the budget still runs alone.
    TMemoryGate gate(100);
    EXPECT_TRUE(gate.Admits(500)); // nothing runs: even a picture above the budget
    gate.Start(60);
    EXPECT_FALSE(gate.Admits(41));
    EXPECT_TRUE(gate.Admits(40));
    gate.Start(40);
    EXPECT_FALSE(gate.Admits(1));
    gate.Finish(60);
    EXPECT_TRUE(gate.Admits(60));
    EXPECT_FALSE(gate.Admits(61));
    // Adding the largest value to the 40 still held must stay at the top, so nothing more is let
    // in.
    gate.Start(~uint64_t{0}); // a saturated sum must not wrap around
    EXPECT_FALSE(gate.Admits(1));
    gate.Finish(~uint64_t{0});
    gate.Finish(40);
    // After each Start has its Finish, nothing is held.
    EXPECT_EQ(gate.Held(), 0u);
}

TEST_F(BatchCliTest, HeadersGiveThePictureSizeWithoutDecoding) {
    const std::string source = Picture("source.bmp", 321, 123);
    for (const char* ext : {"jpg", "png", "gif", "bmp", "webp", "avif"}) {
        const std::string file = Dir.File(std::string("peek.") + ext);
        // The output's extension picks the format, so the same 321x123 picture is written once per
        // type.
        ASSERT_EQ(RunTool({source, "-o", file}).Status, 0) << ext;
        const auto size = PeekPictureDimensions(file);
        ASSERT_TRUE(size.has_value()) << ext;
        EXPECT_EQ(size->Width, 321u) << ext;
        EXPECT_EQ(size->Height, 123u) << ext;
        // Nine bytes per pixel: 321 * 123 * 9 = 355347.
        EXPECT_EQ(EstimatePictureMemory(file), 321u * 123u * 9u) << ext;
    }
    // A JPEG cut off before its frame header, and a type the peek does not
    // know: no size, and the file size stands in.
    std::vector<uint8_t> jpeg = test::ReadBytes(Dir.File("peek.jpg"));
    jpeg.resize(30);
    test::WriteBytes(Dir.File("cut.jpg"), jpeg);
    EXPECT_FALSE(PeekPictureDimensions(Dir.File("cut.jpg")).has_value());
    // With no size, the 30-byte file gives 30 * 9 = 270; a missing file gives 0.
    EXPECT_EQ(EstimatePictureMemory(Dir.File("cut.jpg")), 30u * 9u);
    ASSERT_EQ(RunTool({source, "-o", Dir.File("peek.tga")}).Status, 0);
    EXPECT_FALSE(PeekPictureDimensions(Dir.File("peek.tga")).has_value());
    EXPECT_EQ(EstimatePictureMemory(Dir.File("missing.jpg")), 0u);
}

TEST(BatchCli, Version) {
    const TCliRun r = RunTool({"--version"});
    EXPECT_EQ(r.Status, 0);
    // "quillora-cli", a space, a number with at least two dotted parts, then anything up to the
    // newline.
    EXPECT_TRUE(std::regex_match(r.Out, std::regex("quillora-cli [0-9]+\\.[0-9]+[^\n]*\n")))
        << r.Out;
}

} // namespace
} // namespace quillora
