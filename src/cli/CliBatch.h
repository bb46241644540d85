// Many inputs at once: how many files run together, which may start given
// the memory the running ones hold, and the progress line.
#pragma once

#include "cli/CliCommands.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace quillora {

// Admits files by their memory estimate: a file starts when what the running
// files hold leaves room for it, or when nothing runs (a picture larger than
// the budget then runs alone instead of never).
class TMemoryGate {
  public:
    explicit TMemoryGate(uint64_t budget) : FBudget(budget) {}
    bool Admits(uint64_t cost) const {
        return FRunning == 0 || (FHeld <= FBudget && cost <= FBudget - FHeld);
    }
    void Start(uint64_t cost);
    void Finish(uint64_t cost);
    uint64_t Held() const { return FHeld; }

  private:
    uint64_t FBudget;
    uint64_t FHeld = 0;
    int FRunning = 0;
};

// "37/120 files, 12.3 files/s, 0:07 left".
std::string FormatProgress(size_t done, size_t total, double seconds);

struct TBatchSettings {
    unsigned Jobs = 1;
    bool Progress = false; // standard error is a terminal and --quiet is not given
    uint64_t MemoryBudget = 0;
};

// Runs the program on every input; prints each file's lines in the order of
// the inputs, "INPUT: message" for each failure and "N saved, M failed" on
// err. Returns 1 when any file failed, else 0.
int RunBatch(const TCliProgram& program, std::ostream& out, std::ostream& err,
             const TBatchSettings& settings);

} // namespace quillora
