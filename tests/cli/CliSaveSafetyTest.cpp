// quillora-cli as separate processes: saves racing for one name, saves
// killed or interrupted half-way, a write that fails, and sizes refused
// before their memory is touched.
#include "cli/CliProcess.h"
#include "platform/BitmapFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <csignal>
#include <filesystem>
#include <set>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::TExit;
using test::TProcess;

class CliSaveSafetyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(Work());
        // Big enough for the writer to flush several times before it is done.
        auto picture = test::MakeBitmap(300, 200, [](int x, int y) {
            return RGBColor(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 9);
        });
        TMemoryStream bmp;
        WriteBmp(*picture, bmp);
        test::WriteBytes(Input(), bmp.Bytes());
    }

    std::string Work() const { return Logs.File("work"); }
    std::string Input() const { return Work() + "/in.bmp"; }
    std::string Out(const std::string& name) const { return Work() + "/" + name; }

    TProcess Start(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        // The test points need the testing build of the program.
        args.insert(args.begin(), env.empty() ? QUILLORA_CLI : QUILLORA_CLI_TESTING);
        return TProcess(args, env, Logs.File("run" + std::to_string(Runs++)));
    }
    TExit Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return Start(args, env).Wait();
    }

    // Every entry of the work folder other than the input.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Work())) {
            if (entry.path().filename() != "in.bmp") {
                names.insert(entry.path().filename().string());
            }
        }
        return names;
    }

    test::TTempDir Logs;
    int Runs = 0;
};

// Also with a named temporary, and with the copy that stands in for linking
// where a file system has no links. Every file holds the same bytes.
TEST_F(CliSaveSafetyTest, ConcurrentSavesToOneNameAllSucceed) {
    ASSERT_EQ(Run({Input(), "-o", Logs.File("reference.png")}).Status, 0);
    const std::vector<uint8_t> reference = test::ReadBytes(Logs.File("reference.png"));
    const std::pair<int, const char*> runs[] = {{20, ""},
                                                {100, ""},
                                                {20, "named-temporary"},
                                                {20, "copy-instead-of-link"},
                                                {20, "named-temporary,copy-instead-of-link"}};
    for (const auto& [count, hook] : runs) {
        SCOPED_TRACE(std::to_string(count) + " " + hook);
        for (const std::string& name : Entries()) {
            fs::remove(Out(name));
        }
        std::vector<TProcess> processes;
        for (int i = 0; i < count; ++i) {
            processes.push_back(Start({Input(), "-o", Out("same.png")},
                                      {std::string("QUILLORA_TEST_POINTS=") + hook}));
        }
        std::set<std::string> saved;
        for (TProcess& process : processes) {
            const TExit exit = process.Wait();
            EXPECT_EQ(exit.Status, 0) << exit.Err;
            saved.insert(exit.Out);
        }
        EXPECT_EQ(saved.size(), static_cast<size_t>(count));
        std::set<std::string> expected;
        for (int n = 0; n < count; ++n) {
            expected.insert(n == 0 ? "same.png" : "same[" + std::to_string(n) + "].png");
        }
        EXPECT_EQ(Entries(), expected);
        for (const std::string& name : expected) {
            EXPECT_EQ(test::ReadBytes(Out(name)), reference) << name;
        }
    }
}

// Killed at any point of a save, the program leaves nothing under a free
// name; a named temporary it could not remove is hidden, recognisable and no
// picture file. The next save takes the name as if nothing had happened.
TEST_F(CliSaveSafetyTest, AKilledSaveLeavesNoFileUnderAFreeName) {
    for (const char* hook : {"stop-in-write", "stop-before-link", "named-temporary,stop-in-write",
                             "named-temporary,stop-before-link"}) {
        SCOPED_TRACE(hook);
        TProcess process =
            Start({Input(), "-o", Out("big.bmp")}, {std::string("QUILLORA_TEST_POINTS=") + hook});
        ASSERT_TRUE(process.WaitStopped());
        ::kill(process.Pid(), SIGKILL);
        EXPECT_EQ(process.Wait().Signal, SIGKILL);
        for (const std::string& name : Entries()) {
            EXPECT_TRUE(name.starts_with(".quillora-") && name.ends_with(".tmp")) << name;
            const TExit open = Run({Out(name), "--info"});
            EXPECT_EQ(open.Err, "Unknown picture file extension (.tmp)\n");
            fs::remove(Out(name));
        }
        const TExit next = Run({Input(), "-o", Out("big.bmp")});
        EXPECT_EQ(next.Out, "saved: " + Out("big.bmp") + "\n");
        fs::remove(Out("big.bmp"));
    }
}

TEST_F(CliSaveSafetyTest, AnInterruptedSaveRemovesItsTemporary) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TProcess process = Start({Input(), "-o", Out("big.bmp")},
                                 {"QUILLORA_TEST_POINTS=named-temporary,stop-in-write"});
        ASSERT_TRUE(process.WaitStopped());
        EXPECT_EQ(Entries().size(), 1u); // the temporary
        ::kill(process.Pid(), signal);
        ::kill(process.Pid(), SIGCONT);
        EXPECT_EQ(process.Wait().Signal, signal);
        EXPECT_EQ(Entries(), std::set<std::string>{});
    }
}

// A write the system refuses (here a file-size limit standing in for a full
// disk) names the file and the reason, and leaves nothing.
TEST_F(CliSaveSafetyTest, AFailedWriteNamesTheFileAndTheReason) {
    TProcess process({"/bin/sh", "-c",
                      std::string("ulimit -f 16; trap '' XFSZ; exec ") + QUILLORA_CLI + " " +
                          Input() + " -o " + Out("out.bmp")},
                     {}, Logs.File("limited"));
    const TExit exit = process.Wait();
    EXPECT_EQ(exit.Status, 1);
    EXPECT_EQ(exit.Err, "Cannot write \"" + Out("out.bmp") + "\": File too large\n");
    EXPECT_EQ(Entries(), std::set<std::string>{});
}

// Sizes over the limit or the memory are refused at once, the process staying
// as small as one that only reads the input (a sanitizer build starts larger).
TEST_F(CliSaveSafetyTest, RefusedSizesTouchNoMemory) {
    const long small = Run({Input(), "--info"}).MaxRssKb + 64 * 1024;
    const std::string noLimit = "18446744073709551615";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--crop", "0,0,2147483647,1"},
         "The picture is too large (2147483647 x 1); the limit is 536.870912 megapixels"},
        {{"--resize", "2147483647x1"},
         "The picture is too large (2147483647 x 1); the limit is 536.870912 megapixels"},
        {{"--frame", "20000"},
         "The picture is too large (40300 x 40200); the limit is 536.870912 megapixels"},
        {{"--max-pixels", noLimit, "--crop", "0,0,2147483647,1"},
         "The picture would be too large (2147483647 x 1)"},
        {{"--max-pixels", noLimit, "--resize", "2147483647x1"},
         "The picture would be too large (2147483647 x 1)"},
        {{"--max-pixels", noLimit, "--frame", "2000000000"},
         "The picture would be too large (4000000300 x 4000000200)"},
        {{"--max-pixels", noLimit, "--resize", "200000000x300"},
         "The picture would be too large (200000000 x 300)"},
    };
    for (const auto& [steps, message] : cases) {
        std::vector<std::string> args = {Input()};
        args.insert(args.end(), steps.begin(), steps.end());
        args.insert(args.end(), {"-o", Out("never.png")});
        const TExit exit = Run(args);
        EXPECT_EQ(exit.Status, 1);
        EXPECT_EQ(exit.Err, message + "\n");
        EXPECT_LT(exit.MaxRssKb, small) << message;
    }
    EXPECT_EQ(Entries(), std::set<std::string>{});
}

void Chunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
    const auto size = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        file.push_back(static_cast<uint8_t>(size >> shift));
    }
    const size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    const uLong crc = crc32(0, file.data() + start, static_cast<uInt>(file.size() - start));
    for (int shift = 24; shift >= 0; shift -= 8) {
        file.push_back(static_cast<uint8_t>(crc >> shift));
    }
}

// A valid greyscale PNG of 30000 x 30000 black pixels, about 110 KB.
std::vector<uint8_t> HugeBlackPng() {
    constexpr uint32_t kSide = 30000;
    const std::vector<uint8_t> row(1 + kSide / 8, 0); // 1 bit per pixel, filter byte 0
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<uint8_t> idat;
    std::vector<uint8_t> out(1 << 16);
    for (uint32_t y = 0; y < kSide; ++y) {
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 == kSide ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            idat.insert(idat.end(), out.data(), z.next_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::vector<uint8_t> header = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30, 1, 0, 0, 0, 0};
    Chunk(file, "IHDR", header);
    Chunk(file, "IDAT", idat);
    Chunk(file, "IEND", {});
    return file;
}

// A small file asking for a huge picture is refused by the pixel limit before
// decoding; the limit moves with QUILLORA_MAX_PIXELS and --max-pixels, the
// option winning.
TEST_F(CliSaveSafetyTest, ThePixelLimitRefusesBeforeDecoding) {
    const std::string huge = Logs.File("huge.png");
    test::WriteBytes(huge, HugeBlackPng());
    const long small = Run({Input(), "--info"}).MaxRssKb + 64 * 1024;
    const TExit refused = Run({huge, "--info"});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(refused.Err,
              "The picture is too large (30000 x 30000); the limit is 536.870912 megapixels\n");
    EXPECT_LT(refused.MaxRssKb, small);

    const std::string lower = "QUILLORA_MAX_PIXELS=50000";
    EXPECT_EQ(Run({Input(), "--info"}, {lower}).Err,
              "The picture is too large (300 x 200); the limit is 0.05 megapixels\n");
    EXPECT_EQ(Run({Input(), "--info", "--max-pixels", "60000"}, {lower}).Out,
              "300x200 bpp=24 transparent=0\n");
    EXPECT_EQ(Run({Input(), "--info", "--max-pixels", "59999"}).Status, 1);
    const TExit malformed = Run({Input(), "--info"}, {"QUILLORA_MAX_PIXELS=lots"});
    EXPECT_EQ(malformed.Status, 2);
    EXPECT_EQ(
        malformed.Err.rfind(
            "quillora-cli: QUILLORA_MAX_PIXELS takes a whole number of pixels above 0: lots\n", 0),
        0u);
}

} // namespace
} // namespace quillora
