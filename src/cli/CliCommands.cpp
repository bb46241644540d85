/*
 * Turns the argument list into a TCliProgram and runs it. ParseCommandLine walks the arguments
 * once, looking each up in the option table: unknown non-option arguments before the first step
 * are inputs, and each option's Parse fills in steps or settings. RunCli turns usage errors into
 * exit status 2, answers --help and --version, sets the run's pixel limit for as long as it runs,
 * then runs a single input directly or many through RunBatch with a job count, a progress flag and
 * a memory budget.
 */
#include "cli/CliCommands.h"

#include "cli/CliBatch.h"
#include "cli/CliOptionTable.h"
#include "cli/CliOutputPattern.h"
#include "cli/CliPipeline.h"
#include "complib/ViewGeometry.h"
#include "complib/bitmapStuff.h"
#include "files/PictureFormats.h"
#include "files/save2file.h"
#include "platform/Errors.h"
#include "platform/MemoryBudget.h"
#include "platform/SizeCheck.h"
#include "platform/ThreadBudget.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <span>

namespace quillora {

namespace {

// The pixel limit of one run; the one before comes back afterwards.
class TRunPixelLimit {
  public:
    // A pixel count of 0 leaves the limit alone; otherwise the value SetMaxPixels returns is kept
    // and passed back to it by the destructor. Copying is deleted so that this restore happens
    // only once.
    explicit TRunPixelLimit(uint64_t pixels)
        : FPrevious(pixels != 0 ? SetMaxPixels(pixels) : 0), FSet(pixels != 0) {}
    ~TRunPixelLimit() {
        if (FSet) {
            SetMaxPixels(FPrevious);
        }
    }
    TRunPixelLimit(const TRunPixelLimit&) = delete;
    TRunPixelLimit& operator=(const TRunPixelLimit&) = delete;

  private:
    uint64_t FPrevious;
    bool FSet;
};

// One entry of the usage: its names in a column of 21, its description after.
std::string UsageEntry(const TCliOption& option) {
    // Heads of up to 21 characters are padded so the description starts at column 23; "  -o
    // PATTERN" (12 characters) gets 11 spaces. A longer head puts the description on the next
    // line, indented to that column.
    constexpr size_t kColumn = 21;
    const std::string indent(2 + kColumn, ' ');
    std::string head = "  " + UsageHead(option);
    head += head.size() + 2 <= indent.size() ? std::string(indent.size() - head.size(), ' ')
                                             : "\n" + indent;
    std::string text = head;
    // Each further line of the description is indented to the same column.
    for (const char c : option.Usage) {
        text += c;
        if (c == '\n') {
            text += indent;
        }
    }
    return text + "\n";
}

} // namespace

const char* UsageText() {
    // Built once on the first call; the static string lives until the program ends, so the
    // returned pointer stays valid.
    static const std::string text = [] {
        std::string steps;
        std::string options;
        for (const TCliOption& option : CliOptions()) {
            (option.Step ? steps : options) += UsageEntry(option);
        }
        return "Usage: quillora-cli [-j N] [--quiet] INPUT... [STEP...]\n"
               "Loads each INPUT, runs the steps on it in the order given, and writes with\n"
               "-o. Every argument before the first step is an input. A long option's value\n"
               "may also follow '=': --width=1600.\n"
               "\n"
               "Steps:\n" +
               steps + "\nOptions:\n" + options +
               "\nExit status: 0 done, 1 a file failed, 2 a malformed command line.\n";
    }();
    return text.c_str();
}

// from_chars must consume the whole text, so "12abc", an empty string, a leading '+' and
// surrounding spaces are all rejected.
int ParseIntArg(const std::string& text, const std::string& option, int min, int max) {
    int value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || value < min || value > max) {
        throw TUsageError(option + " takes a whole number from " + std::to_string(min) + " to " +
                          std::to_string(max) + ": " + text);
    }
    return value;
}

// Splits at the first 'x': "1600x1200" gives 1600 and 1200, both checked against the same minimum.
std::pair<int, int> ParseSizeArg(const std::string& text, const std::string& option, int min) {
    const size_t x = text.find('x');
    if (x == std::string::npos) {
        throw TUsageError("expected WxH for " + option + ": " + text);
    }
    return {ParseIntArg(text.substr(0, x), option, min),
            ParseIntArg(text.substr(x + 1), option, min)};
}

TCliProgram ParseCommandLine(const std::vector<std::string>& args) {
    TCliProgram program;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // --option=value stands for --option value.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const TCliOption* option = FindCliOption(name);
        if (option == nullptr) {
            // A lone "-" is taken as an input, not an option.
            if (!arg.empty() && arg[0] == '-' && arg != "-") {
                throw TUsageError("unknown option: " + arg);
            }
            // Once any step has been parsed, a further non-option argument is an error.
            if (!program.Steps.empty()) {
                throw TUsageError("inputs come before the first step: " + arg);
            }
            program.Inputs.push_back(arg);
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            if (option->Kind == TValueKind::None) {
                throw TUsageError(name + " takes no value: " + arg);
            }
            value = arg.substr(equals + 1);
        } else if (option->Kind == TValueKind::Required) {
            if (i + 1 >= args.size()) {
                throw TUsageError(name + " needs a value");
            }
            value = args[++i];
        } else if (option->Kind == TValueKind::Optional) {
            // The next argument becomes the value only when the option accepts it; otherwise the
            // option's default is used and that argument is read on its own.
            if (i + 1 < args.size() && option->TakesValue(args[i + 1])) {
                value = args[++i];
            } else {
                value = option->OptionalDefault;
            }
        }
        option->Parse(program, name, value);
    }
    // --help and --version skip the input checks, so either works with no input given.
    if (program.Help || program.Version) {
        return program;
    }
    if (program.Inputs.empty()) {
        throw TUsageError("no input file");
    }
    // With several inputs, each -o pattern must have the {name} placeholder so each input gets a
    // name of its own.
    if (program.Inputs.size() > 1) {
        for (const std::string& output : program.Outputs) {
            if (!HasNamePlaceholder(output)) {
                throw TUsageError("with several inputs -o needs {name} in its pattern: " + output);
            }
        }
    }
    return program;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool errIsTerminal) {
    TCliProgram program;
    try {
        program = ParseCommandLine(args);
        // The environment's limit is only checked here; an unparsable value is reported like a
        // command-line error, with exit status 2.
        const char* limit = std::getenv(kMaxPixelsVariable);
        if (limit != nullptr && !ParsePixelCount(limit)) {
            throw TUsageError(std::string(kMaxPixelsVariable) +
                              " takes a whole number of pixels above 0: " + limit);
        }
    } catch (const TUsageError& e) {
        err << "quillora-cli: " << e.what() << "\n\n" << UsageText();
        return 2;
    }
    if (program.Help) {
        out << UsageText();
        return 0;
    }
    if (program.Version) {
        out << "quillora-cli " << QUILLORA_VERSION << '\n';
        return 0;
    }
    // Lives until RunCli returns, so the limit covers the single-file run and the whole batch
    // alike.
    const TRunPixelLimit limit(program.MaxPixels);
    // A single input runs on this thread without a batch; its error line carries no "INPUT: "
    // prefix.
    if (program.Inputs.size() == 1) {
        const TFileResult result = RunPipeline(program, program.Inputs.front(), false);
        out << result.Out;
        if (!result.Damage.empty() && !program.Strict) {
            err << DamageWarning(program.Inputs.front(), result.Damage) << '\n';
        }
        if (!result.Ok) {
            err << LineText(result.Error) << '\n';
            return 1;
        }
        return 0;
    }
    TBatchSettings settings;
    // With no -j, the job count comes from ThreadBudget().
    settings.Jobs = program.Jobs != 0 ? program.Jobs : static_cast<unsigned>(ThreadBudget());
    settings.Progress = errIsTerminal && !program.Quiet;
    // The files running together share the memory one picture's run counts on.
    settings.MemoryBudget = UsableMemory();
    // The workers compute; this thread only waits for them.
    const TThreadPause pause;
    return RunBatch(program, out, err, settings);
}

} // namespace quillora
