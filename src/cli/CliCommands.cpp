#include "cli/CliCommands.h"

#include "complib/ViewGeometry.h"
#include "complib/bitmapStuff.h"
#include "files/PictureFormats.h"
#include "platform/Errors.h"

#include <charconv>
#include <ostream>

namespace quillora {

const char* UsageText() {
    static const std::string text =
        std::string("Usage: quillora-cli INPUT [STEP...]\n"
                    "Loads INPUT, runs the steps in the order given, and writes with -o.\n"
                    "\n"
                    "Steps:\n"
                    "  --info               print WIDTHxHEIGHT bpp=24 transparent=0|1\n"
                    "  --caption CWxCH      print the window caption for a view of CW x CH\n") +
        OperationsUsage() +
        "  -o OUTPUT            save as bmp, jpg, jp2, tga, png, gif or emf by the extension\n"
        "                       (never overwrites: OUTPUT[1].ext, ...); prints saved: NAME\n"
        "  --help               show this text\n";
    return text.c_str();
}

int ParseIntArg(const std::string& text, const std::string& option) {
    int value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) {
        throw TUsageError("invalid number for " + option + ": " + text);
    }
    return value;
}

std::pair<int, int> ParseSizeArg(const std::string& text, const std::string& option) {
    const size_t x = text.find('x');
    if (x == std::string::npos) {
        throw TUsageError("expected WxH for " + option + ": " + text);
    }
    return {ParseIntArg(text.substr(0, x), option), ParseIntArg(text.substr(x + 1), option)};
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
        } else if (arg == "--info") {
            program.Steps.push_back([](TCliContext& c) {
                *c.Out << c.Picture->Width() << 'x' << c.Picture->Height()
                       << " bpp=24 transparent=" << (c.Picture->Transparent() ? 1 : 0) << '\n';
            });
        } else if (arg == "--caption") {
            const std::pair<int, int> size = ParseSizeArg(value(arg), arg);
            const int cw = size.first;
            const int ch = size.second;
            program.Steps.push_back([cw, ch](TCliContext& c) {
                const int32_t w = c.Picture->Width();
                const int32_t h = c.Picture->Height();
                const TRect shown = DisplayRect(w, h, cw, ch);
                *c.Out << SizeCaption(shown.Width(), shown.Height(), w, h) << '\n';
            });
        } else if (arg == "-o" || arg == "--output") {
            const std::string output = value(arg);
            program.Steps.push_back([output](TCliContext& c) { SaveOutput(c, output); });
        } else if (ParseOperation(args, i, program)) {
            continue;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            throw TUsageError("unknown option: " + arg);
        } else if (program.Input.empty()) {
            program.Input = arg;
        } else {
            throw TUsageError("more than one input file: " + arg);
        }
    }
    if (!program.Help && program.Input.empty()) {
        throw TUsageError("no input file");
    }
    return program;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    TCliProgram program;
    try {
        program = ParseCommandLine(args);
    } catch (const TUsageError& e) {
        err << "quillora-cli: " << e.what() << "\n\n" << UsageText();
        return 2;
    }
    if (program.Help) {
        out << UsageText();
        return 0;
    }
    try {
        EnsurePictureFormatsRegistered();
        TCliContext context;
        context.Out = &out;
        context.Picture = LoadBitmapFromFile(program.Input);
        for (const TCliStep& step : program.Steps) {
            step(context);
        }
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace quillora
