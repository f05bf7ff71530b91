/*
 * Keeps the text as a list of spans into sources, with parallel vectors of each span's text
 * position and of the line feeds in the spans before it. Edits go through replace: spans are split
 * at the boundaries, entries erased or inserted, then recount merges neighbours, drops empties and
 * rebuilds both vectors. Lookups find a span by binary search over those vectors and turn to the
 * source's own line-feed index. While the text is one unedited span covering its source, line
 * queries ask that source directly, and its scan may lag behind the text's length.
 */
#include "platform/memo/MemoText.h"

#include <algorithm>

MemoText::MemoText() {
    // Creates added_ and the empty span tables, so no member is left unset.
    setText(QString());
}

void MemoText::setText(const QString &text) {
    // Each new text gets a fresh buffer for typed text; spans elsewhere that still point into the
    // old one keep it alive.
    added_ = MemoSource::appendable();
    spans_.clear();
    if (!text.isEmpty())
        spans_.push_back(MemoSpan{MemoSource::shared(text), 0, text.size()});
    recount();
}

QString MemoText::toString() const {
    if (isWholeSource())
        return spans_.front().source->text();
    QString text;
    text.reserve(length_);
    for (const MemoSpan &span : spans_)
        text.append(span.view());
    return text;
}

QChar MemoText::at(qsizetype position) const {
    // Position must be below length().
    const auto index = spanIndexAt(position);
    const MemoSpan &span = spans_[index];
    return span.source->text().at(span.start + position - spanStarts_[index]);
}

QString MemoText::mid(qsizetype position, qsizetype length) const {
    QString text;
    // A length running past the end is clamped; the loop then crosses span boundaries one run at a
    // time.
    length = std::min(length, length_ - position);
    if (length <= 0)
        return text;
    text.reserve(length);
    while (length > 0) {
        const QStringView run = runAt(position).left(length);
        text.append(run);
        position += run.size();
        length -= run.size();
    }
    return text;
}

QStringView MemoText::runAt(qsizetype position) const {
    if (position >= length_)
        return {};
    const auto index = spanIndexAt(position);
    const MemoSpan &span = spans_[index];
    const qsizetype offset = position - spanStarts_[index];
    return span.source->view(span.start + offset, span.length - offset);
}

MemoText::Stretch MemoText::stretchAt(qsizetype position) const {
    const auto index = spanIndexAt(position);
    const MemoSpan &span = spans_[index];
    const qsizetype offset = position - spanStarts_[index];
    return {span.source.get(), span.start + offset, span.length - offset};
}

qsizetype MemoText::spanIndexAt(qsizetype position) const {
    // The last span starting at or before position: with starts [0, 10, 25], positions 10 and 24
    // both give 1.
    return std::upper_bound(spanStarts_.begin(), spanStarts_.end(), position) -
           spanStarts_.begin() - 1;
}

MemoText::Spans MemoText::store(QStringView text) {
    if (text.isEmpty())
        return {};
    // added_ only grows, so the returned span stays valid.
    const qsizetype start = added_->length();
    added_->append(text);
    return {MemoSpan{added_, start, text.size()}};
}

MemoText::Spans MemoText::replace(qsizetype position, qsizetype length, const Spans &spans) {
    // Scans the whole body first: an edit ends the whole-source shortcut, and recount needs line
    // feed counts of fully scanned spans.
    indexAll();
    Spans removed = cut(position, length);
    // This recount restores the span starts and length_ that splitAt in insertSpans relies on.
    recount();
    insertSpans(position, spans);
    recount();
    return removed;
}

qsizetype MemoText::lengthOf(const Spans &spans) {
    qsizetype length = 0;
    for (const MemoSpan &span : spans)
        length += span.length;
    return length;
}

qsizetype MemoText::lineFeedsIn(const Spans &spans) {
    qsizetype lineFeeds = 0;
    for (const MemoSpan &span : spans)
        lineFeeds += span.source->lineFeedsIn(span.start, span.end());
    return lineFeeds;
}

MemoText::Spans MemoText::cut(qsizetype position, qsizetype length) {
    if (length <= 0)
        return {};
    // Splitting at the end first keeps that index; splitting at the start may add one span before
    // it, so end is shifted by the growth. One span of 100 with cut(10, 20): the split at 30 gives
    // 1, the split at 10 adds a span, end becomes 2, and the removed span covers 10..30.
    const auto last = splitAt(position + length);
    const auto spansBefore = spans_.size();
    const auto first = splitAt(position);
    const auto end = last + static_cast<qsizetype>(spans_.size() - spansBefore);
    Spans removed(spans_.begin() + first, spans_.begin() + end);
    spans_.erase(spans_.begin() + first, spans_.begin() + end);
    spanStarts_.erase(spanStarts_.begin() + first, spanStarts_.begin() + end);
    return removed;
}

void MemoText::insertSpans(qsizetype position, const Spans &spans) {
    const auto at = splitAt(position);
    spans_.insert(spans_.begin() + at, spans.begin(), spans.end());
    // The new spans get position as a placeholder start until recount.
    spanStarts_.insert(spanStarts_.begin() + at, spans.size(), position);
}

// Splits the span holding position so that a span starts there; returns its index.
// Keeps the span starts valid.
qsizetype MemoText::splitAt(qsizetype position) {
    // At or past the end no split is needed; the index is the end of the list.
    if (position >= length_)
        return static_cast<qsizetype>(spans_.size());
    const auto index = spanIndexAt(position);
    if (spanStarts_[index] == position)
        return index;
    MemoSpan &span = spans_[index];
    const qsizetype offset = position - spanStarts_[index];
    // Both halves share the source; only the span bounds change.
    MemoSpan tail{span.source, span.start + offset, span.length - offset};
    span.length = offset;
    spans_.insert(spans_.begin() + index + 1, std::move(tail));
    spanStarts_.insert(spanStarts_.begin() + index + 1, position);
    return index + 1;
}

// Merges spans that continue each other, drops empty ones and recomputes the
// span starts and line feed counts.
void MemoText::recount() {
    Spans merged;
    merged.reserve(spans_.size());
    for (MemoSpan &span : spans_) {
        if (span.length == 0)
            continue;
        // Spans that continue each other in one source merge, e.g. characters typed one by one
        // into added_ become one span.
        if (!merged.empty() && merged.back().source == span.source &&
            merged.back().end() == span.start)
            merged.back().length += span.length;
        else
            merged.push_back(std::move(span));
    }
    spans_ = std::move(merged);
    spanStarts_.resize(spans_.size());
    lineFeedsBefore_.resize(spans_.size());
    qsizetype position = 0;
    qsizetype lineFeeds = 0;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        spanStarts_[i] = position;
        lineFeedsBefore_[i] = lineFeeds;
        position += spans_[i].length;
        // The last span's feeds are left out: no later span needs them, and in a partly indexed
        // text it may not be scanned yet; lineCount adds them up to the scanned point.
        if (i + 1 < spans_.size())
            lineFeeds += spans_[i].source->lineFeedsIn(spans_[i].start, spans_[i].end());
    }
    length_ = position;
}

bool MemoText::isIndexed() const {
    return indexedLength() == length_;
}

// Only an unedited text can be partly indexed: then it is one span from the start
// of its source.
qsizetype MemoText::indexedLength() const {
    // Several spans arise only from replace, which indexes everything first; an empty text also
    // lands here.
    if (spans_.size() != 1)
        return length_;
    return std::min(spans_.front().source->scanned(), length_);
}

void MemoText::indexUntil(qsizetype position) {
    if (spans_.size() == 1)
        spans_.front().source->scanUntil(position);
}

// A text that is its whole source, unedited, finds its lines straight in the
// source's index; that keeps the lazy indexing of a huge body cheap.
bool MemoText::isWholeSource() const {
    return spans_.size() == 1 && spans_.front().start == 0 &&
           spans_.front().length == spans_.front().source->length();
}

const MemoSource *MemoText::wholeSource() const {
    return isWholeSource() ? spans_.front().source.get() : nullptr;
}

qsizetype MemoText::lineCount() const {
    if (spans_.empty())
        return 1;
    if (isWholeSource())
        return spans_.front().source->lineFeedCount() + 1;
    const MemoSpan &last = spans_.back();
    const qsizetype lastEnd = std::min(last.end(), last.source->scanned());
    return lineFeedsBefore_.back() + last.source->lineFeedsIn(last.start, lastEnd) + 1;
}

qsizetype MemoText::lineStart(qsizetype line) const {
    if (line <= 0)
        return 0;
    const qsizetype feed = line - 1;
    if (isWholeSource())
        return spans_.front().source->lineFeedAt(feed) + 1;
    // The last span whose feeds-before is at most feed holds that feed: with [0, 2, 2, 5] and feed
    // 2, index 2 is chosen, as span 1 has none. The feed's rank in its source gives its source
    // position, turned back into a text position.
    const auto index = std::upper_bound(lineFeedsBefore_.begin(), lineFeedsBefore_.end(), feed) -
                       lineFeedsBefore_.begin() - 1;
    const MemoSpan &span = spans_[index];
    const qsizetype sourceFeed =
        span.source->lineFeedsBefore(span.start) + feed - lineFeedsBefore_[index];
    return spanStarts_[index] + span.source->lineFeedAt(sourceFeed) - span.start + 1;
}

qsizetype MemoText::lineEnd(qsizetype line) const {
    if (line + 1 >= lineCount())
        return indexedLength();
    const qsizetype lineFeed = lineStart(line + 1) - 1;
    // A carriage return just before the line feed is dropped from the content when it lies inside
    // this line, e.g. "ab\r\n" at 0 ends at 2; lineFeed > 0 keeps at() from reading before the
    // start.
    if (lineFeed > 0 && at(lineFeed - 1) == u'\r' && lineFeed > lineStart(line))
        return lineFeed - 1;
    return lineFeed;
}

qsizetype MemoText::lineOf(qsizetype position) const {
    if (position >= length_)
        return lineCount() - 1;
    const auto index = spanIndexAt(position);
    const MemoSpan &span = spans_[index];
    // The source must be scanned up to the position for the count to be exact.
    return lineFeedsBefore_[index] +
           span.source->lineFeedsIn(span.start, span.start + position - spanStarts_[index]);
}

qsizetype MemoText::breakLengthAt(qsizetype position) const {
    if (position >= length_)
        return 0;
    const QChar c = at(position);
    if (c == u'\n')
        return 1;
    // A lone carriage return is no line break.
    if (c == u'\r' && position + 1 < length_ && at(position + 1) == u'\n')
        return 2;
    return 0;
}
