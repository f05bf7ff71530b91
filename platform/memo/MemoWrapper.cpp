/*
 * Works out where the rows of a line break and where each character sits in a row, for the text it
 * is given and the metrics and width set on it. rowEnd counts columns when the row's columns and
 * the character after them are printable ASCII in one stretch, and measures cluster by cluster
 * otherwise. Both paths give such characters the column width, so they agree. xOf and positionAt
 * also count for counted ranges and otherwise walk place(). Each change of width or metrics
 * recomputes the column count that counting depends on.
 */
#include "platform/memo/MemoWrapper.h"

#include <algorithm>
#include <cmath>

namespace {

bool isBlank(char32_t c) {
    return c == U' ' || c == U'\t';
}

bool isPrintableAscii(char32_t c) {
    return c >= 0x20 && c <= 0x7E;
}

} // namespace

MemoWrapper::MemoWrapper(const MemoText &text, const MemoMetrics *metrics)
    : text_(text), metrics_(metrics) {
    // The metrics must not be null, since updateColumns reads them at once.
    updateColumns();
}

void MemoWrapper::setMetrics(const MemoMetrics *metrics) {
    metrics_ = metrics;
    updateColumns();
}

void MemoWrapper::setWidth(qreal width) {
    width_ = std::max<qreal>(width, 1);
    updateColumns();
}

// The number of fixed-width columns that fit, decided exactly as the measuring path
// decides it, so that both break a row at the same place.
void MemoWrapper::updateColumns() {
    const qreal column = metrics_->columnWidth();
    if (column <= 0) {
        // With no columns nothing is counted, and every row is measured.
        columns_ = 0;
        return;
    }
    // The division gives a first guess. The two loops settle on the largest count whose product
    // with the column width still fits, so a rounding error cannot leave it one off. Width 100
    // with columns 10 wide gives 10, since 10 × 10 ≤ 100.
    columns_ = static_cast<qsizetype>(std::floor(width_ / column));
    while ((columns_ + 1) * column <= width_)
        ++columns_;
    while (columns_ > 0 && columns_ * column > width_)
        --columns_;
}

bool MemoWrapper::isCounted(qsizetype from, qsizetype to) const {
    if (columns_ <= 0)
        return false;
    // An empty range counts whenever columns exist. Otherwise the stretch at from must hold the
    // whole range, and its source must report it plain.
    return from >= to || isPlain(text_.stretchAt(from), to - from);
}

bool MemoWrapper::isPlain(const MemoText::Stretch &stretch, qsizetype length) const {
    return columns_ > 0 && stretch.length >= length &&
           stretch.source->isPlain(stretch.start, stretch.start + length);
}

qsizetype MemoWrapper::rowEnd(qsizetype start, qsizetype contentEnd, bool final) const {
    if (start >= contentEnd)
        return final ? contentEnd : -1;
    const MemoText::Stretch stretch = text_.stretchAt(start);
    // The character after the row's columns is checked too, because whether it is a blank decides
    // the break. A shorter rest of the line needs only itself checked.
    if (isPlain(stretch, std::min(contentEnd - start, columns_ + 1)))
        return plainRowEnd(start, contentEnd, final, stretch);
    return measuredRowEnd(start, contentEnd, final);
}

// A row of printable ASCII that starts in the given stretch, which holds at least
// the row's columns and the character after them.
qsizetype MemoWrapper::plainRowEnd(qsizetype start, qsizetype contentEnd, bool final,
                                   const MemoText::Stretch &stretch) const {
    // The rest fits in the row. In a line that is not final, text still to come may join it, so
    // the end is not known yet.
    if (contentEnd - start <= columns_)
        return final ? contentEnd : -1;
    const qsizetype overflow = start + columns_;
    // The first character past the columns is a blank, so the row hangs its blanks past the width,
    // up to maxRowLength, and ends after them. Blanks that reach contentEnd of an unfinished line
    // may go on, so that end waits.
    if (isBlank(stretch.source->text().at(stretch.start + columns_).unicode())) {
        const qsizetype end = afterBlanks(overflow, std::min(contentEnd, start + maxRowLength));
        return end == contentEnd && !final ? -1 : end;
    }
    const qsizetype blank = stretch.source->lastBlankIn(stretch.start, stretch.start + columns_);
    // The stretch's offset maps source indices to text positions. With 10 columns over "hello
    // world foo", column 10 holds 'd' and the last blank is at 5, so the row ends at start + 6.
    // With no blank, the word breaks at start + 10.
    return blank < 0 ? overflow : start + blank - stretch.start + 1;
}

qsizetype MemoWrapper::afterBlanks(qsizetype position, qsizetype limit) const {
    while (position < limit && isBlank(text_.at(position).unicode()))
        ++position;
    return position;
}

qsizetype MemoWrapper::measuredRowEnd(qsizetype start, qsizetype contentEnd, bool final) const {
    MemoClusterReader reader(text_, start, contentEnd);
    MemoCluster cluster;
    qreal x = 0;
    qsizetype lastBreak = -1;
    while (reader.next(cluster)) {
        // The hard cap: a row never holds more than maxRowLength code units, however little room
        // they take.
        if (cluster.position - start >= maxRowLength)
            return cluster.position;
        const qreal width = widthOf(cluster.codePoint, x);
        // Blanks never break a row: they hang, and the position after the last one is where it
        // breaks. Any other cluster that would cross the width breaks the row, except the first,
        // which stays even when wider. So every row holds at least one cluster.
        if (isBlank(cluster.codePoint)) {
            lastBreak = cluster.position + cluster.length;
        } else if (x + width > width_ && cluster.position > start) {
            return lastBreak >= 0 ? lastBreak : cluster.position;
        }
        x += width;
    }
    return final ? contentEnd : -1;
}

qreal MemoWrapper::widthOf(char32_t codePoint, qreal x) const {
    // A tab reaches the next tab stop from where it starts, so its width depends on x.
    if (codePoint == U'\t')
        return metrics_->nextTabStop(x) - x;
    // This matches the counting path.
    if (isPrintableAscii(codePoint) && metrics_->columnWidth() > 0)
        return metrics_->columnWidth();
    return metrics_->advance(codePoint);
}

void MemoWrapper::place(qsizetype start, qsizetype end,
                        const std::function<bool(const Placed &)> &visit) const {
    MemoClusterReader reader(text_, start, end);
    Placed placed;
    while (reader.next(placed.cluster)) {
        placed.width = widthOf(placed.cluster.codePoint, placed.x);
        if (!visit(placed))
            return;
        placed.x += placed.width;
    }
}

qreal MemoWrapper::xOf(qsizetype start, qsizetype end, qsizetype position) const {
    position = std::clamp(position, start, end);
    // In a counted range a position sits at its column: 3 columns of width 8 put it at 24.
    if (isCounted(start, position))
        return (position - start) * metrics_->columnWidth();
    qreal x = 0;
    place(start, end, [&](const Placed &placed) {
        x = placed.x;
        // x stops at the start of the first cluster at or past position. For position equal to end
        // it ends after the last cluster.
        if (placed.cluster.position >= position)
            return false;
        x += placed.width;
        return true;
    });
    return x;
}

qsizetype MemoWrapper::positionAt(qsizetype start, qsizetype end, qreal x) const {
    if (x <= 0)
        return start;
    // Rounds to the nearest column boundary, but never past end. With columns 8 wide, x 13 gives
    // 1.625, so start + 2.
    if (isCounted(start, end))
        return std::min(end,
                        start + static_cast<qsizetype>(std::lround(x / metrics_->columnWidth())));
    qsizetype position = end;
    place(start, end, [&](const Placed &placed) {
        // A point left of a cluster's middle falls before it. Past every middle, the result stays
        // end.
        if (x < placed.x + placed.width / 2) {
            position = placed.cluster.position;
            return false;
        }
        return true;
    });
    return position;
}
