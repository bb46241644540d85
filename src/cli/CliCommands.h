// The command line of quillora-cli: parsed into steps that run in order on
// each input picture.
#pragma once

#include "files/save2file.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillora {

class TBitmap;

struct TCliContext {
    std::unique_ptr<TBitmap> Picture;
    int Filter = -1;      // -1: each resize picks the window's filter
    TSaveQuality Quality; // --quality and --target-size, for the saves that follow
    std::ostream* Out = nullptr;
    std::string Input;  // the file the picture came from; -o patterns name outputs after it
    bool Batch = false; // several inputs: --info and --caption lines start with "INPUT: "
};

using TCliStep = std::function<void(TCliContext&)>;

// What a command line asks for; parsing runs nothing.
struct TCliProgram {
    std::vector<std::string> Inputs; // every argument before the first step
    std::vector<TCliStep> Steps;
    std::vector<std::string> Outputs; // the -o patterns, in order
    unsigned Jobs = 0;                // -j; 0: one per processor
    bool Quiet = false;
    bool Help = false;
    bool Version = false;
    uint64_t MaxPixels = 0; // --max-pixels; 0: the environment's or the default limit
};

// Raised for a malformed command line; main prints the usage and exits 2.
class TUsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Arguments (without the program name) -> the program, or TUsageError.
TCliProgram ParseCommandLine(const std::vector<std::string>& args);

// The -o step: saves the picture and prints "saved: NAME".
void SaveOutput(TCliContext& context, const std::string& output);

// Helpers for option values; malformed or out-of-range values raise
// TUsageError naming the option and the range.
int ParseIntArg(const std::string& text, const std::string& option, int min = INT32_MIN,
                int max = INT32_MAX);
std::pair<int, int> ParseSizeArg(const std::string& text, const std::string& option,
                                 int min = INT32_MIN);
const char* UsageText();

// Runs quillora-cli with the given arguments (without the program name);
// returns the exit status. errIsTerminal allows the progress line.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool errIsTerminal = false);

} // namespace quillora
