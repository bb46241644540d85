#include "cli/CliCommands.h"

namespace quillora {

const char* OperationsUsage() {
    return "";
}

bool ParseOperation(const std::vector<std::string>&, size_t&, TCliProgram&) {
    return false;
}

} // namespace quillora
