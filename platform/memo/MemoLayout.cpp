#include "platform/memo/MemoLayout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A line's byte: its rows less one, or bigCount for lines of bigRows rows or more
// (kept aside), and estimateBit while the count is an estimate. A zero byte, as fresh
// memory has it, is a line of one exact row.
constexpr std::uint8_t estimateBit = 0x80;
constexpr std::uint8_t countMask = 0x7F;
constexpr std::uint8_t bigCount = countMask;
constexpr qint64 bigRows = bigCount + 1;
constexpr qint64 mostRows = std::numeric_limits<qint64>::max() / 2;
constexpr qsizetype linesPerBlock = 256;
constexpr qsizetype linesPerWord = sizeof(std::uint64_t);
constexpr qsizetype indexStep = qsizetype{1} << 20;
constexpr qsizetype linesBetweenClockReads = 256;
constexpr qint64 rowsBetweenClockReads = 256;
constexpr qint64 noRow = std::numeric_limits<qint64>::max();
constexpr qsizetype noPosition = std::numeric_limits<qsizetype>::max();
// How much wrapping a question for a row may cost before a provisional row answers.
constexpr qsizetype provisionalReach = qsizetype{1} << 18;
// Row ends remembered; a few screens' worth of rows and the rows back to the
// checkpoints before them.
constexpr std::size_t rememberedRowEnds = 4096;

std::uint8_t countByte(qint64 rows, bool estimate) {
    const auto count = static_cast<std::uint8_t>(std::min<qint64>(rows - 1, bigCount));
    return estimate ? count | estimateBit : count;
}

} // namespace

// Row counts scaled by a ratio of widths; a table holds the usual small counts.
class MemoLayout::RowScale {
public:
    explicit RowScale(qreal ratio) : ratio_(ratio) {
        for (qint64 rows = 1; rows <= bigCount; ++rows) {
            table_[rows - 1] = compute(rows);
        }
    }
    qint64 operator()(qint64 rows) const {
        return rows <= bigCount ? table_[rows - 1] : compute(rows);
    }

private:
    qint64 compute(qint64 rows) const {
        return std::clamp<qint64>(std::llround(static_cast<double>(rows) * ratio_), 1, mostRows);
    }

    qreal ratio_;
    std::array<qint64, bigCount> table_{};
};

namespace {

// Moves the entries of lines after afterLine by shift lines, dropping those of the
// lines up to lastRemoved.
template <typename Value>
void shiftLines(std::map<qsizetype, Value> &byLine, qsizetype afterLine, qsizetype lastRemoved,
                qsizetype shift) {
    auto moved = byLine.upper_bound(afterLine);
    std::map<qsizetype, Value> kept(byLine.begin(), moved);
    for (; moved != byLine.end(); ++moved) {
        if (moved->first > lastRemoved)
            kept.emplace(moved->first + shift, std::move(moved->second));
    }
    byLine = std::move(kept);
}

} // namespace

MemoLayout::MemoLayout(MemoText &text, const MemoWrapper &wrapper)
    : text_(text), wrapper_(wrapper) {
    reset();
}

void MemoLayout::reset() {
    lineRows_ = decltype(lineRows_)();
    bigRowCounts_.clear();
    blockRows_.clear();
    totalRows_ = 0;
    wraps_.clear();
    rowEnds_.clear();
    refineFrom_ = 0;
    unsureFrom_ = 0;
    unsureTo_ = 0;
    syncLines();
}

void MemoLayout::rewrap(qreal widthRatio) {
    // A row that fits stays whole in a wider row, so one-row lines known at the old
    // width stay exact; at a narrower width or in another font all may wrap anew.
    if (widthRatio >= 1) {
        unsureFrom_ = 0;
        unsureTo_ = knownLines();
    }
    scaleRows(widthRatio);
    wraps_.clear();
    rowEnds_.clear();
    refineFrom_ = 0;
}

// Counts of more than one row become estimates, scaled by the ratio; a line of one
// row keeps its byte and is an estimate only while it lies among the unsure lines.
// A block whose lines are all of one row is left unread, so that a resize costs the
// blocks, not the lines, of a hundred million short lines, and writes nothing there.
void MemoLayout::scaleRows(qreal ratio) {
    const RowScale scale(ratio);
    std::map<qsizetype, qint64> big;
    totalRows_ = 0;
    for (std::size_t block = 0; block < blockRows_.size(); ++block) {
        const auto first = static_cast<qsizetype>(block) * linesPerBlock;
        const qsizetype end = std::min(knownLines(), first + linesPerBlock);
        if (blockRows_[block] != end - first) {
            blockRows_[block] = scaleLines(first, end, scale, big);
        }
        totalRows_ += blockRows_[block];
    }
    bigRowCounts_ = std::move(big);
    blockStartsValid_ = false;
}

// Lines of one row are skipped eight at a time, so that a block with a single line of
// more rows costs a glance at the rest.
qint64 MemoLayout::scaleLines(qsizetype first, qsizetype end, const RowScale &scale,
                              std::map<qsizetype, qint64> &big) {
    qint64 rows = end - first;
    for (qsizetype line = first; line < end;) {
        if (end - line >= linesPerWord && wordOfLines(line) == 0) {
            line += linesPerWord;
            continue;
        }
        if (const std::uint8_t count = lineRows_[line] & countMask; count != 0) {
            const qint64 scaled = scale(count == bigCount ? bigRowCounts_.at(line) : count + 1);
            if (const std::uint8_t byte = countByte(scaled, true); lineRows_[line] != byte) {
                lineRows_[line] = byte;
            }
            if (scaled >= bigRows) {
                big.emplace(line, scaled);
            }
            rows += scaled - 1;
        }
        ++line;
    }
    return rows;
}

std::uint64_t MemoLayout::wordOfLines(qsizetype line) const {
    std::uint64_t word = 0;
    std::memcpy(&word, lineRows_.data() + line, sizeof word);
    return word;
}

void MemoLayout::replaced(qsizetype line, qsizetype position, qsizetype removedBreaks,
                          qsizetype insertedBreaks) {
    const auto first = lineRows_.begin() + line + 1;
    lineRows_.erase(first, first + removedBreaks);
    lineRows_.insert(lineRows_.begin() + line + 1, insertedBreaks, countByte(1, true));
    lineRows_[line] |= estimateBit;
    if (auto found = wraps_.find(line); found != wraps_.end())
        truncate(found->second, position - text_.lineStart(line));
    const qsizetype shift = insertedBreaks - removedBreaks;
    shiftLines(wraps_, line, line + removedBreaks, shift);
    shiftLines(bigRowCounts_, line, line + removedBreaks, shift);
    refineFrom_ = std::min(refineFrom_, line);
    const auto shifted = [&](qsizetype bound) {
        return bound > line ? std::max(line + 1, bound + shift) : bound;
    };
    unsureFrom_ = shifted(unsureFrom_);
    unsureTo_ = shifted(unsureTo_);
    rowEnds_.clear();
    rebuildBlocks(line, shift == 0);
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

// Takes in the lines that indexing has found. A line of printable ASCII that fits in
// a row is exact at once; the others start as estimates (text that is measured is
// left to refine(), which measures it a slice at a time).
void MemoLayout::syncLines() {
    const qsizetype known = knownLines();
    const qsizetype count = text_.lineCount();
    if (known > 0) {
        refineFrom_ = std::min(refineFrom_, known - 1);
        if (isEstimate(known - 1))
            reestimate(known - 1);
    }
    if (count == known)
        return;
    lineRows_.resize(count);
    countNewLines(known);
    const MemoSource *source = text_.wholeSource();
    if (source && wrapper_.columns() >= MemoSource::runLength) {
        takeInLinesOf(*source, known, text_.lineStart(known), count - 1);
    } else {
        for (qsizetype line = known; line + 1 < count; ++line)
            takeInLine(line, text_.lineStart(line), text_.lineEnd(line));
    }
    takeInLine(count - 1, text_.lineStart(count - 1), text_.lineEnd(count - 1));
}

// A line just taken in counts one exact row; one that may need more becomes an
// estimate (a short one of measured text most likely takes one row).
void MemoLayout::takeInLine(qsizetype line, qsizetype start, qsizetype end) {
    const bool counted = wrapper_.isCounted(start, end);
    if (counted && wrapper_.rowEnd(start, end, isFinal(line)) == end)
        return;
    if (end - start <= wrapper_.columns())
        lineRows_[line] |= estimateBit;
    else
        setRows(line, std::max<qint64>(1, estimateRows(end - start)), true);
}

// The lines from line (starting at start) up to lastLine, which all end at a line
// feed, found in the source's index of line feeds. Where a run of 64 characters is
// printable ASCII, the lines that start and end in it fit in a row of 64 or more
// columns, so only the line that comes into the run needs a look; in other runs
// each line is taken in on its own.
void MemoLayout::takeInLinesOf(const MemoSource &source, qsizetype line, qsizetype start,
                               qsizetype lastLine) {
    const qsizetype columns = wrapper_.columns();
    // A line that may be longer than a row is looked at; a short one in a run of other
    // characters than printable ASCII becomes an estimate of one row, for refine().
    const auto takeIn = [&](qsizetype lineFeed, bool plain) {
        if (lineFeed - start > columns) {
            const bool crLf = source.text().at(lineFeed - 1) == u'\r';
            takeInLine(line, start, crLf ? lineFeed - 1 : lineFeed);
        } else if (!plain) {
            lineRows_[line] |= estimateBit;
        }
        ++line;
        start = lineFeed + 1;
    };
    const qsizetype firstRun = start / MemoSource::runLength;
    bool plainSoFar = true;
    for (qsizetype run = firstRun;
         line < lastLine && run * MemoSource::runLength < source.scanned(); ++run) {
        const bool plainRun = source.isPlainRun(run);
        std::uint64_t feeds = source.lineFeedsOfRun(run);
        if (run == firstRun)
            feeds &= ~std::uint64_t{0} << (start % MemoSource::runLength);
        plainSoFar = plainSoFar && plainRun;
        if (feeds == 0)
            continue;
        const qsizetype runStart = run * MemoSource::runLength;
        takeIn(runStart + std::countr_zero(feeds), plainSoFar);
        feeds &= feeds - 1;
        plainSoFar = plainRun;
        if (plainRun && feeds != 0) {
            line += MemoSource::countOf(feeds);
            start = runStart + MemoSource::runLength - std::countl_zero(feeds);
        }
        for (; !plainRun && feeds != 0; feeds &= feeds - 1)
            takeIn(runStart + std::countr_zero(feeds), false);
    }
}

qint64 MemoLayout::rowsOf(qsizetype line) const {
    const std::uint8_t count = lineRows_[line] & countMask;
    return count == bigCount ? bigRowCounts_.at(line) : count + 1;
}

bool MemoLayout::isEstimate(qsizetype line) const {
    const std::uint8_t byte = lineRows_[line];
    return (byte & estimateBit) != 0 || (byte == 0 && isUnsure(line));
}

bool MemoLayout::isUnsure(qsizetype line) const {
    return line >= unsureFrom_ && line < unsureTo_;
}

void MemoLayout::setRows(qsizetype line, qint64 rows, bool estimate) {
    rows = std::clamp<qint64>(rows, 1, mostRows);
    const qint64 change = rows - rowsOf(line);
    const bool wasBig = (lineRows_[line] & countMask) == bigCount;
    // Untouched memory stays so: a line of one row found again writes nothing.
    if (const std::uint8_t byte = countByte(rows, estimate); lineRows_[line] != byte) {
        lineRows_[line] = byte;
    }
    if (rows >= bigRows)
        bigRowCounts_[line] = rows;
    else if (wasBig)
        bigRowCounts_.erase(line);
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
        refineFrom_ = nextToRefine(std::min(count, refineFrom_ + (1 << 16)));
        if (refineFrom_ >= count)
            break;
        if (isEstimate(refineFrom_)) {
            const Progress progress = wrapLine(refineFrom_, deadline, noRow, noPosition);
            if (progress != Progress::done)
                return progress;
        }
        ++refineFrom_;
        unsureFrom_ = std::max(unsureFrom_, std::min(refineFrom_, unsureTo_));
        if (steps % linesBetweenClockReads == 0 && deadline.hasExpired())
            return Progress::paused;
    }
    return Progress::done;
}

// The first line from refineFrom_ on, before limit, that may be an estimate: one
// marked so, or any line among the unsure ones.
qsizetype MemoLayout::nextToRefine(qsizetype limit) const {
    if (isUnsure(refineFrom_)) {
        return refineFrom_;
    }
    if (refineFrom_ < unsureFrom_) {
        limit = std::min(limit, unsureFrom_);
    }
    const auto marked = std::find_if(lineRows_.begin() + refineFrom_, lineRows_.begin() + limit,
                                     [](std::uint8_t rows) { return rows & estimateBit; });
    return marked - lineRows_.begin();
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

// Indexes up to position in one go and takes in the lines found at once, so that the
// line tables grow once, to their size, rather than step by step.
qsizetype MemoLayout::lineHolding(qsizetype position) {
    if (!knowsAllLines() &&
        (position >= text_.indexedLength() || text_.lineOf(position) >= knownLines())) {
        text_.indexUntil(position + 1);
        syncLines();
    }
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

// The total is kept up to date by taking out the old counts of the blocks recounted,
// so taking in lines costs what they hold, not what the text holds.
void MemoLayout::rebuildBlocks(qsizetype fromLine, bool onlyItsBlock) {
    const qsizetype lines = knownLines();
    const qsizetype blocks = (lines + linesPerBlock - 1) / linesPerBlock;
    const qsizetype firstBlock = std::min(fromLine / linesPerBlock, blocks);
    const qsizetype endBlock = onlyItsBlock ? std::min(firstBlock + 1, blocks) : blocks;
    const auto oldBlocks = static_cast<qsizetype>(blockRows_.size());
    for (qsizetype block = firstBlock; block < (onlyItsBlock ? endBlock : oldBlocks); ++block)
        totalRows_ -= blockRows_[block];
    blockRows_.resize(blocks);
    for (qsizetype block = firstBlock; block < endBlock; ++block) {
        blockRows_[block] =
            rowsOfLines(block * linesPerBlock, std::min(lines, (block + 1) * linesPerBlock));
        totalRows_ += blockRows_[block];
    }
    blockStartsValid_ = false;
}

// Lines from firstNew on were just taken in at one row each: the blocks count them
// without reading them.
void MemoLayout::countNewLines(qsizetype firstNew) {
    const qsizetype lines = knownLines();
    const qsizetype blocks = (lines + linesPerBlock - 1) / linesPerBlock;
    blockRows_.resize(blocks, 0);
    for (qsizetype block = firstNew / linesPerBlock; block < blocks; ++block) {
        const qsizetype added = std::min(lines, (block + 1) * linesPerBlock) -
                                std::max(firstNew, block * linesPerBlock);
        blockRows_[block] += added;
        totalRows_ += added;
    }
    blockStartsValid_ = false;
}

// Written so that the compiler can add up many counts at a time.
qint64 MemoLayout::rowsOfLines(qsizetype from, qsizetype to) const {
    const std::uint8_t *counts = lineRows_.data();
    std::uint32_t small = 0;
    for (qsizetype line = from; line < to; ++line)
        small += counts[line] & countMask;
    qint64 rows = small + (to - from);
    for (auto big = bigRowCounts_.lower_bound(from); big != bigRowCounts_.end() && big->first < to;
         ++big)
        rows += big->second - bigRows;
    return rows;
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
