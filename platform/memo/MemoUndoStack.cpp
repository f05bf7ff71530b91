/*
 * Keeps edits in a list whose first done_ entries are applied and whose rest can be redone. push
 * drops the redo tail and merges the new edit into the last one when both are of the same kind and
 * continue each other, so a burst of typing or deleting undoes as one step.
 */
#include "platform/memo/MemoUndoStack.h"

void MemoUndoStack::clear() {
    edits_.clear();
    done_ = 0;
}

void MemoUndoStack::push(MemoEdit edit) {
    edits_.resize(done_);
    if (edits_.empty() || !merge(edits_.back(), edit))
        edits_.push_back(std::move(edit));
    done_ = edits_.size();
}

const MemoEdit &MemoUndoStack::undo() {
    // Requires done_ > 0.
    return edits_[--done_];
}

const MemoEdit &MemoUndoStack::redo() {
    // Requires done_ below the number of edits.
    return edits_[done_++];
}

// Whether the second stretch of text follows the first in the same source: text
// typed in one go, or removed from one run of the text as it was.
bool MemoUndoStack::continues(const MemoText::Spans &first, const MemoText::Spans &second) {
    return !first.empty() && !second.empty() && first.back().source == second.front().source &&
           first.back().end() == second.front().start;
}

bool MemoUndoStack::merge(MemoEdit &last, MemoEdit &edit) {
    if (last.kind != edit.kind)
        return false;
    switch (edit.kind) {
    case MemoEdit::Kind::typing:
        // Merges only a pure insertion placed right after the last one whose text continues it in
        // the same source.
        if (!edit.removed.empty() ||
            last.position + MemoText::lengthOf(last.inserted) != edit.position ||
            !continues(last.inserted, edit.inserted))
            return false;
        last.inserted.insert(last.inserted.end(), edit.inserted.begin(), edit.inserted.end());
        return true;
    case MemoEdit::Kind::deletingForward:
        if (last.position != edit.position || !continues(last.removed, edit.removed))
            return false;
        last.removed.insert(last.removed.end(), edit.removed.begin(), edit.removed.end());
        return true;
    case MemoEdit::Kind::deletingBackward:
        // The new edit removes the text just before the last: last removed "c" at 2, edit removes
        // "b" at 1, and the merged edit removes "bc" at 1.
        if (edit.position + MemoText::lengthOf(edit.removed) != last.position ||
            !continues(edit.removed, last.removed))
            return false;
        edit.removed.insert(edit.removed.end(), last.removed.begin(), last.removed.end());
        last.removed = std::move(edit.removed);
        last.position = edit.position;
        return true;
    case MemoEdit::Kind::other:
        break;
    }
    return false;
}
