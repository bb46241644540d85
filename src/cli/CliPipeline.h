// One input's run: load it, run the steps in order, keep what they print.
#pragma once

#include "cli/CliCommands.h"

#include <string>

namespace quillora {

struct TFileResult {
    std::string Out;    // what the steps printed ("saved: NAME", --info, ...)
    std::string Error;  // the failure's message; empty when the run succeeded
    std::string Damage; // what the reader read past; empty for a whole file
    bool Ok = false;
};

// Never throws for a fault of the file or of a step; batch marks the lines
// --info and --caption print with "INPUT: ".
TFileResult RunPipeline(const TCliProgram& program, const std::string& input, bool batch);

// "INPUT: warning: the file is damaged (REASON); the picture may be incomplete"
std::string DamageWarning(const std::string& input, const std::string& reason);

} // namespace quillora
