/*
 * Implements loading and replacing of the document's picture. ReadPicture turns every failure into
 * an error text and touches no document state; Adopt installs a read picture, and LoadDocument
 * runs the two in order. Replace gives each installed picture a fresh id, marks that id as saved
 * and clears the history, so Modified starts out false.
 */
#include "ui/Document.h"

#include "complib/bitmapStuff.h"
#include "files/LoadPicture.h"
#include "platform/DamageReport.h"
#include "platform/Errors.h"

#include <exception>
#include <new>
#include <utility>

namespace quillora {

TDocument::TDocument(THistory history) : FHistory(std::move(history)) {}

void TDocument::Replace(const TBitmap& picture) {
    FCurrent.Picture.Assign(&picture);
    // FLastId only grows, so a new id matches no id held in the history.
    FCurrent.Id = ++FLastId;
    FSavedId = FCurrent.Id;
    FHistory.Clear();
}

TLoadResult TDocument::LoadDocument(const std::string& name) {
    return Adopt(name, ReadPicture(name));
}

TReadPicture TDocument::ReadPicture(const std::string& name) {
    try {
        // Collected on the thread that reads, and carried to the window with the picture.
        const TDamageCollector damage;
        TLoadedPicture loaded = LoadPicture(name);
        // The damage text is read after LoadPicture returns, while the collector is still alive.
        return {std::move(loaded.Picture), {}, damage.Reason(), std::move(loaded.Embedded.Exif)};
    } catch (const std::bad_alloc&) {
        // This branch must precede the std::exception one because bad_alloc derives from it.
        return {nullptr, SOutOfMemory, {}, {}};
    } catch (const std::exception& e) {
        // Every loading failure is the caller's to report.
        return {nullptr, e.what(), {}, {}};
    } catch (...) {
        return {nullptr, "The picture could not be loaded", {}, {}};
    }
}

TLoadResult TDocument::Adopt(const std::string& name, TReadPicture read) {
    if (!read.Picture) {
        // A failure without text still gets a message, so a failed result always explains itself.
        return {false, read.Error.empty() ? "The picture could not be loaded" : read.Error, {}};
    }
    try {
        // The name is copied before Replace, so a failed copy throws before the picture is
        // touched.
        std::string newName = name;
        Replace(*read.Picture);
        FFileName = std::move(newName);
        FExif = std::move(read.Exif);
        return {true, {}, read.Damage};
    } catch (const std::bad_alloc&) {
        return {false, SOutOfMemory, {}};
    }
}

void TDocument::StartNew(const TBitmap& picture) {
    Replace(picture);
    // A pasted picture keeps no file name or camera data from the previous document.
    FFileName.clear();
    FExif.clear();
}

} // namespace quillora
