#include "ui/Document.h"

#include "complib/bitmapStuff.h"
#include "platform/Errors.h"

#include <exception>
#include <new>

namespace quillora {

void TDocument::SaveUndo() {
    if (FPicture.Empty()) {
        return;
    }
    FUndo.Assign(&FPicture);
}

bool TDocument::RestoreUndo() {
    if (FUndo.Empty()) {
        return false;
    }
    FPicture.Assign(&FUndo);
    return true;
}

TLoadResult TDocument::LoadDocument(const std::string& name) {
    try {
        const std::unique_ptr<TBitmap> loaded = LoadBitmapFromFile(name);
        FPicture.Assign(loaded.get());
        FFileName = name;
        return {true, {}};
    } catch (const std::bad_alloc&) {
        return {false, SOutOfMemory};
    } catch (const std::exception& e) {
        // Every loading failure is the caller's to report.
        return {false, e.what()};
    } catch (...) {
        return {false, "The picture could not be loaded"};
    }
}

void TDocument::SetPicture(const TBitmap& picture) {
    FPicture.Assign(&picture);
}

} // namespace quillora
