#pragma once

#include "platform/memo/MemoEdit.h"

#include <vector>

// The edits that undo and redo walk through. Runs of typing, of Delete and of
// Backspace that continue each other, in the text and in what was typed or removed,
// become one step, as users know it from other text fields; everything else is a
// step of its own.
class MemoUndoStack {
public:
    void clear();
    void push(MemoEdit edit);

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < edits_.size(); }
    // The edit to take back or to make again; the caller applies it.
    const MemoEdit &undo();
    const MemoEdit &redo();

private:
    static bool merge(MemoEdit &last, MemoEdit &edit);
    static bool continues(const MemoText::Spans &first, const MemoText::Spans &second);

    std::vector<MemoEdit> edits_;
    std::size_t done_ = 0;
};
