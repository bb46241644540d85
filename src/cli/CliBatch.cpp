/*
 * Runs one program over many inputs on a pool of worker threads while keeping the output in input
 * order. Each worker claims the next index, estimates that file's memory, then waits on one
 * condition variable until it is that file's turn to start, the memory gate admits it and every
 * earlier input saving under one of its names has finished. Files start in input order but finish
 * in any order; each result is stored with its file and printed once every file before it has been
 * printed. One mutex guards the gate, the file table, the counters and the writes to both streams.
 */
#include "cli/CliBatch.h"

#include "cli/CliOutputPattern.h"
#include "cli/CliPictureSize.h"
#include "cli/CliPipeline.h"
#include "platform/Bitmap.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <ostream>
#include <system_error>
#include <thread>
#include <vector>

namespace quillora {

// Saturates at the largest uint64_t instead of wrapping, so a huge estimate cannot turn the held
// total small and admit more files. TBatch calls Start and Finish only with its mutex held.
void TMemoryGate::Start(uint64_t cost) {
    FHeld = cost > std::numeric_limits<uint64_t>::max() - FHeld
                ? std::numeric_limits<uint64_t>::max()
                : FHeld + cost;
    ++FRunning;
}

// The subtraction is clamped at zero, so a cost that was partly lost to saturation cannot wrap
// FHeld.
void TMemoryGate::Finish(uint64_t cost) {
    --FRunning;
    // A saturated sum cannot be taken apart again; it clears once all stop.
    FHeld = FRunning == 0 ? 0 : FHeld - std::min(FHeld, cost);
}

namespace {

// Rounds to the nearest second: 3725.4 s gives 3725, printed "1:02:05"; 75.6 s gives 76, printed
// "1:16".
std::string FormatDuration(double seconds) {
    const auto total = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

} // namespace

std::string FormatProgress(size_t done, size_t total, double seconds) {
    std::string line = std::to_string(done) + "/" + std::to_string(total) + " files";
    if (done == 0 || seconds <= 0) {
        return line;
    }
    const double rate = static_cast<double>(done) / seconds;
    char text[64];
    std::snprintf(text, sizeof text, ", %.1f files/s, ", rate);
    return line + text + FormatDuration(static_cast<double>(total - done) / rate) + " left";
}

namespace {

// Carriage return, then the terminal's erase-to-end-of-line sequence: the progress line is redrawn
// in place and cleared before other text is printed.
constexpr const char* kEraseLine = "\r\033[K";

class TBatch {
  public:
    TBatch(const TCliProgram& program, std::ostream& out, std::ostream& err,
           const TBatchSettings& settings)
        : FProgram(program), FOut(out), FErr(err), FSettings(settings),
          FGate(settings.MemoryBudget), FFiles(program.Inputs.size()),
          FStarted(std::chrono::steady_clock::now()) {
        // Runs before any worker exists, so the After lists are complete before MayStart reads
        // them.
        FindSharedOutputs();
    }

    int Run() {
        // At least one worker, even when Jobs is 0, and never more than there are files.
        const size_t workers = std::min<size_t>(std::max(1u, FSettings.Jobs), FFiles.size());
        {
            const std::lock_guard lock(FMutex);
            // Forced, so "0/N files" shows before the first file finishes.
            ShowProgress(true);
        }
        {
            // The jthreads join as this block ends, so the summary below is written only after
            // every worker has returned.
            std::vector<std::jthread> threads;
            for (size_t i = 0; i < workers; ++i) {
                try {
                    threads.emplace_back([this] { Work(); });
                } catch (const std::system_error&) {
                    break; // the threads already started share the files
                }
            }
            // When no thread could be created, the calling thread does all the work itself.
            if (threads.empty()) {
                Work();
            }
        }
        if (FSettings.Progress) {
            FErr << kEraseLine << std::flush;
        }
        // A run that saves nothing (--info alone) counts the files it read.
        FErr << FSaved << (FProgram.Outputs.empty() ? " read" : " saved");
        if (FSavedDamaged > 0) {
            FErr << " (" << FSavedDamaged << " from damaged files)";
        }
        FErr << ", " << FFailed << " failed\n";
        // Exit status 1 when any file failed.
        return FFailed == 0 ? 0 : 1;
    }

  private:
    // Done and Result are written under the mutex; Result is kept only until the file is printed.
    struct TFile {
        std::vector<size_t> After; // earlier inputs saving under one of this one's names
        TFileResult Result;
        bool Done = false;
    };

    // Two inputs whose pattern gives the same name must not save at the same
    // time, or which of them gets the free variant would depend on timing:
    // the later one starts after the earlier one has finished.
    void FindSharedOutputs() {
        // Maps each resolved output name to the latest input that saves under it. If inputs 0, 1
        // and 2 all resolve to "out.png", 1 waits for 0 and 2 waits for 1, a chain rather than
        // every pair.
        std::map<std::string, size_t> lastWith;
        for (size_t i = 0; i < FFiles.size(); ++i) {
            for (const std::string& pattern : FProgram.Outputs) {
                std::string name;
                try {
                    name = ResolvedPath(ExpandOutputPattern(pattern, FProgram.Inputs[i]));
                } catch (const TOutputNameError&) {
                    continue; // the file fails with this message when it runs
                }
                const auto [it, added] = lastWith.try_emplace(name, i);
                if (!added) {
                    // Keeps an input from waiting on itself when two of its own patterns resolve
                    // to the same name.
                    if (it->second != i) {
                        FFiles[i].After.push_back(it->second);
                    }
                    it->second = i;
                }
            }
        }
    }

    bool MayStart(size_t index, uint64_t cost) const {
        // Only the file at FNextToStart may start, so a later, smaller file cannot overtake one
        // still waiting for memory or for its earlier namesakes.
        if (FNextToStart != index || !FGate.Admits(cost)) {
            return false;
        }
        for (const size_t earlier : FFiles[index].After) {
            if (!FFiles[earlier].Done) {
                return false;
            }
        }
        return true;
    }

    void Work() {
        for (;;) {
            size_t index = 0;
            {
                const std::lock_guard lock(FMutex);
                if (FNextToClaim == FFiles.size()) {
                    return;
                }
                index = FNextToClaim++;
            }
            const std::string& input = FProgram.Inputs[index];
            // Estimated without the mutex, so other workers are not held up while it runs.
            const uint64_t cost = EstimatePictureMemory(input, FProgram.Steps);
            {
                std::unique_lock lock(FMutex);
                // The predicate is checked under the lock each time the condition variable wakes
                // this thread.
                FChanged.wait(lock, [&] { return MayStart(index, cost); });
                FGate.Start(cost);
                ++FNextToStart;
            }
            // FNextToStart has moved on, so the next file may now be able to start.
            FChanged.notify_all();
            // Runs without the mutex, which is what lets files be processed at the same time.
            TFileResult result = RunPipeline(FProgram, input, true);
            {
                const std::lock_guard lock(FMutex);
                // Releasing the cost and setting Done can each let a waiting file start; the
                // notify after the block wakes those waiters.
                FGate.Finish(cost);
                FFiles[index].Result = std::move(result);
                FFiles[index].Done = true;
                ++FFinished;
                // Printing under the mutex keeps the lines of different files from mixing.
                PrintFinished();
            }
            FChanged.notify_all();
        }
    }

    // Prints the finished files at the head of the input order.
    void PrintFinished() {
        // The progress line is erased only when at least one file will be printed below it.
        const bool any = FPrinted < FFiles.size() && FFiles[FPrinted].Done;
        if (any && FSettings.Progress) {
            FErr << kEraseLine << std::flush;
        }
        while (FPrinted < FFiles.size() && FFiles[FPrinted].Done) {
            TFileResult& result = FFiles[FPrinted].Result;
            FOut << result.Out << std::flush;
            const std::string& input = FProgram.Inputs[FPrinted];
            if (!result.Damage.empty() && !FProgram.Strict) {
                FErr << DamageWarning(input, result.Damage) << '\n';
            }
            if (result.Ok) {
                ++FSaved;
                FSavedDamaged += result.Damage.empty() ? 0 : 1;
            } else {
                ++FFailed;
                FErr << QuotedName(input) << ": " << LineText(result.Error) << '\n';
            }
            // Clears the printed result so that its output text is not held until the end of the
            // batch.
            result = TFileResult();
            ++FPrinted;
        }
        // Forced after printing, since the progress line was erased.
        ShowProgress(any);
    }

    void ShowProgress(bool force) {
        if (!FSettings.Progress) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // Unforced redraws happen at most every 100 ms.
        if (!force && now - FShown < std::chrono::milliseconds(100)) {
            return;
        }
        FShown = now;
        const double seconds = std::chrono::duration<double>(now - FStarted).count();
        FErr << kEraseLine << FormatProgress(FFinished, FFiles.size(), seconds) << std::flush;
    }

    const TCliProgram& FProgram;
    std::ostream& FOut;
    std::ostream& FErr;
    TBatchSettings FSettings;

    std::mutex FMutex;
    std::condition_variable FChanged;
    TMemoryGate FGate;
    std::vector<TFile> FFiles;
    size_t FNextToClaim = 0;
    size_t FNextToStart = 0;
    size_t FFinished = 0;
    size_t FPrinted = 0;
    size_t FSaved = 0;
    size_t FFailed = 0;
    size_t FSavedDamaged = 0;
    std::chrono::steady_clock::time_point FStarted;
    std::chrono::steady_clock::time_point FShown;
};

} // namespace

int RunBatch(const TCliProgram& program, std::ostream& out, std::ostream& err,
             const TBatchSettings& settings) {
    return TBatch(program, out, err, settings).Run();
}

} // namespace quillora
