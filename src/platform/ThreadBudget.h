// One budget of computing threads for the whole process: at most one per
// processor the process may use (its affinity mask, capped by its cgroup's
// CPU quota) computes at any moment, whoever started it. A batch's files, a
// resize's row bands and an encoder's helpers all draw on it, so they cannot
// multiply into more threads than processors.
//
// How to use it:
//  - Splitting rows (or any independent items) into bands: call ParallelFor
//    (resample/Parallel.h). It borrows what helpers are free right now and runs
//    the remaining bands on the calling thread; make each band's result
//    independent of which thread runs it, so the bytes never depend on the
//    thread count.
//  - A library with its own pool (OpenJPEG): TThreadLoan loan(wanted - 1) and
//    give the library 1 + loan.Count() threads while the caller waits for it.
//  - A thread that starts computing on its own (a batch worker): hold a
//    TThreadSeat while it computes; it waits for a free processor.
// The calling thread counts as one computing thread already: the main thread
// holds a seat from the start, other threads hold one through TThreadSeat.
#pragma once

#include <string_view>

namespace quillora {

// The processors this process may use: its affinity mask, capped by the CPU
// quota of its cgroup (cpu.max, or cpu.cfs_quota_us before cgroup v2). At least 1.
int AvailableProcessors();

// The processors a quota of quota microseconds per period allows, rounded up;
// 0 for no limit (quota <= 0 or period <= 0).
int ProcessorsOfQuota(long long quota, long long period);
// The same for cgroup v2's cpu.max text ("150000 100000", "max 100000").
int ProcessorsOfCpuMax(std::string_view cpuMax);

// Helper threads taken from the budget without waiting: up to wanted, perhaps
// none. They return to the budget when the loan ends.
class TThreadLoan {
  public:
    explicit TThreadLoan(int wanted);
    ~TThreadLoan();
    TThreadLoan(const TThreadLoan&) = delete;
    TThreadLoan& operator=(const TThreadLoan&) = delete;
    int Count() const { return FCount; }

  private:
    int FCount;
};

// A computing seat for a thread that is not counted yet; waits for one.
class TThreadSeat {
  public:
    TThreadSeat();
    ~TThreadSeat();
    TThreadSeat(const TThreadSeat&) = delete;
    TThreadSeat& operator=(const TThreadSeat&) = delete;
};

// Gives the calling thread's seat to others while it only waits for them (the
// main thread during a batch); takes it back, waiting if need be, at the end.
class TThreadPause {
  public:
    TThreadPause();
    ~TThreadPause();
    TThreadPause(const TThreadPause&) = delete;
    TThreadPause& operator=(const TThreadPause&) = delete;
};

// The budget's size: AvailableProcessors() unless SetThreadBudget changed it.
int ThreadBudget();
// Resizes the budget (at least 1), for tests and benchmarks that compare
// thread counts; call it while no other thread computes. Returns the old size.
int SetThreadBudget(int threads);
// The most threads that computed at once since the last call (tests use it
// to check the budget holds); restarts the count from those computing now.
int TakeThreadBudgetPeak();

} // namespace quillora
