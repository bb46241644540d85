/*
 * Works out once per process how much memory the program counts on. It starts from physical memory
 * reported by sysconf and lowers it to the tightest cgroup v2 memory.max on the path from the
 * process's group to the root. The picture budget is a third of that.
 */
#include "platform/MemoryBudget.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace quillora {

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

uint64_t PhysicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        // When sysconf fails, the program assumes 6 GiB.
        return uint64_t{6} << 30;
    }
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

} // namespace

std::optional<uint64_t> CgroupMemoryLimit(const std::string& cgroupList, const std::string& root) {
    std::istringstream lines(cgroupList);
    std::string line;
    std::optional<uint64_t> lowest;
    while (std::getline(lines, line)) {
        if (!line.starts_with("0::/")) {
            continue; // version 1 hierarchies
        }
        // Example: "0::/user.slice/app" yields "user.slice/app", then "user.slice", then "", which
        // reads root/memory.max before the loop stops.
        std::filesystem::path group = std::filesystem::path(line.substr(4)).lexically_normal();
        for (;;) {
            // "max" or a missing file: no limit at this level.
            const std::string text =
                ReadText((std::filesystem::path(root) / group / "memory.max").string());
            uint64_t limit = 0;
            const char* end = text.data() + text.size();
            const auto [ptr, error] = std::from_chars(text.data(), end, limit);
            // Only a number alone or followed by a newline counts. "max", an empty read or
            // trailing text sets no limit.
            if (error == std::errc() && ptr != text.data() && (ptr == end || *ptr == '\n')) {
                lowest = std::min(lowest.value_or(limit), limit);
            }
            if (group.empty() || group == group.parent_path()) {
                break;
            }
            group = group.parent_path();
        }
    }
    return lowest;
}

uint64_t UsableMemory() {
    // The static local is initialised once and thread-safely, so the files are read only on the
    // first call.
    static const uint64_t usable = [] {
        const uint64_t physical = PhysicalMemory();
        const std::optional<uint64_t> limit =
            CgroupMemoryLimit(ReadText("/proc/self/cgroup"), "/sys/fs/cgroup");
        // The result is at least 1, so it is never zero.
        return std::max<uint64_t>(std::min(physical, limit.value_or(physical)), 1);
    }();
    return usable;
}

uint64_t PictureMemoryBudget() {
    return UsableMemory() / 3;
}

} // namespace quillora
