/*
 * Checks how a memory limit is read from a cgroup tree under a given root, and how the picture
 * budget follows from usable memory.
 */
#include "platform/MemoryBudget.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillora {
namespace {

// The lowest limit on the way up counts; "max" and missing files set none.
TEST(MemoryBudget, TheCgroupsLowestLimitOnTheWayUp) {
    const test::TTempDir root;
    std::filesystem::create_directories(root.File("a/b/c"));
    auto limit = [&](const std::string& group, const std::string& text) {
        test::WriteBytes(root.File(group + "memory.max"),
                         std::vector<uint8_t>(text.begin(), text.end()));
    };
    // The root allows 9000, a has no limit, a/b allows 4000, and a/b/c has no file.
    limit("", "9000\n");
    limit("a/", "max\n");
    limit("a/b/", "4000\n");
    // A v1-style "12:memory:" line alone gives no limit; a "0::" line is needed.
    const std::pair<std::string, std::optional<uint64_t>> cases[] = {
        {"0::/a/b/c\n", 4000},
        {"0::/a\n", 9000},
        {"12:memory:/a/b\n0::/a/b\n", 4000},
        {"12:memory:/a/b\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [list, expected] : cases) {
        EXPECT_EQ(CgroupMemoryLimit(list, root.Path()), expected) << list;
    }
    limit("", "max\n");
    EXPECT_EQ(CgroupMemoryLimit("0::/a\n", root.Path()), std::nullopt);
}

TEST(MemoryBudget, APictureMayTakeAThird) {
    EXPECT_GT(UsableMemory(), 0u);
    // The budget is exactly a third of usable memory, by integer division.
    EXPECT_EQ(PictureMemoryBudget(), UsableMemory() / 3);
}

} // namespace
} // namespace quillora
