#include "cli/CliCommands.h"

#include "platform/BitmapFile.h"

#include <ostream>

namespace quillora {

// Interim: BMP only, created exclusively.
void SaveOutput(TCliContext& context, const std::string& output) {
    TNewFileStream stream(output);
    WriteBmp(*context.Picture, stream);
    stream.Commit();
    *context.Out << "saved: " << output << '\n';
}

} // namespace quillora
