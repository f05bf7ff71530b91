#pragma once

#include <QtGlobal>

// One visual row: a stretch of a line that fits the memo's width.
struct MemoRow {
    qsizetype line = 0;
    // The row's number within its line.
    qsizetype index = 0;
    qsizetype start = 0;
    qsizetype end = 0;
    // Whether the row ends its line.
    bool last = true;
    // A row that starts where it was estimated to, in a long line not yet wrapped that
    // far: it stands in for the true row until wrapping reaches it.
    bool provisional = false;
};
