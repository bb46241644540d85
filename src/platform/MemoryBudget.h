// How much memory the program counts on, by one rule for the window and the
// command line: the machine's physical memory, or the limit of the process's
// memory cgroup when that is lower. A picture must fit into it three times
// (the picture, an undo copy and a working copy); the files of a batch that
// run together share it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// Physical memory, or the memory cgroup's limit (memory.max) when lower.
uint64_t UsableMemory();

// The largest picture storage the program allocates at once: a third of
// UsableMemory().
uint64_t PictureMemoryBudget();

// The lowest memory.max from the cgroup that cgroupList names (a
// /proc/self/cgroup text, its "0::/path" line) up to the root of the cgroup
// file system mounted at root; nullopt when none is set.
std::optional<uint64_t> CgroupMemoryLimit(const std::string& cgroupList, const std::string& root);

} // namespace quillora
