/*
 * Keeps the undo and redo stacks of picture states. Push records the state before an edit and
 * empties redo. Undo and Redo swap the caller's current state with the nearest state on one stack,
 * saving the old current state on the other. Trim drops the oldest undo steps when the step count
 * or the counted bytes pass their limits.
 */
#include "ui/History.h"

namespace quillora {

namespace {

uint64_t PictureBytes(const TBitmap& picture) {
    if (picture.Empty()) {
        return 0;
    }
    return static_cast<uint64_t>(BytesPerRow(picture.Width(), picture.PixelFormat())) *
           static_cast<uint64_t>(picture.Height());
}

// Moves the state from one stack's end to the other's, leaving current with
// the state taken and the stack with what current was.
void Exchange(std::deque<TPictureState>& from, std::deque<TPictureState>& to,
              TPictureState& current) {
    // The current state is saved on the other stack before it is overwritten from this stack's
    // end.
    TPictureState& kept = to.emplace_back();
    kept.Picture.Assign(&current.Picture);
    kept.Id = current.Id;
    current.Picture.Assign(&from.back().Picture);
    current.Id = from.back().Id;
    from.pop_back();
}

} // namespace

uint64_t THistory::DefaultByteLimit() {
    return PictureMemoryBudget() / 4;
}

THistory::THistory(uint64_t byteLimit, size_t stepLimit)
    : FByteLimit(byteLimit), FStepLimit(stepLimit) {}

void THistory::Push(const TBitmap& before, uint64_t beforeId) {
    // A new edit after some undos discards the states Redo could have returned to.
    FRedo.clear();
    TPictureState& step = FUndo.emplace_back();
    step.Picture.Assign(&before);
    step.Id = beforeId;
    Trim();
}

bool THistory::Undo(TPictureState& current) {
    if (FUndo.empty()) {
        return false;
    }
    Exchange(FUndo, FRedo, current);
    return true;
}

bool THistory::Redo(TPictureState& current) {
    if (FRedo.empty()) {
        return false;
    }
    Exchange(FRedo, FUndo, current);
    return true;
}

void THistory::Clear() {
    FUndo.clear();
    FRedo.clear();
}

uint64_t THistory::Bytes() const {
    uint64_t total = 0;
    for (const TPictureState& step : FUndo) {
        total += PictureBytes(step.Picture);
    }
    for (const TPictureState& step : FRedo) {
        total += PictureBytes(step.Picture);
    }
    return total;
}

void THistory::Trim() {
    uint64_t bytes = Bytes();
    // The size() > 1 test keeps the newest undo step even when it alone passes the byte limit.
    // Redo steps count toward the step limit but are never dropped here. Example: 50 undo steps
    // plus 1 redo step is 51, which is over 50, so the oldest undo step goes.
    while (FUndo.size() > 1 && (FUndo.size() + FRedo.size() > FStepLimit || bytes > FByteLimit)) {
        // Subtracts each dropped picture's bytes instead of counting every step again.
        bytes -= PictureBytes(FUndo.front().Picture);
        FUndo.pop_front();
    }
}

} // namespace quillora
