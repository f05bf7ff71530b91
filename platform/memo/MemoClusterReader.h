#pragma once

#include "platform/memo/MemoText.h"

// A character as the memo shows it: one code point with the combining marks that
// follow it. Rows never break inside one and the caret never stops inside one.
struct MemoCluster {
    qsizetype position = 0;
    qsizetype length = 0;
    char32_t codePoint = 0;
};

// Reads the clusters of a stretch of the memo's text in order, across spans.
class MemoClusterReader {
public:
    MemoClusterReader(const MemoText &text, qsizetype from, qsizetype to);

    bool next(MemoCluster &cluster);

private:
    char16_t unitAt(qsizetype position);
    char32_t codePointAt(qsizetype position, qsizetype &length);

    const MemoText &text_;
    qsizetype position_;
    qsizetype end_;
    QStringView run_;
    qsizetype runStart_ = 0;
};
