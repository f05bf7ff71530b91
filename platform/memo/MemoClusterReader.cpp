/*
 * Splits the memo's text into clusters, reading code units through a cached view from MemoText.
 * next() takes one code point and absorbs what follows: marks up to a cut, and code points that
 * joinsAfter accepts, up to longestJoin units. Cuts fall at multiples of markRunCut in the text,
 * so the static tests MemoBoundaries uses when stepping back find the same cluster starts.
 */
#include "platform/memo/MemoClusterReader.h"

namespace {

constexpr char32_t zeroWidthJoiner = 0x200D;

} // namespace

MemoClusterReader::MemoClusterReader(const MemoText &text, qsizetype from, qsizetype to)
    : text_(text), position_(from), end_(to), marksBefore_(marksBefore(text, from)) {}

bool MemoClusterReader::next(MemoCluster &cluster) {
    if (position_ >= end_)
        return false;
    cluster.position = position_;
    qsizetype length = 0;
    cluster.codePoint = codePointAt(position_, length);
    position_ += length;
    const bool mark = QChar::isMark(cluster.codePoint);
    // A letter at 0 with 100 one-unit marks gets no cut at 32, since only 31 mark units precede
    // it, but cuts at 64 and 96. That gives clusters of 64, 32 and 5 units, the last two
    // continued.
    cluster.continued = mark && cutsAt(cluster.position);
    marksBefore_ = mark ? marksBefore_ + length : 0;
    for (char32_t previous = cluster.codePoint; position_ < end_;) {
        qsizetype joinedLength = 0;
        const char32_t joined = codePointAt(position_, joinedLength);
        if (QChar::isMark(joined)
                ? cutsAt(position_)
                : !joinsAfter(previous, joined) || position_ - cluster.position >= longestJoin)
            break;
        position_ += joinedLength;
        marksBefore_ = QChar::isMark(joined) ? marksBefore_ + joinedLength : 0;
        previous = joined;
    }
    cluster.length = position_ - cluster.position;
    return true;
}

bool MemoClusterReader::joinsAfter(char32_t previous, char32_t codePoint) {
    const bool modifier = codePoint >= 0x1F3FB && codePoint <= 0x1F3FF;
    const bool tag = codePoint >= 0xE0020 && codePoint <= 0xE007F;
    const bool joiner = codePoint == 0x200C || codePoint == zeroWidthJoiner;
    const bool lineBreak = codePoint == u'\n' || codePoint == u'\r';
    // U+1F3FB to U+1F3FF are the emoji skin tone modifiers, U+E0020 to U+E007F the tag characters,
    // and U+200C and U+200D the zero-width non-joiner and joiner.
    return modifier || tag || joiner || (previous == zeroWidthJoiner && !lineBreak);
}

bool MemoClusterReader::cutsAt(qsizetype position) {
    // The low surrogate test keeps a cut out of the middle of a surrogate pair.
    return position % markRunCut == 0 && marksBefore_ >= markRunCut &&
           !QChar::isLowSurrogate(unitAt(position));
}

bool MemoClusterReader::cutsMarkRun(const MemoText &text, qsizetype position) {
    return position % markRunCut == 0 && position < text.length() &&
           !text.at(position).isLowSurrogate() && marksBefore(text, position) >= markRunCut;
}

// The code units of marks right before position, counted up to the cut length.
qsizetype MemoClusterReader::marksBefore(const MemoText &text, qsizetype position) {
    qsizetype at = position;
    // The look back stops near markRunCut units, so its cost stays fixed however long the run.
    while (at > 0 && position - at < markRunCut) {
        const char16_t unit = text.at(at - 1).unicode();
        char32_t codePoint = unit;
        qsizetype length = 1;
        if (QChar::isLowSurrogate(unit) && at >= 2 && text.at(at - 2).isHighSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(at - 2).unicode(), unit);
            length = 2;
        }
        if (!QChar::isMark(codePoint))
            break;
        at -= length;
    }
    return position - at;
}

char16_t MemoClusterReader::unitAt(qsizetype position) {
    if (position < runStart_ || position >= runStart_ + run_.size()) {
        run_ = text_.runAt(position);
        runStart_ = position;
    }
    return run_[position - runStart_].unicode();
}

char32_t MemoClusterReader::codePointAt(qsizetype position, qsizetype &length) {
    const char16_t unit = unitAt(position);
    length = 1;
    if (QChar::isHighSurrogate(unit) && position + 1 < end_) {
        const char16_t low = unitAt(position + 1);
        if (QChar::isLowSurrogate(low)) {
            length = 2;
            return QChar::surrogateToUcs4(unit, low);
        }
    }
    return unit;
}
