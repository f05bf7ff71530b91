#include "platform/memo/MemoClusterReader.h"

MemoClusterReader::MemoClusterReader(const MemoText &text, qsizetype from, qsizetype to)
    : text_(text), position_(from), end_(to) {}

bool MemoClusterReader::next(MemoCluster &cluster) {
    if (position_ >= end_)
        return false;
    cluster.position = position_;
    qsizetype length = 0;
    cluster.codePoint = codePointAt(position_, length);
    position_ += length;
    while (position_ < end_) {
        qsizetype markLength = 0;
        if (!QChar::isMark(codePointAt(position_, markLength)))
            break;
        position_ += markLength;
    }
    cluster.length = position_ - cluster.position;
    return true;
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
