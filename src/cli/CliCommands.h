// The command line of quillora-cli: parsed into steps that run in order on
// each input picture.
#pragma once

#include "cli/CliPictureSize.h"
#include "files/save2file.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillora {

class TBitmap;

struct TCliContext {
    std::unique_ptr<TBitmap> Picture;
    int Filter = -1;      // -1: each resize picks the window's filter
    TSaveQuality Quality; // --quality and --target-size, for the saves that follow
    TSaveExtras Extras;   // the input's profile and EXIF block, as the options keep them
    std::ostream* Out = nullptr;
    std::string Input;  // the file the picture came from; -o patterns name outputs after it
    bool Batch = false; // several inputs: --info and --caption lines start with "INPUT: "
};

// A step, and for the steps that change the picture's size the size it makes
// from the size it gets: known before a picture is decoded, so that a batch
// can weigh each file by the largest picture its run will hold.
struct TCliStep {
    using TRun = std::function<void(TCliContext&)>;
    using TSizeRule = std::function<TPictureDimensions(TPictureDimensions)>;

    TCliStep() = default;
    template <typename F>
    requires(!std::is_same_v<std::decay_t<F>, TCliStep> && std::is_invocable_v<F&, TCliContext&>)
        TCliStep(F run, TSizeRule size = nullptr) // NOLINT: a lambda is a step
        : Run(std::move(run)), Size(std::move(size)) {}

    void operator()(TCliContext& context) const { Run(context); }

    TRun Run;
    TSizeRule Size; // empty: the size stays
};

// What a command line asks for; parsing runs nothing.
struct TCliProgram {
    std::vector<std::string> Inputs; // every argument before the first step
    std::vector<TCliStep> Steps;
    std::vector<std::string> Outputs; // the -o patterns, in order
    unsigned Jobs = 0;                // -j; 0: one per processor
    bool Quiet = false;
    bool Strict = false; // --strict: a damaged file fails instead of giving a warning
    bool Help = false;
    bool Version = false;
    uint64_t MaxPixels = 0;    // --max-pixels; 0: the environment's or the default limit
    bool KeepProfile = false;  // no conversion to sRGB; the profile goes into the outputs
    bool KeepMetadata = false; // the EXIF block goes into the outputs
    bool KeepGps = false;      // with it, its GPS block (implies KeepMetadata)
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
