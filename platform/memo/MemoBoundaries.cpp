/*
 * Finds where caret and word steps stop in the memo's text. Forward steps read one cluster with
 * MemoClusterReader. Backward steps walk back a code point at a time and ask the reader's static
 * tests whether each one joins the one before, so both directions stop at the same places. Each
 * step handles line breaks first and crosses them whole, and word results pass through snapped().
 */
#include "platform/memo/MemoBoundaries.h"

#include "platform/memo/MemoClusterReader.h"

namespace {

// A word step goes at most this far, so that a "word" of a million characters (marks,
// say) is crossed in steps rather than read whole on each key.
constexpr qsizetype longestWordStep = 4096;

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
    // Lands before the CR of a CR LF, so a break is one step back: for "a\r\nb", line start 3
    // gives 1.
    return lineFeed > 0 && text_.at(lineFeed - 1) == u'\r' ? lineFeed - 1 : lineFeed;
}

qsizetype MemoBoundaries::nextCharacter(qsizetype position) const {
    if (position >= text_.length())
        return text_.length();
    if (const qsizetype breakLength = text_.breakLengthAt(position))
        return position + breakLength;
    MemoClusterReader reader(text_, position, text_.length());
    MemoCluster cluster;
    reader.next(cluster);
    return position + cluster.length;
}

qsizetype MemoBoundaries::previousCharacter(qsizetype position) const {
    if (position <= 0)
        return 0;
    if (afterBreak(position))
        return previousLineEnd(position);
    const qsizetype end = position;
    position = previousCodePoint(position);
    // Steps back while the code point at position belongs to the cluster before it. A mark does
    // unless a cut starts there; another code point does when joinsAfter accepts it. For "e" and
    // U+0301, stepping back from 2 reaches the mark at 1, which joins, then stops at 0. The walk
    // stays within the line and within longestJoin units.
    while (position > 0 && !afterBreak(position) &&
           end - position < MemoClusterReader::longestJoin) {
        const char32_t codePoint = codePointAt(position);
        const bool joined = QChar::isMark(codePoint)
                                ? !MemoClusterReader::cutsMarkRun(text_, position)
                                : MemoClusterReader::joinsAfter(
                                      codePointAt(previousCodePoint(position)), codePoint);
        if (!joined)
            break;
        position = previousCodePoint(position);
    }
    return position;
}

char32_t MemoBoundaries::codePointAt(qsizetype position) const {
    const QChar unit = text_.at(position);
    if (unit.isHighSurrogate() && position + 1 < text_.length() &&
        text_.at(position + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text_.at(position + 1));
    return unit.unicode();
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
    // Each run stops at a break or after longestWordStep units, so a step may end inside a very
    // long word.
    const qsizetype limit = std::min(length, position + longestWordStep);
    const auto inLine = [&](qsizetype at) { return at < limit && !atBreak(at); };
    // From punctuation a step skips the punctuation run, otherwise the word characters, then the
    // blanks after either: in "foo, bar", 0 goes to 3 and 3 goes to 5.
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
    return snapped(position);
}

qsizetype MemoBoundaries::previousWord(qsizetype position) const {
    if (position <= 0)
        return 0;
    if (afterBreak(position))
        return previousLineEnd(position);
    const qsizetype limit = std::max<qsizetype>(0, position - longestWordStep);
    const auto inLine = [&](qsizetype at) { return at > limit && !afterBreak(at); };
    // Mirrors nextWord, skipping blanks first: in "foo, bar", 5 goes to 3 and 3 goes to 0.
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
    return snapped(position);
}

std::pair<qsizetype, qsizetype> MemoBoundaries::wordAround(qsizetype position) const {
    const qsizetype length = text_.length();
    // Past a line's last character the run before it is taken: in "foo, bar", 8 gives {5, 8} and 1
    // gives {0, 3}. At the start of an empty line or an empty text the range is empty.
    if (position >= length || atBreak(position)) {
        if (position == 0 || afterBreak(position))
            return {position, position};
        position = previousCharacter(position);
    }
    const auto kindOf = [&](qsizetype at) { return isSpace(at) ? 0 : isSeparator(at) ? 1 : 2; };
    const int kind = kindOf(position);
    const qsizetype first = std::max<qsizetype>(0, position - longestWordStep);
    qsizetype start = position;
    while (start > first && !afterBreak(start) && kindOf(start - 1) == kind)
        --start;
    const qsizetype last = std::min(length, position + longestWordStep);
    qsizetype end = position;
    while (end < last && !atBreak(end) && kindOf(end) == kind)
        ++end;
    return {snapped(start), snapped(end)};
}

qsizetype MemoBoundaries::snapped(qsizetype position) const {
    // Clamping here also keeps the look at position - 1 in range.
    if (position <= 0 || position >= text_.length())
        return std::clamp<qsizetype>(position, 0, text_.length());
    const QChar c = text_.at(position);
    const QChar before = text_.at(position - 1);
    // Between CR and LF, or inside a surrogate pair, the start of the pair is taken.
    if ((c == u'\n' && before == u'\r') || (c.isLowSurrogate() && before.isHighSurrogate()))
        return position - 1;
    return position;
}
