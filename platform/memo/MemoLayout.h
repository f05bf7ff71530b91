#pragma once

#include "platform/memo/MemoRow.h"
#include "platform/memo/MemoText.h"
#include "platform/memo/MemoWrapper.h"
#include "platform/memo/MemoZeroedAllocator.h"

#include <QDeadlineTimer>

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

// The rows of the memo's text at its width: the number of rows of every line (a byte
// a line; the few lines of more than 126 rows are kept aside), and for lines of many
// rows the start of every 32nd row, so that any row is found by wrapping at most 32
// rows. Lines that are taken in from the index are checked a run of 64 characters at
// a time where they are short printable ASCII, so that a body of a hundred million
// short lines is taken in within a blink. Counts are exact or, right after a new text, a resize or
// an edit, estimates; work() indexes and wraps a little at a time until all are
// exact, and any row asked for is wrapped on the spot. Nothing is recomputed for a
// repaint.
class MemoLayout {
public:
    static constexpr qsizetype rowsPerCheckpoint = 32;

    MemoLayout(MemoText &text, const MemoWrapper &wrapper);

    // After a new text: everything is unknown.
    void reset();
    // After a change of width or font: counts become estimates, scaled by widthRatio
    // (old width over new width).
    void rewrap(qreal widthRatio);
    // After text at position in line was replaced, removing and inserting the given
    // numbers of line breaks.
    void replaced(qsizetype line, qsizetype position, qsizetype removedBreaks,
                  qsizetype insertedBreaks);

    bool isSettled() const;
    // Indexes the whole text and takes in all its lines (before an edit).
    void indexAll();
    // End of a line's content, indexing as far as needed to know it.
    qsizetype lineEnd(qsizetype line);
    // Indexes and wraps until the deadline or until settled.
    void work(const QDeadlineTimer &deadline);

    qint64 rowCount() const { return totalRows_; }
    // The row with the given number; provisional if it lies far past what its line's
    // wrapping has reached.
    MemoRow rowAt(qint64 row);
    // The row holding position, always exact: may wrap a long line up to there.
    MemoRow rowContaining(qsizetype position);
    // The row holding position if that is cheap to find, else a provisional row
    // starting at position.
    MemoRow rowNear(qsizetype position);
    qint64 indexOf(const MemoRow &row);
    // Move to the neighbouring row; false at either end of the text.
    bool next(MemoRow &row);
    bool previous(MemoRow &row);

private:
    enum class Progress { done, paused, needsIndex };
    class RowScale;
    // How far a line's wrapping has come: the offset of its first unwrapped row and
    // the number of rows before it.
    struct Frontier {
        qsizetype offset;
        qint64 rows;
    };
    struct LineWrap {
        // Offsets from the line start of rows 0, 32, 64, ... as far as wrapped.
        std::vector<qsizetype> checkpoints{0};
        qsizetype wrappedTo = 0;
        qint64 wrappedRows = 0;
        bool complete = false;
    };

    qint64 rowsOf(qsizetype line) const;
    bool isEstimate(qsizetype line) const;
    bool isUnsure(qsizetype line) const;
    void setRows(qsizetype line, qint64 rows, bool estimate);
    qint64 estimateRows(qsizetype characters) const;
    void reestimate(qsizetype line);
    bool isFinal(qsizetype line) const;
    bool knowsAllLines() const;
    qsizetype knownLines() const { return static_cast<qsizetype>(lineRows_.size()); }

    void indexMore();
    void syncLines();
    void takeInLine(qsizetype line, qsizetype start, qsizetype end);
    void takeInLinesOf(const MemoSource &source, qsizetype line, qsizetype start,
                       qsizetype lastLine);
    Progress refine(const QDeadlineTimer &deadline);
    qsizetype nextToRefine(qsizetype limit) const;
    Progress wrapLine(qsizetype line, const QDeadlineTimer &deadline, qint64 stopRow,
                      qsizetype stopOffset);
    void wrapUntil(qsizetype line, qint64 stopRow, qsizetype stopOffset);
    MemoRow walkLine(qsizetype line, qint64 targetIndex, qsizetype targetPosition);
    qsizetype lineHolding(qsizetype position);
    Frontier frontierOf(qsizetype line) const;
    MemoRow provisionalRow(qsizetype line, qsizetype start, qint64 index);
    qsizetype charactersPerRow() const;
    qsizetype endOfRow(qsizetype line, qsizetype start);
    static void truncate(LineWrap &wrap, qsizetype offset);
    void scaleRows(qreal ratio);
    qint64 scaleLines(qsizetype first, qsizetype end, const RowScale &scale,
                      std::map<qsizetype, qint64> &big);
    std::uint64_t wordOfLines(qsizetype line) const;

    qint64 rowsBeforeLine(qsizetype line);
    // Recounts the blocks of lines from fromLine on, or only the block holding it.
    void rebuildBlocks(qsizetype fromLine, bool onlyItsBlock = false);
    qint64 rowsOfLines(qsizetype from, qsizetype to) const;
    void countNewLines(qsizetype firstNew);
    void updateBlockStarts();

    MemoText &text_;
    const MemoWrapper &wrapper_;
    // A byte per line (see MemoLayout.cpp), in memory that is zero when fresh, so
    // that taking in lines of one row each writes nothing.
    std::vector<std::uint8_t, MemoZeroedAllocator<std::uint8_t>> lineRows_;
    std::map<qsizetype, qint64> bigRowCounts_;
    std::vector<qint64> blockRows_;
    std::vector<qint64> blockStarts_;
    bool blockStartsValid_ = false;
    qint64 totalRows_ = 0;
    std::map<qsizetype, LineWrap> wraps_;
    qsizetype refineFrom_ = 0;
    // Lines of one row in [unsureFrom_, unsureTo_) were counted at another width or
    // font and are estimates until refine() reaches them; their bytes are left as
    // they were, so a resize writes nothing for them.
    qsizetype unsureFrom_ = 0;
    qsizetype unsureTo_ = 0;
    // Ends of the rows looked at lately, by their starts: painting, scrolling and
    // stepping back a row ask for the same rows again and again, and a row of text
    // that is measured (not counted in columns) costs up to its whole length.
    std::unordered_map<qsizetype, qsizetype> rowEnds_;
};
