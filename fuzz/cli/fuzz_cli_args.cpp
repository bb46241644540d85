// Feeds argument vectors (arguments separated by NUL bytes) to quillora-cli's
// parser without running anything: every vector must parse or be a usage
// error; no other failure may escape.
#include "cli/CliCommands.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(data[i]);
        }
    }
    try {
        const quillora::TCliProgram program = quillora::ParseCommandLine(args);
        // A program that runs has something to run on.
        if (!program.Help && !program.Version && program.Inputs.empty()) {
            std::abort();
        }
    } catch (const quillora::TUsageError&) {
    }
    return 0;
}
