#include "cli/CliCommands.h"

#include "files/save2file.h"
#include "platform/Bitmap.h"

#include <ostream>

namespace quillora {

void SaveOutput(TCliContext& context, const std::string& output) {
    std::string savedName;
    SaveGraphicToFile(output, *context.Picture, 0, false, savedName);
    *context.Out << "saved: " << savedName << '\n';
}

} // namespace quillora
