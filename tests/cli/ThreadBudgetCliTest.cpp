// The batch and each file's operations share one budget of computing
// threads, and the files come out the same at any budget.
#include "cli/CliRun.h"
#include "platform/BitmapFile.h"
#include "platform/ThreadBudget.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace quillora {
namespace {

using test::RunTool;
using test::TCliRun;

// Restores the budget the test changed.
class TBudgetFor {
  public:
    explicit TBudgetFor(int threads) : FOld(SetThreadBudget(threads)) {}
    ~TBudgetFor() { SetThreadBudget(FOld); }
    TBudgetFor(const TBudgetFor&) = delete;
    TBudgetFor& operator=(const TBudgetFor&) = delete;

  private:
    int FOld;
};

TEST(ThreadBudgetCliTest, BatchAndResizesStayWithinTheBudgetWithTheSameBytes) {
    test::TTempDir dir;
    std::vector<std::string> inputs;
    for (const char* name : {"a", "b", "c"}) {
        // Large enough that each resize splits into bands on helper threads.
        auto picture = test::MakeBitmap(400, 300, [name](int x, int y) {
            return RGBColor((x * 7 + name[0]) % 256, (y * 5) % 256, (x ^ y) % 256);
        });
        TMemoryStream bmp;
        WriteBmp(*picture, bmp);
        inputs.push_back(dir.File(std::string(name) + ".bmp"));
        test::WriteBytes(inputs.back(), bmp.Bytes());
    }
    std::map<std::string, std::vector<uint8_t>> first;
    for (const int budget : {1, 2, 5}) {
        const TBudgetFor set(budget);
        TakeThreadBudgetPeak();
        const std::string out = dir.File("out" + std::to_string(budget) + "/{name}");
        std::vector<std::string> args = inputs;
        args.insert(args.end(), {"--width", "600", "--sharpen", "-o", out + ".png", "--height",
                                 "100", "-o", out + ".jp2"});
        // Without -j the batch takes as many files at once as the budget.
        const TCliRun r = RunTool(args);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_LE(TakeThreadBudgetPeak(), budget);
        for (const char* name : {"a.png", "a.jp2", "b.png", "b.jp2", "c.png", "c.jp2"}) {
            const std::vector<uint8_t> bytes =
                test::ReadBytes(dir.File("out" + std::to_string(budget) + "/" + name));
            ASSERT_FALSE(bytes.empty()) << name;
            if (budget == 1) {
                first[name] = bytes;
            } else {
                EXPECT_EQ(bytes, first[name]) << name << " with " << budget << " threads";
            }
        }
    }
    // More files at once than the budget: they wait for a thread.
    const TBudgetFor set(1);
    TakeThreadBudgetPeak();
    std::vector<std::string> args = inputs;
    args.insert(args.begin(), {"-j", "3"});
    args.insert(args.end(), {"--width", "600", "--info"});
    EXPECT_EQ(RunTool(args).Status, 0);
    EXPECT_EQ(TakeThreadBudgetPeak(), 1);
}

} // namespace
} // namespace quillora
