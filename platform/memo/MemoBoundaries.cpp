#include "platform/memo/MemoBoundaries.h"

#include "platform/memo/MemoClusterReader.h"

namespace {

bool isWordSeparator(QChar c) {
    static const QString separators = QStringLiteral(".,?!@#$:;-<>[]()={}/+%&^*'\"`~|\\");
    return separators.contains(c);
}

} // namespace

bool MemoBoundaries::atBreak(qsizetype position) const {
    return text_.breakLengthAt(position) > 0;
}

bool MemoBoundaries::afterBreak(qsizetype position) const {
    return position > 0 && text_.at(position - 1) == u'\n';
}

bool MemoBoundaries::isSpace(qsizetype position) const {
    return text_.at(position).isSpace();
}

bool MemoBoundaries::isSeparator(qsizetype position) const {
    return isWordSeparator(text_.at(position));
}

qsizetype MemoBoundaries::previousLineEnd(qsizetype lineStart) const {
    const qsizetype lineFeed = lineStart - 1;
    return lineFeed > 0 && text_.at(lineFeed - 1) == u'\r' ? lineFeed - 1 : lineFeed;
}

qsizetype MemoBoundaries::nextCharacter(qsizetype position) const {
    if (position >= text_.length())
        return text_.length();
    if (const qsizetype breakLength = text_.breakLengthAt(position))
        return position + breakLength;
    // A cluster of more than 64 code units is cut; the caret may stop inside it.
    const qsizetype limit = std::min(text_.length(), position + 64);
    qsizetype end = position + 1;
    while (end < limit && !atBreak(end))
        ++end;
    MemoClusterReader reader(text_, position, end);
    MemoCluster cluster;
    reader.next(cluster);
    return position + cluster.length;
}

qsizetype MemoBoundaries::previousCharacter(qsizetype position) const {
    if (position <= 0)
        return 0;
    if (afterBreak(position))
        return previousLineEnd(position);
    position = previousCodePoint(position);
    while (position > 0 && !afterBreak(position)) {
        if (!text_.at(position).isMark())
            break;
        position = previousCodePoint(position);
    }
    return position;
}

qsizetype MemoBoundaries::previousCodePoint(qsizetype position) const {
    if (position <= 0)
        return 0;
    if (afterBreak(position))
        return previousLineEnd(position);
    --position;
    if (position > 0 && text_.at(position).isLowSurrogate() &&
        text_.at(position - 1).isHighSurrogate())
        --position;
    return position;
}

qsizetype MemoBoundaries::nextWord(qsizetype position) const {
    const qsizetype length = text_.length();
    if (position >= length)
        return length;
    if (const qsizetype breakLength = text_.breakLengthAt(position))
        return position + breakLength;
    const auto inLine = [&](qsizetype at) { return at < length && !atBreak(at); };
    if (isSeparator(position)) {
        ++position;
        while (inLine(position) && isSeparator(position))
            ++position;
    } else {
        while (inLine(position) && !isSpace(position) && !isSeparator(position))
            ++position;
    }
    while (inLine(position) && isSpace(position))
        ++position;
    return position;
}

qsizetype MemoBoundaries::previousWord(qsizetype position) const {
    if (position <= 0)
        return 0;
    if (afterBreak(position))
        return previousLineEnd(position);
    const auto inLine = [&](qsizetype at) { return at > 0 && !afterBreak(at); };
    while (inLine(position) && isSpace(position - 1))
        --position;
    if (inLine(position) && isSeparator(position - 1)) {
        --position;
        while (inLine(position) && isSeparator(position - 1))
            --position;
    } else {
        while (inLine(position) && !isSpace(position - 1) && !isSeparator(position - 1))
            --position;
    }
    return position;
}

std::pair<qsizetype, qsizetype> MemoBoundaries::wordAround(qsizetype position) const {
    const qsizetype length = text_.length();
    if (position >= length || atBreak(position)) {
        if (position == 0 || afterBreak(position))
            return {position, position};
        position = previousCharacter(position);
    }
    const auto kindOf = [&](qsizetype at) { return isSpace(at) ? 0 : isSeparator(at) ? 1 : 2; };
    const int kind = kindOf(position);
    qsizetype start = position;
    while (start > 0 && !afterBreak(start) && kindOf(start - 1) == kind)
        --start;
    qsizetype end = position;
    while (end < length && !atBreak(end) && kindOf(end) == kind)
        ++end;
    return {start, end};
}

qsizetype MemoBoundaries::snapped(qsizetype position) const {
    if (position <= 0 || position >= text_.length())
        return std::clamp<qsizetype>(position, 0, text_.length());
    const QChar c = text_.at(position);
    const QChar before = text_.at(position - 1);
    if ((c == u'\n' && before == u'\r') || (c.isLowSurrogate() && before.isHighSurrogate()))
        return position - 1;
    return position;
}
