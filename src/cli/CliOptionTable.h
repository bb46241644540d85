// The one table of quillora-cli's steps and options. The parser, the usage
// text, the bash completion and the manual page's STEPS and OPTIONS sections
// are all made from it, so none of them can forget an entry.
#pragma once

#include "cli/CliCommands.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

enum class TValueKind {
    None,     // a flag: --info
    Required, // --width N, also --width=N
    Optional, // --sharpen [ALPHA]: the next argument only when TakesValue accepts it
};

enum class TCompletion {
    Nothing, // a value bash cannot guess (a number, a size)
    Files,   // a file name
    Words,   // one of CompletionWords
};

struct TCliOption {
    // Every spelling, the short one first: {"-o", "--output"}.
    std::vector<std::string_view> Names{};
    // A step runs in order on each picture; an option sets the whole run.
    bool Step = false;
    // The value's placeholder as usage and manual show it ("WxH", "right|left",
    // "[ALPHA]"); upper-case runs are placeholders, lower-case runs literal.
    std::string_view Value{};
    TValueKind Kind = TValueKind::None;
    // The usage's description, lines separated by '\n'.
    std::string Usage{};
    // The manual's paragraph (roff), after the entry's name line.
    std::string Manual{};
    TCompletion Complete = TCompletion::Nothing;
    std::string CompletionWords{}; // space-separated, with TCompletion::Words
    // Records the option in program. option is the name as typed (messages
    // quote it); value is the argument, or OptionalDefault when an optional
    // value was left out.
    void (*Parse)(TCliProgram& program, const std::string& option,
                  const std::string& value) = nullptr;
    bool (*TakesValue)(const std::string& next) = nullptr; // with TValueKind::Optional
    std::string_view OptionalDefault{};
};

// The steps first, then the options, each in the order usage and manual list them.
std::span<const TCliOption> CliOptions();

// The entry one of whose names is name exactly, or nullptr.
const TCliOption* FindCliOption(std::string_view name);

// "--frame W[,BAND[,EDGE]]", "-j, --jobs N": the entry as usage shows it.
std::string UsageHead(const TCliOption& option);

// The manual's entries (roff) for the steps or for the options.
std::string ManualEntries(bool steps);

// A bash completion script for quillora-cli.
std::string BashCompletion();

} // namespace quillora
