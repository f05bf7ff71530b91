#pragma once

#include "platform/memo/MemoSpan.h"

#include <QString>

#include <memory>
#include <vector>

// The memo's text as a table of spans over immutable sources: the delivered body
// (shared with every other view that got the same string, and never copied) and an
// append-only buffer of what the user typed or pasted. An edit only splits spans,
// so typing into a 100 MB text costs no more than typing into a short one.
//
// Lines end at line feeds; a carriage return right before a line feed belongs to the
// line break and is not part of the line's content. A delivered body is indexed
// lazily (indexSome); the line queries cover the indexed part, and the first edit
// completes the index.
class MemoText {
public:
    using Spans = std::vector<MemoSpan>;

    MemoText();

    void setText(const QString &text);
    // The whole text: the delivered string itself as long as nothing was edited.
    QString toString() const;
    qsizetype length() const { return length_; }
    QChar at(qsizetype position) const;
    QString mid(qsizetype position, qsizetype length) const;

    // Characters from position to the end of the span holding it.
    QStringView runAt(qsizetype position) const;
    // The source and source position behind a text position, and how many characters
    // the span holds from there.
    struct Stretch {
        const MemoSource *source;
        qsizetype start;
        qsizetype length;
    };
    Stretch stretchAt(qsizetype position) const;

    // Keeps new text in the buffer of typed text; returns the spans to insert.
    Spans store(QStringView text);
    // Replaces length characters at position; returns the spans that were removed.
    Spans replace(qsizetype position, qsizetype length, const Spans &spans);
    static qsizetype lengthOf(const Spans &spans);
    static qsizetype lineFeedsIn(const Spans &spans);

    // The source this text is, whole and unedited, or null: its index then answers for
    // the text's lines directly.
    const MemoSource *wholeSource() const;

    // Indexing of a delivered body.
    bool isIndexed() const;
    qsizetype indexedLength() const;
    void indexUntil(qsizetype position);
    void indexAll() { indexUntil(length_); }

    // Lines over the indexed part; the last one may continue past it.
    qsizetype lineCount() const;
    qsizetype lineStart(qsizetype line) const;
    // End of the line's content (before its break), or the indexed length for a last
    // line that is not indexed to its end.
    qsizetype lineEnd(qsizetype line) const;
    qsizetype lineOf(qsizetype position) const;
    // The line break (CR LF or LF) at position, or 0.
    qsizetype breakLengthAt(qsizetype position) const;

private:
    bool isWholeSource() const;
    qsizetype spanIndexAt(qsizetype position) const;
    Spans cut(qsizetype position, qsizetype length);
    void insertSpans(qsizetype position, const Spans &spans);
    qsizetype splitAt(qsizetype position);
    void recount();

    std::shared_ptr<MemoSource> added_;
    Spans spans_;
    // Per span: its text position and the line feeds in the spans before it.
    std::vector<qsizetype> spanStarts_;
    std::vector<qsizetype> lineFeedsBefore_;
    qsizetype length_ = 0;
};
