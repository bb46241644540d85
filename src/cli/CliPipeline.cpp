#include "cli/CliPipeline.h"

#include "complib/bitmapStuff.h"
#include "files/PictureFormats.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

#include <exception>
#include <new>
#include <sstream>

namespace quillora {

TFileResult RunPipeline(const TCliProgram& program, const std::string& input, bool batch) {
    TFileResult result;
    std::ostringstream out;
    try {
        EnsurePictureFormatsRegistered();
        TCliContext context;
        context.Out = &out;
        context.Input = input;
        context.Batch = batch;
        context.Picture = LoadBitmapFromFile(input);
        for (const TCliStep& step : program.Steps) {
            step(context);
        }
        result.Ok = true;
    } catch (const std::bad_alloc&) {
        result.Error = SOutOfMemory;
    } catch (const std::exception& e) {
        result.Error = e.what();
    }
    result.Out = out.str();
    return result;
}

} // namespace quillora
