#include "ui/Document.h"

#include "complib/bitmapStuff.h"
#include "platform/Errors.h"

#include <exception>
#include <new>
#include <utility>

namespace quillora {

TDocument::TDocument(THistory history) : FHistory(std::move(history)) {}

void TDocument::Replace(const TBitmap& picture) {
    FCurrent.Picture.Assign(&picture);
    FCurrent.Id = ++FLastId;
    FSavedId = FCurrent.Id;
    FHistory.Clear();
}

TLoadResult TDocument::LoadDocument(const std::string& name) {
    try {
        const std::unique_ptr<TBitmap> loaded = LoadBitmapFromFile(name);
        std::string newName = name;
        Replace(*loaded);
        FFileName = std::move(newName);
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

void TDocument::StartNew(const TBitmap& picture) {
    Replace(picture);
    FFileName.clear();
}

} // namespace quillora
