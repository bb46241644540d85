#include "cli/CliCommands.h"

#include "cli/CliBatch.h"
#include "cli/CliOutputPattern.h"
#include "cli/CliPipeline.h"
#include "complib/ViewGeometry.h"
#include "complib/bitmapStuff.h"
#include "files/PictureFormats.h"
#include "files/save2file.h"
#include "platform/Errors.h"
#include "platform/SizeCheck.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <span>
#include <thread>

namespace quillora {

namespace {

// "bmp, jp2 (jpc, j2k), tga, jpg (jpeg), png, gif or emf" from the save table.
std::string SaveFormatList() {
    std::string list;
    const std::span<const TSaveFormat> formats = SaveFormats();
    for (size_t i = 0; i < formats.size(); ++i) {
        list += i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ";
        list += formats[i].Extensions[0].substr(1);
        for (size_t e = 1; e < formats[i].Extensions.size(); ++e) {
            list += (e == 1 ? " (" : ", ") + std::string(formats[i].Extensions[e].substr(1));
        }
        list += formats[i].Extensions.size() > 1 ? ")" : "";
    }
    return list;
}

// The pixel limit of one run; the one before comes back afterwards.
class TRunPixelLimit {
  public:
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

} // namespace

const char* UsageText() {
    static const std::string text =
        std::string("Usage: quillora-cli [-j N] [--quiet] INPUT... [STEP...]\n"
                    "Loads each INPUT, runs the steps on it in the order given, and writes with\n"
                    "-o. Every argument before the first step is an input.\n"
                    "\n"
                    "Steps:\n"
                    "  --info               print WIDTHxHEIGHT bpp=24 transparent=0|1\n"
                    "  --caption CWxCH      print the window caption for a view of CW x CH\n") +
        OperationsUsage() + "  -o OUTPUT            save in the format the extension names:\n" +
        "                       " + SaveFormatList() + "\n" +
        "                       (never overwrites: OUTPUT[1].ext, ...); prints saved: NAME;\n"
        "                       {name}, {ext} and {dir} stand for the input's name without\n"
        "                       extension, its extension and its folder (several inputs\n"
        "                       need {name}); a missing folder is created\n"
        "\n"
        "Options:\n"
        "  -j, --jobs N         work on N files at once (default: one per processor)\n"
        "  -q, --quiet          no progress line\n"
        "  --max-pixels N       refuse pictures of more than N pixels (default " +
        std::to_string(kDefaultMaxPixels) + ";\n" + "                       " + kMaxPixelsVariable +
        " sets it too)\n" +
        "  --version            print the version\n"
        "  --help               show this text\n"
        "\n"
        "Exit status: 0 done, 1 a file failed, 2 a malformed command line.\n";
    return text.c_str();
}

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
    size_t i = 0;
    auto value = [&](const std::string& option) -> std::string {
        if (i + 1 >= args.size()) {
            throw TUsageError(option + " needs a value");
        }
        return args[++i];
    };
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            program.Help = true;
        } else if (arg == "--version") {
            program.Version = true;
        } else if (arg == "-q" || arg == "--quiet") {
            program.Quiet = true;
        } else if (arg == "-j" || arg == "--jobs") {
            const int jobs = ParseIntArg(value(arg), arg, 1, 1024);
            program.Jobs = static_cast<unsigned>(jobs);
        } else if (arg == "--info") {
            program.Steps.push_back([](TCliContext& c) {
                if (c.Batch) {
                    *c.Out << c.Input << ": ";
                }
                *c.Out << c.Picture->Width() << 'x' << c.Picture->Height()
                       << " bpp=24 transparent=" << (c.Picture->Transparent() ? 1 : 0) << '\n';
            });
        } else if (arg == "--caption") {
            const std::pair<int, int> size = ParseSizeArg(value(arg), arg, 0);
            const int cw = size.first;
            const int ch = size.second;
            program.Steps.push_back([cw, ch](TCliContext& c) {
                const int32_t w = c.Picture->Width();
                const int32_t h = c.Picture->Height();
                const TRect shown = DisplayRect(w, h, cw, ch);
                if (c.Batch) {
                    *c.Out << c.Input << ": ";
                }
                *c.Out << SizeCaption(shown.Width(), shown.Height(), w, h) << '\n';
            });
        } else if (arg == "-o" || arg == "--output") {
            const std::string output = value(arg);
            if (output.empty()) {
                throw TUsageError(arg + " needs a file name; it was empty");
            }
            program.Outputs.push_back(output);
            program.Steps.push_back(
                [output](TCliContext& c) { SaveOutput(c, PrepareOutput(output, c.Input)); });
        } else if (arg == "--max-pixels") {
            const std::string text = value(arg);
            const std::optional<uint64_t> pixels = ParsePixelCount(text);
            if (!pixels) {
                throw TUsageError(arg + " takes a whole number of pixels above 0: " + text);
            }
            program.MaxPixels = *pixels;
        } else if (ParseOperation(args, i, program)) {
            continue;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            throw TUsageError("unknown option: " + arg);
        } else if (program.Steps.empty()) {
            program.Inputs.push_back(arg);
        } else {
            throw TUsageError("inputs come before the first step: " + arg);
        }
    }
    if (program.Help || program.Version) {
        return program;
    }
    if (program.Inputs.empty()) {
        throw TUsageError("no input file");
    }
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
    const TRunPixelLimit limit(program.MaxPixels);
    if (program.Inputs.size() == 1) {
        const TFileResult result = RunPipeline(program, program.Inputs.front(), false);
        out << result.Out;
        if (!result.Ok) {
            err << result.Error << '\n';
            return 1;
        }
        return 0;
    }
    TBatchSettings settings;
    settings.Jobs =
        program.Jobs != 0 ? program.Jobs : std::max(1u, std::thread::hardware_concurrency());
    settings.Progress = errIsTerminal && !program.Quiet;
    settings.MemoryBudget = BatchMemoryBudget();
    return RunBatch(program, out, err, settings);
}

} // namespace quillora
