// The window's document: the current picture, one undo picture and the file
// name it was loaded from. Knows no window; TForm1 drives it.
#pragma once

#include "platform/Bitmap.h"

#include <string>

namespace quillora {

// What a load did: whether the picture was replaced and, when not, the
// failure's own text.
struct TLoadResult {
    bool Loaded = false;
    std::string Error;
    explicit operator bool() const { return Loaded; }
};

class TDocument {
  public:
    TBitmap& Picture() { return FPicture; }
    const TBitmap& Picture() const { return FPicture; }
    const TBitmap& UndoPicture() const { return FUndo; }
    const std::string& FileName() const { return FFileName; }
    void ClearFileName() { FFileName.clear(); }

    bool Empty() const { return FPicture.Empty(); }

    // The undo picture becomes a copy of the current one, unless that is empty.
    void SaveUndo();
    // The current picture becomes a copy of the undo picture; false (and
    // nothing changed) when there is none.
    bool RestoreUndo();
    // Replaces the picture by the file's and remembers name. A failure of
    // any kind is caught and leaves the picture and the file name as they
    // were, so that a later Save never writes this picture under the name of
    // a file it did not come from.
    TLoadResult LoadDocument(const std::string& name);
    // The current picture becomes picture (shared storage, independent copy).
    void SetPicture(const TBitmap& picture);

  private:
    TBitmap FPicture;
    TBitmap FUndo;
    std::string FFileName;
};

} // namespace quillora
