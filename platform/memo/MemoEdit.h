#pragma once

#include "platform/memo/MemoText.h"

// One change of the memo's text, as the undo stack keeps it: the spans removed
// at position and the spans put there instead. Spans refer to the sources, so an
// edit costs the same memory however much text it moved.
struct MemoEdit {
    enum class Kind { typing, deletingForward, deletingBackward, other };

    Kind kind = Kind::other;
    qsizetype position = 0;
    MemoText::Spans removed;
    MemoText::Spans inserted;
};
