#include "platform/memo/MemoLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::uint32_t estimateBit = 0x80000000u;
constexpr std::uint32_t rowsMask = 0x7FFFFFFFu;
constexpr qsizetype linesPerBlock = 256;
constexpr qsizetype indexStep = qsizetype{1} << 20;
constexpr qsizetype linesPerSync = qsizetype{1} << 15;
constexpr qsizetype linesBetweenClockReads = 256;
constexpr qint64 rowsBetweenClockReads = 256;
constexpr qint64 noRow = std::numeric_limits<qint64>::max();
constexpr qsizetype noPosition = std::numeric_limits<qsizetype>::max();
// How much wrapping a question for a row may cost before a provisional row answers.
constexpr qsizetype provisionalReach = qsizetype{1} << 18;
// Row ends remembered; a few screens' worth of rows and the rows back to the
// checkpoints before them.
constexpr std::size_t rememberedRowEnds = 4096;

} // namespace

MemoLayout::MemoLayout(MemoText &text, const MemoWrapper &wrapper)
    : text_(text), wrapper_(wrapper) {
    reset();
}

void MemoLayout::reset() {
    lineRows_.clear();
    wraps_.clear();
    rowEnds_.clear();
    refineFrom_ = 0;
    syncLines();
}

void MemoLayout::rewrap(qreal widthRatio) {
    for (std::uint32_t &rows : lineRows_) {
        const auto scaled = std::llround((rows & rowsMask) * widthRatio);
        rows = static_cast<std::uint32_t>(std::clamp<qint64>(scaled, 1, rowsMask)) | estimateBit;
    }
    wraps_.clear();
    rowEnds_.clear();
    refineFrom_ = 0;
    rebuildBlocks(0);
}

void MemoLayout::replaced(qsizetype line, qsizetype position, qsizetype removedBreaks,
                          qsizetype insertedBreaks) {
    const auto first = lineRows_.begin() + line + 1;
    lineRows_.erase(first, first + removedBreaks);
    lineRows_.insert(lineRows_.begin() + line + 1, insertedBreaks, 1u | estimateBit);
    lineRows_[line] |= estimateBit;
    if (auto found = wraps_.find(line); found != wraps_.end())
        truncate(found->second, position - text_.lineStart(line));
    shiftWraps(line, line + removedBreaks, insertedBreaks - removedBreaks);
    refineFrom_ = std::min(refineFrom_, line);
    rowEnds_.clear();
    rebuildBlocks(line);
}

// Keeps the row starts before the row that held offset, less one row: a row's end
// depends on the characters up to the start of the row after next, no further.
void MemoLayout::truncate(LineWrap &wrap, qsizetype offset) {
    const auto kept = std::upper_bound(wrap.checkpoints.begin(), wrap.checkpoints.end(), offset) -
                      wrap.checkpoints.begin() - 1;
    wrap.checkpoints.resize(std::max<qsizetype>(kept, 1));
    wrap.wrappedTo = wrap.checkpoints.back();
    wrap.wrappedRows = (static_cast<qint64>(wrap.checkpoints.size()) - 1) * rowsPerCheckpoint;
    wrap.complete = false;
}

void MemoLayout::shiftWraps(qsizetype afterLine, qsizetype lastRemoved, qsizetype shift) {
    auto moved = wraps_.upper_bound(afterLine);
    std::map<qsizetype, LineWrap> kept(wraps_.begin(), moved);
    for (; moved != wraps_.end(); ++moved) {
        if (moved->first > lastRemoved)
            kept.emplace(moved->first + shift, std::move(moved->second));
    }
    wraps_ = std::move(kept);
}

bool MemoLayout::knowsAllLines() const {
    return text_.isIndexed() && knownLines() == text_.lineCount();
}

bool MemoLayout::isSettled() const {
    return knowsAllLines() && refineFrom_ >= knownLines();
}

void MemoLayout::indexAll() {
    while (!knowsAllLines())
        indexMore();
}

qsizetype MemoLayout::lineEnd(qsizetype line) {
    while (!isFinal(line))
        indexMore();
    return text_.lineEnd(line);
}

void MemoLayout::work(const QDeadlineTimer &deadline) {
    while (!isSettled() && !deadline.hasExpired()) {
        if (refine(deadline) != Progress::paused && !knowsAllLines())
            indexMore();
    }
}

void MemoLayout::indexMore() {
    if (knownLines() == text_.lineCount())
        text_.indexUntil(text_.indexedLength() + indexStep);
    syncLines();
}

// Takes in (a bounded number of) the lines that indexing has found. A line that fits
// in one row is exact at once; the others start as estimates.
void MemoLayout::syncLines() {
    const qsizetype known = knownLines();
    const qsizetype count = std::min(text_.lineCount(), known + linesPerSync);
    if (known > 0) {
        refineFrom_ = std::min(refineFrom_, known - 1);
        if (isEstimate(known - 1))
            reestimate(known - 1);
    }
    lineRows_.resize(count);
    for (qsizetype line = known; line < count; ++line) {
        const qsizetype start = text_.lineStart(line);
        const qsizetype end = text_.lineEnd(line);
        const qsizetype firstRowEnd = wrapper_.rowEnd(start, end, isFinal(line));
        if (firstRowEnd == end)
            lineRows_[line] = 1;
        else
            lineRows_[line] =
                static_cast<std::uint32_t>(1 + estimateRows(end - start)) | estimateBit;
    }
    rebuildBlocks(std::max<qsizetype>(known - 1, 0));
}

qsizetype MemoLayout::rowsOf(qsizetype line) const {
    return lineRows_[line] & rowsMask;
}

bool MemoLayout::isEstimate(qsizetype line) const {
    return (lineRows_[line] & estimateBit) != 0;
}

void MemoLayout::setRows(qsizetype line, qint64 rows, bool estimate) {
    rows = std::clamp<qint64>(rows, 1, rowsMask);
    const qint64 change = rows - rowsOf(line);
    lineRows_[line] = static_cast<std::uint32_t>(rows) | (estimate ? estimateBit : 0u);
    if (change != 0) {
        blockRows_[line / linesPerBlock] += change;
        totalRows_ += change;
        blockStartsValid_ = false;
    }
}

qint64 MemoLayout::estimateRows(qsizetype characters) const {
    return (characters + charactersPerRow() - 1) / charactersPerRow();
}

// Rows of a line that is not wrapped to its end: those wrapped so far and an
// estimate for the rest (as far as it is indexed).
void MemoLayout::reestimate(qsizetype line) {
    const Frontier frontier = frontierOf(line);
    const qsizetype rest = text_.lineEnd(line) - text_.lineStart(line) - frontier.offset;
    setRows(line, frontier.rows + std::max<qint64>(1, estimateRows(rest)), true);
}

qsizetype MemoLayout::charactersPerRow() const {
    return std::max<qsizetype>(
        1, static_cast<qsizetype>(wrapper_.width() / wrapper_.metrics().averageWidth()));
}

// Whether the line's end is known: it is not the last line taken in, or the whole
// text is indexed and taken in.
bool MemoLayout::isFinal(qsizetype line) const {
    return line + 1 < knownLines() || knowsAllLines();
}

MemoLayout::Progress MemoLayout::refine(const QDeadlineTimer &deadline) {
    const qsizetype count = knownLines();
    for (qsizetype steps = 0; refineFrom_ < count; ++steps) {
        if (isEstimate(refineFrom_)) {
            const Progress progress = wrapLine(refineFrom_, deadline, noRow, noPosition);
            if (progress != Progress::done)
                return progress;
        }
        ++refineFrom_;
        if (steps % linesBetweenClockReads == 0 && deadline.hasExpired())
            return Progress::paused;
    }
    return Progress::done;
}

// Wraps a line from where its wrapping stopped, until it ends, the deadline passes,
// the given row or offset is wrapped, or the index runs out.
MemoLayout::Progress MemoLayout::wrapLine(qsizetype line, const QDeadlineTimer &deadline,
                                          qint64 stopRow, qsizetype stopOffset) {
    const qsizetype start = text_.lineStart(line);
    const qsizetype end = text_.lineEnd(line);
    const bool final = isFinal(line);
    auto found = wraps_.find(line);
    if (found == wraps_.end()) {
        const qsizetype firstRowEnd = wrapper_.rowEnd(start, end, final);
        if (firstRowEnd == end) {
            setRows(line, 1, false);
            return Progress::done;
        }
        found = wraps_.emplace(line, LineWrap{}).first;
    }
    LineWrap &wrap = found->second;
    if (wrap.complete)
        return Progress::done;
    for (;;) {
        if (wrap.wrappedRows > stopRow || wrap.wrappedTo > stopOffset ||
            (wrap.wrappedRows % rowsBetweenClockReads == 0 && deadline.hasExpired())) {
            reestimate(line);
            return Progress::paused;
        }
        const qsizetype rowEnd = wrapper_.rowEnd(start + wrap.wrappedTo, end, final);
        if (rowEnd < 0) {
            reestimate(line);
            return Progress::needsIndex;
        }
        ++wrap.wrappedRows;
        if (rowEnd >= end) {
            wrap.complete = true;
            setRows(line, wrap.wrappedRows, false);
            if (wrap.wrappedRows <= rowsPerCheckpoint)
                wraps_.erase(found);
            return Progress::done;
        }
        wrap.wrappedTo = rowEnd - start;
        if (wrap.wrappedRows % rowsPerCheckpoint == 0)
            wrap.checkpoints.push_back(wrap.wrappedTo);
    }
}

// Wraps a line at least up to the given row or offset, indexing as far as needed.
void MemoLayout::wrapUntil(qsizetype line, qint64 stopRow, qsizetype stopOffset) {
    while (wrapLine(line, QDeadlineTimer(QDeadlineTimer::Forever), stopRow, stopOffset) ==
           Progress::needsIndex)
        indexMore();
}

qsizetype MemoLayout::endOfRow(qsizetype line, qsizetype start) {
    if (const auto found = rowEnds_.find(start); found != rowEnds_.end())
        return found->second;
    for (;;) {
        const qsizetype end = wrapper_.rowEnd(start, text_.lineEnd(line), isFinal(line));
        if (end >= 0) {
            if (rowEnds_.size() >= rememberedRowEnds)
                rowEnds_.clear();
            rowEnds_.emplace(start, end);
            return end;
        }
        indexMore();
    }
}

// The row of a line with the given index or holding the given position, whichever
// comes first; the last row if the line ends before.
MemoRow MemoLayout::walkLine(qsizetype line, qint64 targetIndex, qsizetype targetPosition) {
    MemoRow row;
    row.line = line;
    row.start = text_.lineStart(line);
    const bool shortLine = !isEstimate(line) && rowsOf(line) <= rowsPerCheckpoint;
    if (!shortLine) {
        const qsizetype targetOffset =
            targetPosition == noPosition ? noPosition : targetPosition - row.start;
        wrapUntil(line, targetIndex, targetOffset);
        if (auto found = wraps_.find(line); found != wraps_.end()) {
            const auto &checkpoints = found->second.checkpoints;
            const auto byOffset =
                std::upper_bound(checkpoints.begin(), checkpoints.end(), targetOffset) -
                checkpoints.begin() - 1;
            const qint64 byIndex = targetIndex / rowsPerCheckpoint;
            const auto checkpoint = static_cast<qsizetype>(std::max<qint64>(
                0, std::min<qint64>(
                       {byIndex, byOffset, static_cast<qint64>(checkpoints.size()) - 1})));
            row.index = checkpoint * rowsPerCheckpoint;
            row.start += checkpoints[checkpoint];
        }
    }
    for (;;) {
        row.end = endOfRow(line, row.start);
        row.last = row.end >= text_.lineEnd(line);
        if (row.last || row.index >= targetIndex || row.end > targetPosition)
            return row;
        row.start = row.end;
        ++row.index;
    }
}

MemoRow MemoLayout::rowAt(qint64 row) {
    row = std::clamp<qint64>(row, 0, std::max<qint64>(totalRows_ - 1, 0));
    updateBlockStarts();
    const auto block =
        std::upper_bound(blockStarts_.begin(), blockStarts_.end(), row) - blockStarts_.begin() - 1;
    qint64 before = blockStarts_[block];
    qsizetype line = block * linesPerBlock;
    const auto lastLine = static_cast<qsizetype>(lineRows_.size()) - 1;
    while (line < lastLine && before + rowsOf(line) <= row)
        before += rowsOf(line++);
    const qint64 index = row - before;
    const Frontier frontier = frontierOf(line);
    const qint64 beyond = index - frontier.rows;
    if (beyond > provisionalReach / charactersPerRow()) {
        const qsizetype start = text_.lineStart(line);
        const qsizetype end = text_.lineEnd(line);
        qsizetype position = start + frontier.offset + beyond * charactersPerRow();
        position = std::clamp(position, start, std::max(start, end - 1));
        if (position > start && text_.at(position).isLowSurrogate())
            --position;
        return provisionalRow(line, position, index);
    }
    return walkLine(line, index, noPosition);
}

qsizetype MemoLayout::lineHolding(qsizetype position) {
    while (!knowsAllLines() &&
           (position >= text_.indexedLength() || text_.lineOf(position) >= knownLines()))
        indexMore();
    return text_.lineOf(position);
}

MemoRow MemoLayout::rowContaining(qsizetype position) {
    position = std::clamp<qsizetype>(position, 0, text_.length());
    return walkLine(lineHolding(position), noRow, position);
}

MemoRow MemoLayout::rowNear(qsizetype position) {
    position = std::clamp<qsizetype>(position, 0, text_.length());
    const qsizetype line = lineHolding(position);
    const Frontier frontier = frontierOf(line);
    const qsizetype beyond = position - text_.lineStart(line) - frontier.offset;
    if (beyond > provisionalReach)
        return provisionalRow(line, position, frontier.rows + beyond / charactersPerRow());
    return walkLine(line, noRow, position);
}

// Lines of a few exact rows count as wrapped to their end.
MemoLayout::Frontier MemoLayout::frontierOf(qsizetype line) const {
    constexpr Frontier wrapped{noPosition, noRow};
    if (!isEstimate(line) && rowsOf(line) <= rowsPerCheckpoint)
        return wrapped;
    const auto found = wraps_.find(line);
    if (found == wraps_.end())
        return {0, 0};
    return found->second.complete ? wrapped
                                  : Frontier{found->second.wrappedTo, found->second.wrappedRows};
}

MemoRow MemoLayout::provisionalRow(qsizetype line, qsizetype start, qint64 index) {
    MemoRow row;
    row.line = line;
    row.index = index;
    row.start = start;
    row.end = endOfRow(line, start);
    row.last = row.end >= text_.lineEnd(line);
    row.provisional = true;
    return row;
}

qint64 MemoLayout::indexOf(const MemoRow &row) {
    return rowsBeforeLine(row.line) + row.index;
}

bool MemoLayout::next(MemoRow &row) {
    if (!row.last) {
        row.start = row.end;
        ++row.index;
        row.end = endOfRow(row.line, row.start);
        row.last = row.end >= text_.lineEnd(row.line);
        return true;
    }
    while (row.line + 1 >= knownLines() && !knowsAllLines())
        indexMore();
    if (row.line + 1 >= knownLines())
        return false;
    row = walkLine(row.line + 1, 0, noPosition);
    return true;
}

bool MemoLayout::previous(MemoRow &row) {
    if (row.provisional) {
        if (indexOf(row) == 0)
            return false;
        row = rowAt(indexOf(row) - 1);
        return true;
    }
    if (row.index > 0) {
        row = walkLine(row.line, row.index - 1, noPosition);
        return true;
    }
    if (row.line == 0)
        return false;
    row = walkLine(row.line - 1, noRow, text_.lineEnd(row.line - 1));
    return true;
}

qint64 MemoLayout::rowsBeforeLine(qsizetype line) {
    updateBlockStarts();
    const qsizetype block = line / linesPerBlock;
    qint64 rows = blockStarts_[block];
    for (qsizetype before = block * linesPerBlock; before < line; ++before)
        rows += rowsOf(before);
    return rows;
}

void MemoLayout::rebuildBlocks(qsizetype fromLine) {
    const auto lines = static_cast<qsizetype>(lineRows_.size());
    const qsizetype blocks = (lines + linesPerBlock - 1) / linesPerBlock;
    const qsizetype firstBlock = std::min(fromLine / linesPerBlock, blocks);
    blockRows_.resize(blocks);
    for (qsizetype block = firstBlock; block < blocks; ++block) {
        qint64 rows = 0;
        const qsizetype end = std::min(lines, (block + 1) * linesPerBlock);
        for (qsizetype line = block * linesPerBlock; line < end; ++line)
            rows += rowsOf(line);
        blockRows_[block] = rows;
    }
    totalRows_ = 0;
    for (qint64 rows : blockRows_)
        totalRows_ += rows;
    blockStartsValid_ = false;
}

void MemoLayout::updateBlockStarts() {
    if (blockStartsValid_)
        return;
    blockStarts_.resize(blockRows_.size());
    qint64 rows = 0;
    for (std::size_t block = 0; block < blockRows_.size(); ++block) {
        blockStarts_[block] = rows;
        rows += blockRows_[block];
    }
    blockStartsValid_ = true;
}
