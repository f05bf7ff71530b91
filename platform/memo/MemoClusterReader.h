#pragma once

#include "platform/memo/MemoText.h"

// A character as the memo shows it: one code point with the combining marks that
// follow it, and the joiners, emoji modifiers and tags that make one emoji of many
// code points. Rows never break inside one and the caret never stops inside one.
struct MemoCluster {
    qsizetype position = 0;
    qsizetype length = 0;
    char32_t codePoint = 0;
    // Whether the cluster is the rest of a run of marks too long for one character:
    // it takes no room and is not drawn, though its text stays for copy and save.
    bool continued = false;
};

// Reads the clusters of a stretch of the memo's text in order, across spans.
class MemoClusterReader {
public:
    // A run of marks longer than this many code units is cut into pieces, as text
    // engines cap the marks they stack on one character: a million marks on one letter
    // then cost what a few dozen do, when drawn and when the caret steps over them.
    static constexpr qsizetype markRunCut = 32;
    // Code points joined by joiners make a cluster of at most this many code units.
    static constexpr qsizetype longestJoin = 128;

    MemoClusterReader(const MemoText &text, qsizetype from, qsizetype to);

    bool next(MemoCluster &cluster);

    // Whether a cluster starts at position, a mark, because of a cut: it is a multiple
    // of markRunCut after that many code units of marks. Decided from the text just
    // before it, so stepping forward and back agree without reading the whole run.
    static bool cutsMarkRun(const MemoText &text, qsizetype position);
    // Whether codePoint, not a mark, belongs to the cluster of the code point before.
    static bool joinsAfter(char32_t previous, char32_t codePoint);

private:
    char16_t unitAt(qsizetype position);
    char32_t codePointAt(qsizetype position, qsizetype &length);
    bool cutsAt(qsizetype position);
    static qsizetype marksBefore(const MemoText &text, qsizetype position);

    const MemoText &text_;
    qsizetype position_;
    qsizetype end_;
    QStringView run_;
    qsizetype runStart_ = 0;
    // Code units of marks right before the current position, counted as they are read
    // (after a look back of one cut's length at the start), so that finding a cut
    // costs nothing.
    qsizetype marksBefore_;
};
