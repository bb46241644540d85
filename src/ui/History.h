// THistory: the pictures Undo and Redo go back and forth between. Knows no
// window. Steps share pixel storage with the pictures they were taken from,
// so taking one is cheap; the oldest steps go when the history would hold
// more than its share of the picture memory.
#pragma once

#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace quillora {

// A picture with the number that tells its state apart from every other
// state of the document (so that "changed since saved" survives Undo).
// Bitmaps are not copied: a state takes another's picture with Assign.
struct TPictureState {
    TBitmap Picture;
    uint64_t Id = 0;
};

class THistory {
  public:
    static constexpr size_t DefaultStepLimit = 50;
    // A quarter of the picture memory budget.
    static uint64_t DefaultByteLimit();

    explicit THistory(uint64_t byteLimit = DefaultByteLimit(), size_t stepLimit = DefaultStepLimit);

    // Keeps before as the state Undo returns to and forgets what Redo had.
    // The newest step always stays, whatever its size: one undo copy is what
    // the picture size checks already leave room for.
    void Push(const TBitmap& before, uint64_t beforeId);
    // Exchanges current with the state before it (Undo) or after it (Redo);
    // false, and current untouched, when there is none.
    bool Undo(TPictureState& current);
    bool Redo(TPictureState& current);
    void Clear();

    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    size_t UndoSteps() const { return FUndo.size(); }
    size_t RedoSteps() const { return FRedo.size(); }
    // The bytes the steps' pictures hold, counted as if none shared storage.
    uint64_t Bytes() const;

  private:
    void Trim();

    uint64_t FByteLimit;
    size_t FStepLimit;
    std::deque<TPictureState> FUndo; // oldest first
    std::deque<TPictureState> FRedo; // nearest last
};

} // namespace quillora
