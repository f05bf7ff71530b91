#include "platform/memo/MemoClusterReader.h"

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
    cluster.continued = mark && cutsAt(cluster.position);
    marksBefore_ = mark ? marksBefore_ + length : 0;
    while (position_ < end_) {
        qsizetype markLength = 0;
        if (!QChar::isMark(codePointAt(position_, markLength)) || cutsAt(position_))
            break;
        position_ += markLength;
        marksBefore_ += markLength;
    }
    cluster.length = position_ - cluster.position;
    return true;
}

bool MemoClusterReader::cutsAt(qsizetype position) {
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
