/*
 * Keeps the single table of the tool's command-line options and derives from it every text that
 * lists them: lookup by spelling, usage heads, the manual page's entries and a bash completion
 * script. MakeTable builds the entries once, and CliOptions keeps them in a function-local static,
 * so all lookups and generated texts see the same entries in the same order. Each entry's Parse
 * either appends a step from CliSteps to TCliProgram.Steps, in command-line order, or sets a
 * program field. Roff sets the fonts of names and placeholders for ManualEntries; BashCompletion
 * turns each entry's value kind and completion into a case arm.
 */
#include "cli/CliOptionTable.h"

#include "cli/CliOutputPattern.h"
#include "cli/CliSteps.h"
#include "files/save2file.h"
#include "platform/SizeCheck.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

namespace quillora {

namespace {

// Appends the parts in place; GCC 12 at -O3 misreads sums of a literal and
// a string as overlapping copies.
void Append(std::string& text, std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) {
        text += part;
    }
}

// "bmp, jp2 (jpc, j2k), tga, jpg (jpeg), png, gif, emf, webp or avif" from the
// save table.
std::string SaveFormatList() {
    std::string list;
    const std::span<const TSaveFormat> formats = SaveFormats();
    for (size_t i = 0; i < formats.size(); ++i) {
        // The first format has no separator before it, the last gets " or " and the rest get ", ".
        list += i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ";
        // substr(1) drops the extension's leading dot; the other extensions follow in parentheses,
        // so {".jpg", ".jpeg"} gives "jpg (jpeg)".
        list += formats[i].Extensions[0].substr(1);
        for (size_t e = 1; e < formats[i].Extensions.size(); ++e) {
            Append(list, {e == 1 ? " (" : ", ", formats[i].Extensions[e].substr(1)});
        }
        list += formats[i].Extensions.size() > 1 ? ")" : "";
    }
    return list;
}

std::string Join(std::span<const std::string_view> words, std::string_view separator) {
    std::string text;
    for (const std::string_view word : words) {
        // The separator goes only between words: {"box", "bell"} joined with " " gives "box bell",
        // and no words give an empty string.
        Append(text, {text.empty() ? std::string_view() : separator, word});
    }
    return text;
}

void AddStep(TCliProgram& program, TCliStep step) {
    program.Steps.push_back(std::move(step));
}

// To add a step or an option, add one entry here, in the place usage and
// manual should list it (steps first, then options). Its Parse appends a
// step, or stores the option's value in a new TCliProgram field. The parser,
// --help, the bash completion and the manual page all follow from the entry;
// "--name=value" works by itself.
std::vector<TCliOption> MakeTable() {
    using enum TValueKind;
    // Designated initializers must name the TCliOption fields in the order they are declared, so
    // new entries keep the field order used here; fields left out take their defaults. Entries
    // with Step true go into the steps part of the manual, the others into the options part.
    std::vector<TCliOption> table;
    // Parse ignores the option name and value it is handed, because --info takes no value.
    table.push_back({
        .Names = {"--info"},
        .Step = true,
        .Usage = "print WIDTHxHEIGHT bpp=24 transparent=0|1",
        .Manual = "Print\n.BI WIDTH x HEIGHT \" bpp=24 transparent=\" 0|1\\fR.\n"
                  "With several inputs the line starts with\n.RI \\(lq INPUT \":\\ \\(rq.\"\n",
        .Parse = [](TCliProgram& p, const std::string&,
                    const std::string&) { AddStep(p, InfoStep()); },
    });
    // The option's own spelling goes to CaptionStep, so a bad size is reported under the name the
    // user typed.
    table.push_back({
        .Names = {"--caption"},
        .Step = true,
        .Value = "CWxCH",
        .Kind = Required,
        .Usage = "print the window caption for a view of CW x CH",
        .Manual = "Print the caption the window shows for the picture in a view of\n.I CW\nby\n"
                  ".I CH\npixels, for example\n.BR \"456x342 [1024x768] 1.33\" .\n",
        .Parse = [](TCliProgram& p, const std::string& o,
                    const std::string& v) { AddStep(p, CaptionStep(o, v)); },
    });
    table.push_back({
        .Names = {"--resize"},
        .Step = true,
        .Value = "WxH",
        .Kind = Required,
        .Usage = "resize to W x H pixels",
        .Manual = "Resize to\n.I W\nby\n.I H\npixels with the current filter.\n",
        .Parse = [](TCliProgram& p, const std::string& o,
                    const std::string& v) { AddStep(p, ResizeStep(o, v)); },
    });
    table.push_back({
        .Names = {"--width"},
        .Step = true,
        .Value = "N",
        .Kind = Required,
        .Usage = "resize to width N, the height in proportion",
        .Manual = "Resize to width\n.IR N ,\nthe height in proportion.\n",
        .Parse = [](TCliProgram& p, const std::string& o,
                    const std::string& v) { AddStep(p, WidthStep(o, v)); },
    });
    table.push_back({
        .Names = {"--height"},
        .Step = true,
        .Value = "N",
        .Kind = Required,
        .Usage = "resize to height N, the width in proportion",
        .Manual = "Resize to height\n.IR N ,\nthe width in proportion.\n",
        .Parse = [](TCliProgram& p, const std::string& o,
                    const std::string& v) { AddStep(p, HeightStep(o, v)); },
    });
    table.push_back({
        .Names = {"--view"},
        .Step = true,
        .Value = "CWxCH",
        .Kind = Required,
        .Usage = "resize to the size shown in a view of CW x CH",
        .Manual = "Resize to the size the window shows the picture at in a view of\n.I CW\nby\n"
                  ".I CH\npixels.\n",
        .Parse = [](TCliProgram& p, const std::string& o,
                    const std::string& v) { AddStep(p, ViewStep(o, v)); },
    });
    // CompletionWords comes from the table ParseFilter reads, so completion and parsing offer the
    // same names; Join gives "box triangle ... plain" for compgen -W.
    table.push_back({
        .Names = {"--filter"},
        .Step = true,
        .Value = "NAME|N",
        .Kind = Required,
        .Usage = "filter of the resizes that follow: box, triangle, hermite,\n"
                 "bell, spline, lanczos3, mitchell, plain (or 0 to 7);\n"
                 "default: mitchell when the width grows, else lanczos3",
        .Manual = "The filter of the resizes that follow:\n"
                  ".BR box \", \" triangle \", \" hermite \", \" bell \", \" spline \", \" "
                  "lanczos3 \", \"\n.BR mitchell \", \" plain\n(nearest pixel), or 0 to 7.\n"
                  "Without it each resize takes\n.B mitchell\nwhen the width grows and\n"
                  ".B lanczos3\notherwise.\n",
        .Complete = TCompletion::Words,
        .CompletionWords = Join(FilterNames(), " "),
        .Parse = [](TCliProgram& p, const std::string&,
                    const std::string& v) { AddStep(p, FilterStep(v)); },
    });
    // These completion words are written out by hand and must match the two values RotateStep
    // accepts.
    table.push_back({
        .Names = {"--rotate"},
        .Step = true,
        .Value = "right|left",
        .Kind = Required,
        .Usage = "turn a quarter turn",
        .Manual = "Turn the picture a quarter turn.\n",
        .Complete = TCompletion::Words,
        .CompletionWords = "right left",
        .Parse = [](TCliProgram& p, const std::string&,
                    const std::string& v) { AddStep(p, RotateStep(v)); },
    });
    // Kind Optional lets --sharpen stand alone. IsStrength decides whether the following word is
    // its value, and OptionalDefault "2" is the strength taken when it is not.
    table.push_back({
        .Names = {"--sharpen"},
        .Step = true,
        .Value = "[ALPHA]",
        .Kind = Optional,
        .Usage = "sharpen with strength ALPHA, 1 < ALPHA < 6 (default 2)",
        .Manual = "Sharpen with strength\n.IR ALPHA ,\nabove 1 and below 6 (default 2); a "
                  "number outside that range is a usage error.\n",
        .Parse = [](TCliProgram& p, const std::string&,
                    const std::string& v) { AddStep(p, SharpenStep(v)); },
        .TakesValue = IsStrength,
        .OptionalDefault = "2",
    });
    table.push_back({
        .Names = {"--frame"},
        .Step = true,
        .Value = "W[,BAND[,EDGE]]",
        .Kind = Required,
        .Usage = "add a frame W pixels wide; colours #RRGGBB, by default\n"
                 "a white band and a #808080 edge",
        .Manual = "Add a frame\n.I W\npixels wide: a band in colour\n.I BAND\nedged by one "
                  "pixel of\n.IR EDGE ,\nboth written\n.BR #RRGGBB ;\nby default a white band "
                  "and a\n.B #808080\nedge.\n",
        .Parse = [](TCliProgram& p, const std::string& o,
                    const std::string& v) { AddStep(p, FrameStep(o, v)); },
    });
    table.push_back({
        .Names = {"--crop"},
        .Step = true,
        .Value = "L,T,R,B",
        .Kind = Required,
        .Usage = "keep the rectangle L,T to R,B (picture pixels; white\n"
                 "where it lies outside the picture)",
        .Manual = "Keep the rectangle from\n.RI ( L ,\\  T )\nto\n.RI ( R ,\\  B )\n"
                  "in picture pixels; parts outside the picture come out white.\n",
        .Parse = [](TCliProgram& p, const std::string& o,
                    const std::string& v) { AddStep(p, CropStep(o, v)); },
    });
    table.push_back({
        .Names = {"--quality"},
        .Step = true,
        .Value = "N",
        .Kind = Required,
        .Usage = "quality 1 to 100 of the JPEG, WebP and AVIF saves that\n"
                 "follow (default: JPEG 90, WebP 80, AVIF 50)",
        .Manual = "The quality, 1 to 100, of the JPEG, WebP and AVIF files saved after it\n"
                  "(without it JPEG is written at 90, WebP at 80 and AVIF at 50).\n"
                  "Saving another format after it is an error for that file.\n",
        .Parse = [](TCliProgram& p, const std::string& o,
                    const std::string& v) { AddStep(p, QualityStep(o, v)); },
    });
    table.push_back({
        .Names = {"--target-size"},
        .Step = true,
        .Value = "SIZE",
        .Kind = Required,
        .Usage = "JPEG, WebP and AVIF saves that follow take the highest\n"
                 "quality whose file fits into SIZE bytes (200K, 1.5M;\n"
                 "K = 1024, M = 1048576); saved: then shows the quality",
        .Manual = "The JPEG, WebP and AVIF files saved after it take the highest quality\n"
                  "(up to\n.BR \\-\\-quality ,\nif given) whose file fits into\n"
                  ".I SIZE\nbytes, found in memory by a bisection of at most seven encodes.\n"
                  ".I SIZE\nis a number with an optional\n.BR K \", \" M \" or \" G\n"
                  "(1024, 1048576, 1073741824 bytes), such as\n.B 200K\nor\n.BR 1.5M .\n"
                  "The quality shows beside the name:\n.BI \"saved: \" NAME \" (quality \" N )\n"
                  "When even quality 1 does not fit, nothing is written and the message\n"
                  "says the smallest size reached.\n",
        .Parse = [](TCliProgram& p, const std::string& o,
                    const std::string& v) { AddStep(p, TargetSizeStep(o, v)); },
    });
    // Usage is assembled when the table is built, so the list of formats follows SaveFormats.
    table.push_back({
        .Names = {"-o", "--output"},
        .Step = true,
        .Value = "OUTPUT",
        .Kind = Required,
        .Usage = "save in the format the extension names:\n" + SaveFormatList() +
                 "\n(never overwrites: OUTPUT[1].ext, ...); prints saved: NAME;\n"
                 "{name}, {ext} and {dir} stand for the input's name without\n"
                 "extension, its extension and its folder (several inputs\n"
                 "need {name}); a missing folder is created",
        .Manual =
            "Save the picture in the format the whole extension names, in any case:\n"
            ".BR .bmp \", \" .jpg / .jpeg \", \" .jp2 / .jpc / .j2k \", \" .tga \", \" .png "
            "\", \"\n.BR .gif \", \" .emf \", \" .webp \" or \" .avif ;\nany other name is refused "
            "and nothing is "
            "written.\nThe picture goes to a temporary file in the target's folder and is "
            "linked\nunder its name only when complete, so an interrupted save leaves no "
            "file.\nA missing output folder is created.\nNothing is ever overwritten: an "
            "existing name becomes\n.IB NAME [1]. ext\\fR,\n.IB NAME [2]. ext\\fR,\nand so on, "
            "also when two inputs map to the same name.\nPrints\n.BI \"saved: \" NAME\nwith "
            "the name actually written, in the order of the inputs.\n"
            ".I OUTPUT\nmay hold the placeholders below.\n",
        .Complete = TCompletion::Files,
        .Parse =
            [](TCliProgram& p, const std::string& o, const std::string& v) {
                // An empty name is refused here, while the option is parsed, and never reaches
                // PrepareOutput.
                if (v.empty()) {
                    throw TUsageError(o + " needs a file name; it was empty");
                }
                // The raw pattern is also kept in Outputs; the step holds its own copy of v and
                // builds the real name per input through PrepareOutput, so one -o serves every
                // input.
                p.Outputs.push_back(v);
                AddStep(p, [v](TCliContext& c) { SaveOutput(c, PrepareOutput(v, c.Input)); });
            },
    });
    // Without Step, -j is listed among the options, not the steps, and Parse only fills a program
    // field.
    table.push_back({
        .Names = {"-j", "--jobs"},
        .Value = "N",
        .Kind = Required,
        .Usage = "work on N files at once (default: one per processor)",
        .Manual = "Work on\n.I N\nfiles at once (default: the processors the tool may use, "
                  "after its affinity\nmask and its cgroup's CPU quota).\nThe files and each "
                  "step's helper threads share one computing thread per such\nprocessor.\n"
                  "A file waits before it starts while the pictures in work already hold as "
                  "much\nmemory as the tool allows itself, so a folder of very large pictures "
                  "does not\nexhaust a small machine.\n",
        .Parse =
            [](TCliProgram& p, const std::string& o, const std::string& v) {
                // ParseIntArg checks the count against 1 and 1024 before it is narrowed to
                // unsigned.
                p.Jobs = static_cast<unsigned>(ParseIntArg(v, o, 1, 1024));
            },
    });
    // Entries with neither Value nor Kind are plain flags: Parse sets one TCliProgram field, and
    // BashCompletion gives them no case arm.
    table.push_back({
        .Names = {"-q", "--quiet"},
        .Usage = "no progress line",
        .Manual = "No progress line.\n",
        .Parse = [](TCliProgram& p, const std::string&, const std::string&) { p.Quiet = true; },
    });
    table.push_back({
        .Names = {"--strict"},
        .Usage = "a damaged file that can still be read fails instead of\n"
                 "giving a warning; nothing is written for it",
        .Manual = "A damaged file that can still be read (cut short, with a\n"
                  "bad checksum or impossible counts) fails, and nothing is written for\n"
                  "it. Without this option such a file gives the warning\n"
                  ".RI \\(lq INPUT \": warning: the file is damaged (\" REASON \"); the picture "
                  "may be incomplete\\(rq\"\n"
                  "on standard error, and its steps run.\n",
        .Parse = [](TCliProgram& p, const std::string&, const std::string&) { p.Strict = true; },
    });
    // The default and the environment variable's name are built into Usage and Manual from the
    // constants, so the printed texts follow them.
    table.push_back({
        .Names = {"--max-pixels"},
        .Value = "N",
        .Kind = Required,
        .Usage = "refuse pictures of more than N pixels (default " +
                 std::to_string(kDefaultMaxPixels) + ";\n" + kMaxPixelsVariable + " sets it too)",
        .Manual = "Refuse pictures, loaded or made by a step, of more than\n.I N\npixels "
                  "(default " +
                  std::to_string(kDefaultMaxPixels) +
                  ", 2^29), before they are decoded or allocated.\nThe environment variable\n"
                  ".B " +
                  kMaxPixelsVariable + "\nsets the same limit for the tool and the window.\n",
        .Parse =
            [](TCliProgram& p, const std::string& o, const std::string& v) {
                // ParsePixelCount reports text it cannot read as an empty optional, and that
                // becomes a usage error naming the option.
                const std::optional<uint64_t> pixels = ParsePixelCount(v);
                if (!pixels) {
                    throw TUsageError(o + " takes a whole number of pixels above 0: " + v);
                }
                p.MaxPixels = *pixels;
            },
    });
    table.push_back({
        .Names = {"--keep-profile"},
        .Usage = "keep an embedded colour profile: no conversion to sRGB;\n"
                 "jpg, png, jp2, webp and avif outputs carry the profile,\n"
                 "other formats are converted to sRGB when saved",
        .Manual = "Keep the colours of a picture with an embedded RGB colour profile as they "
                  "are\nstored, instead of converting them to sRGB on loading, and write the "
                  "profile\ninto JPEG, PNG, JPEG 2000, WebP and AVIF outputs.\nOutputs in "
                  "formats without a profile are converted to sRGB when saved.\n",
        .Parse = [](TCliProgram& p, const std::string&,
                    const std::string&) { p.KeepProfile = true; },
    });
    table.push_back({
        .Names = {"--keep-metadata"},
        .Usage = "copy the camera data (EXIF) into jpg, png, webp and avif\n"
                 "outputs, with orientation 1, the new size, and neither\n"
                 "the location (GPS) nor the thumbnail",
        .Manual = "Copy the input's camera data (its EXIF block) into JPEG, PNG, WebP and "
                  "AVIF\noutputs.\nThe copy says orientation 1 (the pixels are upright "
                  "already) and the saved\npicture's size, and leaves out the embedded "
                  "thumbnail and the location (GPS);\na damaged EXIF block is not copied.\n"
                  "Without this option no camera data is written.\n",
        .Parse = [](TCliProgram& p, const std::string&,
                    const std::string&) { p.KeepMetadata = true; },
    });
    table.push_back({
        .Names = {"--keep-gps"},
        .Usage = "as --keep-metadata, and keep the location (GPS) as well",
        .Manual = "As\n.BR \\-\\-keep\\-metadata ,\nand keep the location (GPS) in the "
                  "copy as well.\n",
        .Parse = [](TCliProgram& p, const std::string&, const std::string&) { p.KeepGps = true; },
    });
    table.push_back({
        .Names = {"--version"},
        .Usage = "print the version",
        .Manual = "Print the program's version.\n",
        .Parse = [](TCliProgram& p, const std::string&, const std::string&) { p.Version = true; },
    });
    table.push_back({
        .Names = {"-h", "--help"},
        .Usage = "show this text",
        .Manual = "Print the usage.\n",
        .Parse = [](TCliProgram& p, const std::string&, const std::string&) { p.Help = true; },
    });
    return table;
}

// Roff for a name or value: upper-case runs in italics (placeholders),
// lower-case runs and dashes in bold (typed as they are), the rest roman.
std::string Roff(std::string_view text, bool literal) {
    // Example: the value "right|left" gives "\fBright\fR|\fBleft\fR", and the name "-o" with
    // literal true gives "\fB\-o\fR". A font escape is written only when the font changes.
    std::string out;
    char font = 'R';
    for (const char c : text) {
        const bool upper = c >= 'A' && c <= 'Z';
        // Digits count as lower case, so "lanczos3" stays one bold run.
        const bool lower = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        const char wanted = literal ? 'B' : upper ? 'I' : lower ? 'B' : 'R';
        if (wanted != font) {
            out += std::string("\\f") + wanted;
            font = wanted;
        }
        // roff reads a bare backslash as an escape and may break a bare dash, so they are written
        // as \e and \-.
        out += c == '-' ? std::string("\\-") : c == '\\' ? std::string("\\e") : std::string(1, c);
    }
    // Closing in roman keeps bold or italics from spilling into the text after the entry head.
    if (font != 'R') {
        out += "\\fR";
    }
    return out;
}

} // namespace

std::span<const TCliOption> CliOptions() {
    // Built on the first call, with the thread-safe initialisation C++ gives function-local
    // statics, and kept for the rest of the program, so the span and the pointers FindCliOption
    // returns stay valid.
    static const std::vector<TCliOption> table = MakeTable();
    return table;
}

// An exact, case-sensitive match against every spelling, in table order; a name no entry spells
// gives nullptr.
const TCliOption* FindCliOption(std::string_view name) {
    for (const TCliOption& option : CliOptions()) {
        for (const std::string_view spelling : option.Names) {
            if (spelling == name) {
                return &option;
            }
        }
    }
    return nullptr;
}

std::string UsageHead(const TCliOption& option) {
    // All spellings come first and the value only once at the end: "-o, --output OUTPUT".
    std::string head = Join(option.Names, ", ");
    if (!option.Value.empty()) {
        Append(head, {" ", option.Value});
    }
    return head;
}

// One .TP paragraph per entry of the wanted kind, in table order. Unlike UsageHead, the value
// follows every spelling: "-o OUTPUT, --output OUTPUT", with the names in bold and the value's
// placeholder in italics.
std::string ManualEntries(bool steps) {
    std::string roff;
    for (const TCliOption& option : CliOptions()) {
        if (option.Step != steps) {
            continue;
        }
        std::string head;
        for (const std::string_view name : option.Names) {
            head += head.empty() ? "" : ", ";
            head += Roff(name, true);
            if (!option.Value.empty()) {
                Append(head, {" ", Roff(option.Value, false)});
            }
        }
        Append(roff, {".TP\n", head, "\n", option.Manual});
    }
    return roff;
}

std::string BashCompletion() {
    std::string names;
    std::string words;
    std::string files;
    std::string free;
    for (const TCliOption& option : CliOptions()) {
        const std::string spellings = Join(option.Names, "|");
        // Every spelling of every entry goes into $steps, which the script offers for any word
        // that starts with "-".
        Append(names, {names.empty() ? "" : " ", Join(option.Names, " ")});
        // Flags and --sharpen's optional value get no arm, so the word after them completes as an
        // option or a file name.
        if (option.Kind != TValueKind::Required) {
            continue;
        }
        switch (option.Complete) {
        case TCompletion::Words:
            // Each option with fixed words gets an arm of its own, with all its spellings as the
            // pattern.
            Append(words, {"        ", spellings, ")\n            COMPREPLY=($(compgen -W \"",
                           option.CompletionWords, "\" -- \"$cur\"))\n            return ;;\n"});
            break;
        case TCompletion::Files:
            // All options that take a file share one arm, its pattern joined with "|", such as
            // "-o|--output".
            Append(files, {files.empty() ? "" : "|", spellings});
            break;
        case TCompletion::Nothing:
            // Options with free values such as numbers or sizes share an arm that returns with
            // nothing offered, so bash shows no file names for them.
            Append(free, {free.empty() ? "" : "|", spellings});
            break;
        }
    }
    std::string script =
        "# bash completion for quillora-cli: steps, their values where bash can know\n"
        "# them, and picture files everywhere else. Made from the tool's option table.\n"
        "_quillora_cli() {\n"
        "    local cur prev\n"
        "    COMPREPLY=()\n"
        "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
        "    prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "    # --option=value: bash splits the = off as a word of its own.\n"
        "    if [[ \"$cur\" == \"=\" ]]; then\n"
        "        cur=\"\"\n"
        "    elif [[ \"$prev\" == \"=\" && $COMP_CWORD -ge 2 ]]; then\n"
        "        prev=\"${COMP_WORDS[COMP_CWORD-2]}\"\n"
        "    fi\n"
        "    local steps=\"" +
        names +
        "\"\n"
        "    case \"$prev\" in\n" +
        words;
    // The shared arms are written only when some option fills them, because an arm with an empty
    // pattern is not valid bash.
    if (!files.empty()) {
        Append(script,
               {"        ", files,
                ")\n            compopt -o filenames 2>/dev/null\n"
                "            COMPREPLY=($(compgen -f -- \"$cur\"))\n            return ;;\n"});
    }
    if (!free.empty()) {
        Append(script, {"        ", free, ")\n            return ;;\n"});
    }
    // With no arm for the previous word, a word starting with "-" completes from $steps and any
    // other word from file names.
    script += "    esac\n"
              "    if [[ \"$cur\" == -* ]]; then\n"
              "        COMPREPLY=($(compgen -W \"$steps\" -- \"$cur\"))\n"
              "    else\n"
              "        compopt -o filenames 2>/dev/null\n"
              "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
              "    fi\n"
              "}\n"
              "complete -F _quillora_cli quillora-cli\n";
    return script;
}

} // namespace quillora
