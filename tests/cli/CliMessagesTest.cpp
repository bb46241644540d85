// What the tool says about inputs that are damaged, oddly named or asked
// for impossible sizes: warnings, --strict, output names and messages in
// its own words, each on one line.
#include "cli/CliOutputPattern.h"
#include "cli/CliRun.h"
#include "files/save2file.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::RunTool;
using test::TCliRun;

class CliMessagesTest : public ::testing::Test {
  protected:
    // name may include folders (in/..., real/x.png), so the parent directories are made first;
    // returns the name SaveGraphicToFile reports.
    std::string Picture(const std::string& name, int32_t width = 64, int32_t height = 48) {
        const auto picture = test::MakeBitmap(width, height, [](int x, int y) {
            return RGBColor(static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5), 90);
        });
        std::string saved;
        fs::create_directories(fs::path(Dir.File(name)).parent_path());
        SaveGraphicToFile(Dir.File(name), *picture, 0, true, saved);
        return saved;
    }
    // A JPEG cut in half: libjpeg decodes the top and warns of the early end.
    std::string CutJpeg() {
        const std::string whole = Picture("whole.jpg", 256, 256);
        std::vector<uint8_t> bytes = test::ReadBytes(whole);
        // Keeping only the first half of the bytes drops the end of the data, which libjpeg
        // reports as a premature end.
        bytes.resize(bytes.size() / 2);
        test::WriteBytes(Dir.File("cut.jpg"), bytes);
        return Dir.File("cut.jpg");
    }
    test::TTempDir Dir;
};

constexpr const char* kCutWarning =
    ": warning: the file is damaged (Premature end of JPEG file); the picture may be incomplete\n";

// Without --strict a damaged file still succeeds with a warning (status 0) and is counted in the
// batch summary; with --strict the same file fails and nothing is written.
TEST_F(CliMessagesTest, ADamagedFileWarnsIsCountedAndFailsWithStrict) {
    const std::string cut = CutJpeg();
    const std::string whole = Dir.File("whole.jpg");
    const TCliRun single = RunTool({cut, "--info"});
    EXPECT_EQ(single.Status, 0);
    EXPECT_EQ(single.Out, "256x256 bpp=24 transparent=0\n");
    EXPECT_EQ(single.Err, cut + kCutWarning);

    const std::string pattern = Dir.File("out/{name}.png");
    const TCliRun batch = RunTool({whole, cut, "-o", pattern});
    EXPECT_EQ(batch.Status, 0);
    EXPECT_EQ(batch.Err, cut + kCutWarning + "2 saved (1 from damaged files), 0 failed\n");
    EXPECT_TRUE(test::FileExists(Dir.File("out/cut.png")));

    const TCliRun strict = RunTool({cut, "--strict", "-o", Dir.File("strict.png")});
    EXPECT_EQ(strict.Status, 1);
    EXPECT_EQ(strict.Out, "");
    // In a single run the message has neither a name prefix nor "warning:", because it is now the
    // error.
    EXPECT_EQ(strict.Err, "the file is damaged (Premature end of JPEG file)\n");
    EXPECT_FALSE(test::FileExists(Dir.File("strict.png")));

    const TCliRun strictBatch = RunTool({whole, cut, "--strict", "-o", Dir.File("s/{name}.png")});
    EXPECT_EQ(strictBatch.Status, 1);
    // whole is still saved; only the damaged input fails.
    EXPECT_EQ(strictBatch.Err,
              cut + ": the file is damaged (Premature end of JPEG file)\n1 saved, 1 failed\n");
    EXPECT_FALSE(test::FileExists(Dir.File("s/cut.png")));
}

TEST_F(CliMessagesTest, PlaceholdersThatLeaveTheFolderAreRefused) {
    // The stem of "...png" is "..", so {name} would climb out of out/; plain.png still goes to
    // out/plain/x.jpg.
    const std::string dots = Picture("in/...png");
    const std::string plain = Picture("in/plain.png");
    const TCliRun run = RunTool({dots, plain, "-o", Dir.File("out/{name}/x.jpg")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "saved: " + Dir.File("out/plain/x.jpg") + "\n");
    EXPECT_EQ(run.Err, dots + ": {name} of " + dots +
                           " would be \"..\", which cannot be part of an output name\n"
                           "1 saved, 1 failed\n");
    // out/../x.jpg would resolve to Dir/x.jpg, so its absence shows that the refused input wrote
    // nothing.
    EXPECT_FALSE(test::FileExists(Dir.File("x.jpg")));
}

TEST_F(CliMessagesTest, NamesWithControlCharactersStayOnOneLine) {
    // Each name with its one-line form: printable runs go in single quotes, a quote becomes '\''
    // and control characters become $'...' escapes, while plain names stay as they are.
    const std::pair<std::string, std::string> names[] = {
        {"plain name.png", "plain name.png"},
        {"a\nb.png", "'a'$'\\n''b.png'"},
        {"it's\t.png", "'it'\\''s'$'\\t''.png'"},
        {"\x01x", "$'\\001''x'"},
    };
    for (const auto& [name, quoted] : names) {
        EXPECT_EQ(QuotedName(name), quoted);
    }
    const std::string odd = Picture("a\nb.png");
    // The odd name is quoted both as an input and in its saved line; c.png needs no quotes.
    const TCliRun run = RunTool({odd, Picture("c.png"), "--info", "-o", Dir.File("{name}.bmp")});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, QuotedName(odd) + ": 64x48 bpp=24 transparent=0\nsaved: " +
                           QuotedName(Dir.File("a\nb.bmp")) + "\n" + Dir.File("c.png") +
                           ": 64x48 bpp=24 transparent=0\nsaved: " + Dir.File("c.bmp") + "\n");
}

// Two inputs that are one file through a link save under one resolved name:
// the earlier input keeps the plain one, every time.
TEST_F(CliMessagesTest, TwoSpellingsOfOneOutputAreOneName) {
    Picture("real/x.png");
    fs::create_directory_symlink(Dir.File("real"), Dir.File("link"));
    // Four runs with two jobs check that the order of names holds whichever job finishes first;
    // the run number in the pattern keeps each run's outputs apart from earlier ones.
    for (int run = 0; run < 4; ++run) {
        const TCliRun batch = RunTool({"-j", "2", Dir.File("link/x.png"), Dir.File("real/x.png"),
                                       "-o", "{dir}/{name}" + std::to_string(run) + ".jpg"});
        // link/xN.jpg and real/xN.jpg are one file through the link, so the later input's output
        // gets "[1]".
        EXPECT_EQ(batch.Out,
                  "saved: " + Dir.File("link/x" + std::to_string(run) + ".jpg") +
                      "\nsaved: " + Dir.File("real/x" + std::to_string(run) + "[1].jpg") + "\n");
    }
}

TEST_F(CliMessagesTest, MessagesInTheToolsWords) {
    const std::string small = Picture("small.bmp");
    const std::string strip = Picture("strip.bmp", 3000, 20);
    test::WriteBytes(Dir.File("text.jpg"), {'h', 'e', 'l', 'l', 'o'});
    Picture("x.bmp");
    // A bitmap copied to a name without an extension, so it is refused by its name and not its
    // content.
    fs::copy_file(Dir.File("x.bmp"), Dir.File("photo"));
    // small is 64x48, so height 2147483647 keeps the ratio with width 64 * 2147483647 / 48 =
    // 2863311529 (rounded down); strip at 3000x20 scaled to width 300 becomes 300x2, too small to
    // sharpen.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{small, "--height", "2147483647"},
         "The picture is too large (2863311529 x 2147483647); the limit is 536.870912 megapixels"},
        {{strip, "--width", "300", "--sharpen"},
         "--sharpen needs a picture of at least 3 x 3 pixels; this one is 300 x 2"},
        {{Dir.File("text.jpg"), "--info"},
         "JPEG error #53 (Not a JPEG file: starts with 0x68 0x65)"},
        {{Dir.File("photo"), "--info"}, Dir.File("photo") + " has no file extension"},
    };
    for (const auto& [args, message] : cases) {
        const TCliRun run = RunTool(args);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, message + "\n");
    }
}

} // namespace
} // namespace quillora
