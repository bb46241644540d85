// The window's document: the current picture, its undo history and the file
// name it was loaded from. Knows no window; TForm1 drives it.
#pragma once

#include "platform/Bitmap.h"
#include "ui/History.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillora {

// What a load did: whether the picture was replaced and, when not, the
// failure's own text.
struct TLoadResult {
    bool Loaded = false;
    std::string Error;
    std::string Damage; // what the reader read past in a file that loaded
    explicit operator bool() const { return Loaded; }
};

// A picture read from a file, or why it could not be.
struct TReadPicture {
    std::unique_ptr<TBitmap> Picture;
    std::string Error;
    std::string Damage;          // what the reader read past, when the picture loaded
    std::vector<uint8_t> Exif{}; // the file's camera data, as stored
};

class TDocument {
  public:
    explicit TDocument(THistory history = THistory());

    TBitmap& Picture() { return FCurrent.Picture; }
    const TBitmap& Picture() const { return FCurrent.Picture; }
    const std::string& FileName() const { return FFileName; }
    // The camera data (EXIF) of the file the picture was loaded from; empty
    // for a pasted picture. Saves copy it only when asked to.
    const std::vector<uint8_t>& Exif() const { return FExif; }
    const THistory& History() const { return FHistory; }

    bool Empty() const { return FCurrent.Picture.Empty(); }
    // Whether the picture differs from the one last loaded, pasted or saved
    // (undoing back to that one counts as unchanged).
    bool Modified() const { return FCurrent.Id != FSavedId; }
    void MarkSaved() { FSavedId = FCurrent.Id; }

    // Runs operation on a working copy of the picture (sharing its storage
    // until written). Only when it returns and the copy is no longer the
    // same picture does the copy become the picture and the old one an undo
    // step; a failure or a change of nothing leaves picture and history as
    // they were. Returns whether the picture changed.
    template <typename Operation> bool Change(Operation&& operation) {
        TBitmap working;
        working.Assign(&FCurrent.Picture);
        operation(working);
        if (working.SharesStorageWith(FCurrent.Picture)) {
            return false;
        }
        FHistory.Push(FCurrent.Picture, FCurrent.Id);
        FCurrent.Picture.Assign(&working);
        FCurrent.Id = ++FLastId;
        return true;
    }
    bool Undo() { return FHistory.Undo(FCurrent); }
    bool Redo() { return FHistory.Redo(FCurrent); }

    // Replaces the picture by the file's, names the document after it and
    // starts a new history. A failure of any kind is caught and leaves the
    // document as it was, so that a later Save never writes this picture
    // under the name of a file it did not come from.
    TLoadResult LoadDocument(const std::string& name);
    // LoadDocument in two steps, so that the reading can run on another
    // thread: ReadPicture touches no document and catches every failure;
    // Adopt makes a read picture the document (or leaves it as it was).
    static TReadPicture ReadPicture(const std::string& name);
    TLoadResult Adopt(const std::string& name, TReadPicture read);
    // A new document from a picture with no file (Paste): a new history, no
    // name, and nothing to save yet.
    void StartNew(const TBitmap& picture);

  private:
    void Replace(const TBitmap& picture);

    TPictureState FCurrent;
    THistory FHistory;
    std::string FFileName;
    std::vector<uint8_t> FExif;
    uint64_t FLastId = 0;
    uint64_t FSavedId = 0;
};

} // namespace quillora
