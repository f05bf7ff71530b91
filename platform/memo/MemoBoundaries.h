#pragma once

#include "platform/memo/MemoText.h"

#include <utility>

// Where the caret may stop and where words begin and end, as text fields users
// know them: the caret steps over whole clusters (MemoClusterReader's, with their
// cuts in long runs of marks) and whole line breaks (CR LF included); a word step skips a run of
// word characters or a run of punctuation, and then the blanks after it, never crossing a line
// break on the way and going no more than a few thousand characters at a time.
class MemoBoundaries {
public:
    explicit MemoBoundaries(const MemoText &text) : text_(text) {}

    qsizetype nextCharacter(qsizetype position) const;
    qsizetype previousCharacter(qsizetype position) const;
    // Backspace takes one code point, so that a combining mark goes on its own.
    qsizetype previousCodePoint(qsizetype position) const;
    qsizetype nextWord(qsizetype position) const;
    qsizetype previousWord(qsizetype position) const;
    // The word (or run of punctuation, or of blanks) around position.
    std::pair<qsizetype, qsizetype> wordAround(qsizetype position) const;
    // Pulls a position out of the middle of a CR LF or a surrogate pair.
    qsizetype snapped(qsizetype position) const;

private:
    bool atBreak(qsizetype position) const;
    char32_t codePointAt(qsizetype position) const;
    bool afterBreak(qsizetype position) const;
    bool isSpace(qsizetype position) const;
    bool isSeparator(qsizetype position) const;
    qsizetype previousLineEnd(qsizetype lineStart) const;

    const MemoText &text_;
};
