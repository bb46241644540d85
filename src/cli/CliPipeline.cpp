#include "cli/CliPipeline.h"

#include "cli/CliOutputPattern.h"
#include "complib/bitmapStuff.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "platform/Bitmap.h"
#include "platform/DamageReport.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/ThreadBudget.h"

#include <exception>
#include <new>
#include <optional>
#include <sstream>
#include <utility>

namespace quillora {

TFileResult RunPipeline(const TCliProgram& program, const std::string& input, bool batch) {
    TFileResult result;
    std::ostringstream out;
    // Everything that can fail stays inside: this runs on a batch's worker
    // thread, where an escaping exception would end the whole process.
    try {
        try {
            // A batch runs each file on a worker thread of its own, which
            // waits here for a free processor of the thread budget.
            std::optional<TThreadSeat> seat;
            if (batch) {
                seat.emplace();
            }
            EnsurePictureFormatsRegistered();
            TCliContext context;
            context.Out = &out;
            context.Input = input;
            context.Batch = batch;
            if (FileExtension(input).empty()) {
                throw EInvalidGraphic(QuotedName(input) + " has no file extension");
            }
            {
                const TDamageCollector damage;
                TLoadedPicture loaded = LoadPicture(input, {.KeepProfile = program.KeepProfile});
                context.Picture = std::move(loaded.Picture);
                context.Extras.IccProfile = std::move(loaded.Embedded.IccProfile);
                if (program.KeepMetadata || program.KeepGps) {
                    context.Extras.Exif = std::move(loaded.Embedded.Exif);
                    context.Extras.KeepGps = program.KeepGps;
                }
                result.Damage = damage.Reason();
            }
            if (!result.Damage.empty() && program.Strict) {
                throw EInvalidGraphic("the file is damaged (" + result.Damage + ")");
            }
            for (const TCliStep& step : program.Steps) {
                step(context);
            }
            result.Ok = true;
        } catch (const std::bad_alloc&) {
            result.Error = SOutOfMemory;
        } catch (const std::exception& e) {
            result.Error = e.what();
        }
        // Moved, not copied: a large --info batch needs no second buffer.
        result.Out = std::move(out).str();
    } catch (const std::bad_alloc&) {
        result.Ok = false;
        result.Error = SOutOfMemory; // short enough to need no allocation
    }
    return result;
}

std::string DamageWarning(const std::string& input, const std::string& reason) {
    return QuotedName(input) + ": warning: the file is damaged (" + LineText(reason) +
           "); the picture may be incomplete";
}

} // namespace quillora
