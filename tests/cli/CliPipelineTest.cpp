// RunPipeline runs on a batch's worker threads: nothing may escape it.
#include "cli/CliPipeline.h"
#include "platform/BitmapFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>

namespace {

// Allocations larger than this fail; armed by one test, at rest SIZE_MAX.
std::atomic<size_t> gFailAllocationsAbove{SIZE_MAX};

} // namespace

// GCC cannot see that this new and delete are a pair around malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
    if (size > gFailAllocationsAbove.load(std::memory_order_relaxed)) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}

namespace quillora {
namespace {

TEST(CliPipelineTest, KeepingWhatTheStepsPrintedNeedsNoSecondBuffer) {
    test::TTempDir dir;
    const std::string input = dir.File("in.bmp");
    TMemoryStream bmp;
    WriteBmp(*test::MakeBitmap(2, 2, [](int, int) { return clWhite; }), bmp);
    test::WriteBytes(input, bmp.Bytes());

    constexpr size_t kPrinted = size_t{1} << 20;
    TCliProgram program;
    program.Inputs = {input};
    program.Steps.push_back([](TCliContext& c) {
        *c.Out << std::string(kPrinted, 'x');
        // Memory runs short once the steps are done.
        gFailAllocationsAbove = kPrinted / 2;
    });
    TFileResult result;
    EXPECT_NO_THROW(result = RunPipeline(program, input, true));
    gFailAllocationsAbove = SIZE_MAX;
    EXPECT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Out.size(), kPrinted);
}

} // namespace
} // namespace quillora
