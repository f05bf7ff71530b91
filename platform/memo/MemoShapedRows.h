#pragma once

#include "platform/memo/MemoMetrics.h"
#include "platform/memo/MemoRow.h"
#include "platform/memo/MemoText.h"

#include <QTextLayout>

#include <memory>
#include <unordered_map>

// Rows that cannot be drawn a character at a time: right-to-left text, scripts whose
// letters join or combine, emoji sequences, and every row of a line whose paragraph
// runs right to left. Such a row is laid out by Qt's own text layout, as text fields
// show it (bidirectional order, shaping), and kept for the next paint; rows of simple
// text are left to the memo's quick way of drawing, and that answer is kept too.
class MemoShapedRows {
public:
    MemoShapedRows(const MemoText &text, const MemoMetrics *metrics);

    void setMetrics(const MemoMetrics *metrics);
    void setWidth(qreal width);
    // After any change of text, width or font.
    void clear();

    // The laid-out row, or null for a row of simple text.
    const QTextLayout *layoutOf(const MemoRow &row);
    // Whether the line's paragraph runs right to left: its first letter that has a
    // direction is a right-to-left one.
    bool isRightToLeft(qsizetype line);

private:
    bool needsShaping(qsizetype start, qsizetype end) const;
    std::unique_ptr<QTextLayout> shape(const MemoRow &row, bool rightToLeft) const;

    const MemoText &text_;
    const MemoMetrics *metrics_;
    qreal width_ = 1;
    // By row start: the row's end and its layout (null for simple text).
    std::unordered_map<qsizetype, std::pair<qsizetype, std::unique_ptr<QTextLayout>>> rows_;
    std::unordered_map<qsizetype, bool> rightToLeftLines_;
};
