/*
 * Saves the context's picture under the given name and prints the name the saver reports, quoted
 * to stay on one line.
 */
#include "cli/CliCommands.h"
#include "cli/CliOutputPattern.h"

#include "files/save2file.h"
#include "platform/Bitmap.h"

#include <ostream>

namespace quillora {

void SaveOutput(TCliContext& context, const std::string& output) {
    std::string savedName;
    // savedName is filled by SaveGraphicToFile and is what gets printed.
    const int quality = SaveGraphicToFile(output, *context.Picture, 0, false, savedName,
                                          context.Quality, context.Extras);
    *context.Out << "saved: " << QuotedName(savedName);
    if (context.Quality.TargetSize != 0) {
        // The quality the search settled on.
        *context.Out << " (quality " << quality << ')';
    }
    *context.Out << '\n';
}

} // namespace quillora
