/*
 * Works out how many processors the process may use and keeps one process-wide count of computing
 * threads against that limit. The limit is the affinity mask, lowered by any cgroup v2 cpu.max or
 * v1 CPU quota found from the process's cgroup up to its hierarchy's root, and is computed once.
 * TBudget counts threads in use under one mutex, starting with the main thread as one. TThreadLoan
 * takes what is free without waiting, TThreadSeat waits on the condition variable for a free slot,
 * and TThreadPause gives a slot back and waits to retake it. The peak count lets tests see whether
 * the limit held.
 */
#include "platform/ThreadBudget.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillora {

namespace {

int AffinityProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        // An empty mask would give 0; at least one processor is always reported.
        return std::max(1, CPU_COUNT(&set));
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::string ReadLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    // A missing or unreadable file gives an empty line, which the quota parsers read as no limit.
    std::getline(file, line);
    return line;
}

std::vector<std::string> Fields(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> fields;
    for (std::string field; stream >> field;) {
        fields.push_back(field);
    }
    return fields;
}

bool HasItem(const std::string& list, std::string_view item) {
    std::istringstream stream(list);
    for (std::string part; std::getline(stream, part, ',');) {
        if (part == item) {
            return true;
        }
    }
    return false;
}

// Where a cgroup hierarchy is mounted: the cgroup v2 one (controller empty)
// or the v1 one holding controller. Empty when it is not mounted.
struct TCgroupMount {
    std::string Root;  // the hierarchy's folder the mount shows
    std::string Point; // where it is mounted
};

TCgroupMount FindCgroupMount(std::string_view controller) {
    std::ifstream mountinfo("/proc/self/mountinfo");
    for (std::string line; std::getline(mountinfo, line);) {
        // In a mountinfo line " - " separates the mount's own fields from the file system type,
        // source and super options.
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos) {
            continue;
        }
        const std::vector<std::string> mount = Fields(line.substr(0, dash));
        const std::vector<std::string> fs = Fields(line.substr(dash + 3));
        if (mount.size() < 5 || fs.size() < 3) {
            continue;
        }
        const bool v2 = controller.empty() && fs[0] == "cgroup2";
        // A v1 hierarchy lists its controllers among the super options, e.g. "rw,cpu,cpuacct", so
        // "cpu" is matched as a whole comma item.
        const bool v1 = !controller.empty() && fs[0] == "cgroup" && HasItem(fs[2], controller);
        if (v2 || v1) {
            // Field 3 is the folder of the hierarchy the mount shows, field 4 the mount point.
            return {mount[3], mount[4]};
        }
    }
    return {};
}

// The process's folder in the hierarchy of controller ("" for cgroup v2).
std::string CgroupPath(std::string_view controller) {
    std::ifstream cgroups("/proc/self/cgroup");
    for (std::string line; std::getline(cgroups, line);) {
        const size_t first = line.find(':');
        const size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        // The cgroup v2 entry is the one with hierarchy id 0 and no controllers, "0::/path".
        if (controller.empty() ? line.substr(0, first) == "0" && controllers.empty()
                               : HasItem(controllers, controller)) {
            return line.substr(second + 1);
        }
    }
    return {};
}

// The tightest quota from the process's cgroup up to the hierarchy's root.
int CgroupProcessors(std::string_view controller) {
    const TCgroupMount mount = FindCgroupMount(controller);
    std::string path = CgroupPath(controller);
    if (mount.Point.empty() || path.empty()) {
        return 0;
    }
    // When the mount shows a subfolder of the hierarchy, the cgroup path is made relative to it.
    if (mount.Root != "/" && path.rfind(mount.Root, 0) == 0) {
        path = path.substr(mount.Root.size());
    }
    int tightest = 0;
    // Walks up one folder at a time, e.g. Point "/sys/fs/cgroup" and path "/a/b" read ".../a/b",
    // ".../a", then the mount point itself, then stop.
    for (std::string dir = mount.Point + path;;) {
        const int processors =
            controller.empty()
                ? ProcessorsOfCpuMax(ReadLine(dir + "/cpu.max"))
                : ProcessorsOfQuota(std::atoll(ReadLine(dir + "/cpu.cfs_quota_us").c_str()),
                                    std::atoll(ReadLine(dir + "/cpu.cfs_period_us").c_str()));
        if (processors > 0 && (tightest == 0 || processors < tightest)) {
            tightest = processors;
        }
        const size_t slash = dir.find_last_of('/');
        if (dir.size() <= mount.Point.size() || slash == std::string::npos ||
            slash < mount.Point.size()) {
            break;
        }
        dir.resize(slash);
    }
    return tightest;
}

class TBudget {
  public:
    static TBudget& Instance() {
        static TBudget budget;
        return budget;
    }

    int Borrow(int wanted) {
        const std::lock_guard lock(FMutex);
        // E.g. capacity 8, 3 in use, 10 wanted grants 5; a negative wish grants 0, and nothing is
        // granted once all are in use.
        const int granted = std::clamp(FCapacity - FInUse, 0, std::max(wanted, 0));
        Take(granted);
        return granted;
    }
    void Wait() {
        std::unique_lock lock(FMutex);
        // Blocks until a slot is free; the predicate also guards against spurious wakeups.
        FFree.wait(lock, [this] { return FInUse < FCapacity; });
        Take(1);
    }
    void Return(int threads) {
        {
            const std::lock_guard lock(FMutex);
            FInUse -= threads;
        }
        // Waiters are woken after the lock is released so they can take it at once.
        FFree.notify_all();
    }
    int Capacity() {
        const std::lock_guard lock(FMutex);
        return FCapacity;
    }
    int SetCapacity(int threads) {
        int old = 0;
        {
            const std::lock_guard lock(FMutex);
            old = FCapacity;
            // A lowered capacity does not take back threads already in use; Wait simply blocks
            // until the count falls below it.
            FCapacity = std::max(threads, 1);
        }
        FFree.notify_all();
        return old;
    }
    int TakePeak() {
        const std::lock_guard lock(FMutex);
        const int peak = FPeak;
        // The next peak starts from the threads in use now, not from zero.
        FPeak = FInUse;
        return peak;
    }

  private:
    TBudget() : FCapacity(AvailableProcessors()) {}
    void Take(int threads) {
        FInUse += threads;
        FPeak = std::max(FPeak, FInUse);
    }

    std::mutex FMutex;
    std::condition_variable FFree;
    int FCapacity;
    // Counts start at one so the main thread holds a slot without taking a TThreadSeat.
    int FInUse = 1; // the main thread
    int FPeak = 1;
};

} // namespace

int ProcessorsOfQuota(long long quota, long long period) {
    if (quota <= 0 || period <= 0) {
        return 0;
    }
    // Rounds up: quota 150000 over period 100000 gives 2; the cap keeps absurd quotas from
    // overflowing int.
    return static_cast<int>(std::min<long long>((quota + period - 1) / period, 1 << 20));
}

int ProcessorsOfCpuMax(std::string_view cpuMax) {
    const size_t space = cpuMax.find(' ');
    if (space == std::string_view::npos) {
        return 0;
    }
    long long quota = 0;
    long long period = 0;
    const std::string_view quotaText = cpuMax.substr(0, space);
    const std::string_view periodText = cpuMax.substr(space + 1);
    const auto quotaRead =
        std::from_chars(quotaText.data(), quotaText.data() + quotaText.size(), quota);
    const auto periodRead =
        std::from_chars(periodText.data(), periodText.data() + periodText.size(), period);
    // A non-numeric quota such as "max" fails to parse and means no limit.
    if (quotaRead.ec != std::errc() || periodRead.ec != std::errc()) {
        return 0; // "max": no limit
    }
    return ProcessorsOfQuota(quota, period);
}

int AvailableProcessors() {
    // Computed once on first call; later changes to affinity or cgroups are not seen.
    static const int processors = [] {
        int available = AffinityProcessors();
        // The empty controller checks cgroup v2, then "cpu" checks v1; the smaller positive limit
        // wins.
        for (const std::string_view controller : {std::string_view(), std::string_view("cpu")}) {
            const int quota = CgroupProcessors(controller);
            if (quota > 0) {
                available = std::min(available, quota);
            }
        }
        return available;
    }();
    return processors;
}

// The loan may hold zero threads; only a positive count is returned on destruction.
TThreadLoan::TThreadLoan(int wanted) : FCount(TBudget::Instance().Borrow(wanted)) {}

TThreadLoan::~TThreadLoan() {
    if (FCount > 0) {
        TBudget::Instance().Return(FCount);
    }
}

TThreadSeat::TThreadSeat() {
    TBudget::Instance().Wait();
}

TThreadSeat::~TThreadSeat() {
    TBudget::Instance().Return(1);
}

// Frees the caller's slot so waiting seats can start; the destructor may block until a slot frees
// up again.
TThreadPause::TThreadPause() {
    TBudget::Instance().Return(1);
}

TThreadPause::~TThreadPause() {
    TBudget::Instance().Wait();
}

int ThreadBudget() {
    return TBudget::Instance().Capacity();
}

int SetThreadBudget(int threads) {
    return TBudget::Instance().SetCapacity(threads);
}

int TakeThreadBudgetPeak() {
    return TBudget::Instance().TakePeak();
}

} // namespace quillora
