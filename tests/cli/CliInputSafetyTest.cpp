// quillora-cli as separate processes given inputs that are not what they
// seem: files cut short while they are read, and FIFOs.
#include "cli/CliProcess.h"
#include "files/save2file.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::TExit;
using test::TProcess;

// Long enough that only a hang reaches it; Wait then kills the process and sets TimedOut.
constexpr int kLimitSeconds = 120; // a hang, not a slow machine
// A single run prints this alone, and a batch prints it after "name: ".
constexpr const char* kCutShort = "Stream read error (the file was cut short while it was read)";

class CliInputSafetyTest : public ::testing::Test {
  protected:
    // Saves a gradient bitmap under Dir and returns the name that SaveGraphicToFile reports in
    // saved, which the tests pass to the tool and find in its output; x and y wrap at 256 through
    // the uint8_t casts.
    std::string Picture(const std::string& name, int32_t width = 600, int32_t height = 500) {
        const auto picture = test::MakeBitmap(width, height, [](int x, int y) {
            return RGBColor(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 40);
        });
        std::string saved;
        SaveGraphicToFile(Dir.File(name), *picture, 0, true, saved);
        return saved;
    }

    TProcess Start(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        // When environment entries are given, the testing build is started instead of the plain
        // tool; either path becomes args[0] for posix_spawn.
        args.insert(args.begin(), env.empty() ? QUILLORA_CLI : QUILLORA_CLI_TESTING);
        // Each run gets its own log prefix (run0, run1, ...), so one process's output files never
        // overwrite another's.
        return TProcess(args, env, Dir.File("run" + std::to_string(Runs++)));
    }

    test::TTempDir Dir;
    int Runs = 0;
};

// The program stops once it has mapped each input; the test cuts the chosen
// one there, as a concurrent truncate would, and lets it go on.
TEST_F(CliInputSafetyTest, AFileCutWhileItIsReadFailsAloneAndTheBatchGoesOn) {
    const std::string a = Picture("a.bmp");
    const std::string cut = Picture("cut.bmp");
    const std::string c = Picture("c.bmp", 64, 48);
    const std::vector<std::string> env = {"QUILLORA_TEST_POINTS=stop-mapped"};
    {
        SCOPED_TRACE("single");
        TProcess process = Start({cut, "--info"}, env);
        // The stop-mapped point makes the process stop itself once the input is mapped, so the cut
        // lands while the file is being read.
        ASSERT_TRUE(process.WaitStopped());
        // A 600x500 24-bit bitmap holds 900000 bytes of pixels, so 100000 bytes leaves most of
        // them missing.
        fs::resize_file(cut, 100000);
        ::kill(process.Pid(), SIGCONT);
        const TExit exit = process.Wait(kLimitSeconds);
        EXPECT_EQ(exit.Signal, 0);
        EXPECT_EQ(exit.Status, 1);
        EXPECT_EQ(exit.Err, std::string(kCutShort) + "\n");
    }
    {
        SCOPED_TRACE("batch");
        // The single run left cut.bmp short, so it is saved whole again before the batch maps it.
        fs::remove(cut);
        Picture("cut.bmp");
        TProcess process = Start({"-j", "1", a, cut, c, "--info"}, env);
        // With -j 1 the inputs are mapped one at a time in the order given, so the n-th stop
        // belongs to the n-th input and only the stop for cut is followed by a cut.
        for (const std::string& input : {a, cut, c}) {
            ASSERT_TRUE(process.WaitStopped());
            if (input == cut) {
                fs::resize_file(cut, 100000);
            }
            ::kill(process.Pid(), SIGCONT);
        }
        const TExit exit = process.Wait(kLimitSeconds);
        EXPECT_EQ(exit.Signal, 0);
        EXPECT_EQ(exit.Status, 1);
        EXPECT_EQ(exit.Out,
                  a + ": 600x500 bpp=24 transparent=0\n" + c + ": 64x48 bpp=24 transparent=0\n");
        // Only the cut input fails; a and c still print their info, and the summary counts both.
        EXPECT_EQ(exit.Err, cut + ": " + kCutShort + "\n2 read, 1 failed\n");
    }
}

// Refused before anything is read, and without waiting for a writer.
TEST_F(CliInputSafetyTest, AFifoIsRefusedAloneAndInABatch) {
    const std::string fifo = Dir.File("f.png");
    // No writer ever opens the FIFO, so opening it for reading would block; the time limit turns
    // such a hang into TimedOut.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string notRegular = fifo + " is not a regular file";
    const TExit single = Start({fifo, "--info"}).Wait(kLimitSeconds);
    EXPECT_FALSE(single.TimedOut);
    EXPECT_EQ(single.Status, 1);
    EXPECT_EQ(single.Err, notRegular + "\n");

    const std::string a = Picture("a.png", 20, 10);
    const std::string b = Picture("b.jpg", 30, 10);
    // With two jobs the FIFO is refused while a and b are still read.
    const TExit batch = Start({"-j", "2", fifo, a, b, "--info"}).Wait(kLimitSeconds);
    EXPECT_FALSE(batch.TimedOut);
    EXPECT_EQ(batch.Status, 1);
    EXPECT_EQ(batch.Out,
              a + ": 20x10 bpp=24 transparent=0\n" + b + ": 30x10 bpp=24 transparent=0\n");
    EXPECT_EQ(batch.Err, fifo + ": " + notRegular + "\n2 read, 1 failed\n");
}

} // namespace
} // namespace quillora
