#include "ui/Document.h"

#include "complib/bitmapStuff.h"

#include <exception>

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

bool TDocument::LoadDocument(const std::string& name) {
    FFileName = name;
    try {
        const std::unique_ptr<TBitmap> loaded = LoadBitmapFromFile(name);
        FPicture.Assign(loaded.get());
        return true;
    } catch (const std::exception&) {
        // Every loading failure is the caller's to report, or not.
        return false;
    }
}

void TDocument::SetPicture(const TBitmap& picture) {
    FPicture.Assign(&picture);
}

} // namespace quillora
