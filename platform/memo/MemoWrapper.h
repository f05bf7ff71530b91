#pragma once

#include "platform/memo/MemoClusterReader.h"
#include "platform/memo/MemoMetrics.h"
#include "platform/memo/MemoText.h"

#include <functional>

// Where rows break and where characters sit within a row. A row breaks after the
// last blank that fits in the width (blanks at the end of a row hang past it); a
// word wider than the row breaks before the character that does not fit. Rows of
// printable ASCII in a fixed-width font are worked out by counting columns and
// looking up blanks in the source's index; others are measured cluster by cluster.
// No row holds more than maxRowLength code units, whatever they are (a megabyte of
// tabs, blanks or marks that take no room), so that laying out, drawing and placing
// the caret in any row costs a bounded amount of work.
class MemoWrapper {
public:
    static constexpr qsizetype maxRowLength = 4096;

    struct Placed {
        MemoCluster cluster;
        qreal x = 0;
        qreal width = 0;
    };

    MemoWrapper(const MemoText &text, const MemoMetrics *metrics);

    void setMetrics(const MemoMetrics *metrics);
    void setWidth(qreal width);
    qreal width() const { return width_; }
    // The columns of a row of printable ASCII, or 0 when such text is measured.
    qsizetype columns() const { return columns_; }
    // Whether [from, to) is printable ASCII laid out by counting columns.
    bool isCounted(qsizetype from, qsizetype to) const;
    const MemoMetrics &metrics() const { return *metrics_; }

    // End of the row that starts at start, in a line whose content ends at
    // contentEnd; -1 when that depends on text past contentEnd that is not indexed
    // yet (final false).
    qsizetype rowEnd(qsizetype start, qsizetype contentEnd, bool final) const;

    // Calls visit for each cluster of [start, end) with its place in the row, until
    // visit returns false.
    void place(qsizetype start, qsizetype end,
               const std::function<bool(const Placed &)> &visit) const;
    qreal xOf(qsizetype start, qsizetype end, qsizetype position) const;
    // The cluster boundary in [start, end] nearest to x.
    qsizetype positionAt(qsizetype start, qsizetype end, qreal x) const;

private:
    bool isPlain(const MemoText::Stretch &stretch, qsizetype length) const;
    qsizetype plainRowEnd(qsizetype start, qsizetype contentEnd, bool final,
                          const MemoText::Stretch &stretch) const;
    qsizetype measuredRowEnd(qsizetype start, qsizetype contentEnd, bool final) const;
    qsizetype afterBlanks(qsizetype position, qsizetype limit) const;
    qreal widthOf(char32_t codePoint, qreal x) const;
    void updateColumns();

    const MemoText &text_;
    const MemoMetrics *metrics_;
    qreal width_ = 1;
    qsizetype columns_ = 0;
};
