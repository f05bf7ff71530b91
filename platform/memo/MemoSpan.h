#pragma once

#include "platform/memo/MemoSource.h"

#include <memory>

// A stretch of a source: what the memo's text is made of. Holding the source keeps
// the characters alive, so a span also serves as a cheap copy of removed text.
struct MemoSpan {
    std::shared_ptr<MemoSource> source;
    qsizetype start = 0;
    qsizetype length = 0;

    qsizetype end() const { return start + length; }
    QStringView view() const { return source->view(start, length); }
};
