// Runs quillora-cli in-process and keeps what it printed.
#pragma once

#include "cli/CliCommands.h"

#include <sstream>
#include <string>
#include <vector>

namespace quillora::test {

struct TCliRun {
    int Status = 0;
    std::string Out;
    std::string Err;
};

inline TCliRun RunTool(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCli(args, out, err);
    return {status, out.str(), err.str()};
}

} // namespace quillora::test
