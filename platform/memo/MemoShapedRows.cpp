#include "platform/memo/MemoShapedRows.h"

namespace {

// Rows and lines remembered; a few screens' worth.
constexpr std::size_t rememberedRows = 512;
// How far into a line its direction is looked for.
constexpr qsizetype directionReach = 4096;

// Characters that are drawn one by one at the places the memo measures for them:
// the scripts of Europe before Hebrew (with their combining marks), the wide
// characters of East Asia, and common punctuation and symbols. Everything else
// (right-to-left and joining scripts, the scripts of India and South-East Asia,
// emoji and their sequences, direction and joining controls) is shaped.
bool isSimple(char32_t c) {
    const auto within = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
    if (within(0x200B, 0x200F) || within(0x202A, 0x202E) || within(0x2066, 0x2069))
        return false;
    return c < 0x0590 || within(0x2000, 0x2BFF) || within(0x3000, 0x9FFF) ||
           within(0xAC00, 0xD7AF) || within(0xF900, 0xFAFF) || within(0xFF00, 0xFFEF) ||
           within(0x20000, 0x3FFFF);
}

} // namespace

MemoShapedRows::MemoShapedRows(const MemoText &text, const MemoMetrics *metrics)
    : text_(text), metrics_(metrics) {}

void MemoShapedRows::setMetrics(const MemoMetrics *metrics) {
    metrics_ = metrics;
    clear();
}

void MemoShapedRows::setWidth(qreal width) {
    width_ = width;
    clear();
}

void MemoShapedRows::clear() {
    rows_.clear();
    rightToLeftLines_.clear();
}

const QTextLayout *MemoShapedRows::layoutOf(const MemoRow &row) {
    const auto found = rows_.find(row.start);
    if (found != rows_.end() && found->second.first == row.end)
        return found->second.second.get();
    if (rows_.size() >= rememberedRows)
        rows_.clear();
    const bool rightToLeft = isRightToLeft(row.line);
    std::unique_ptr<QTextLayout> layout;
    if (rightToLeft || needsShaping(row.start, row.end))
        layout = shape(row, rightToLeft);
    auto &entry = rows_[row.start];
    entry = {row.end, std::move(layout)};
    return entry.second.get();
}

bool MemoShapedRows::isRightToLeft(qsizetype line) {
    if (const auto found = rightToLeftLines_.find(line); found != rightToLeftLines_.end())
        return found->second;
    if (rightToLeftLines_.size() >= rememberedRows)
        rightToLeftLines_.clear();
    const qsizetype start = text_.lineStart(line);
    const qsizetype end = std::min(text_.length(), start + directionReach);
    bool rightToLeft = false;
    for (qsizetype at = start; at < end && text_.at(at) != u'\n'; ++at) {
        const QChar::Direction direction = text_.at(at).direction();
        if (direction == QChar::DirL || direction == QChar::DirR || direction == QChar::DirAL) {
            rightToLeft = direction != QChar::DirL;
            break;
        }
    }
    rightToLeftLines_.emplace(line, rightToLeft);
    return rightToLeft;
}

bool MemoShapedRows::needsShaping(qsizetype start, qsizetype end) const {
    for (qsizetype at = start; at < end;) {
        const QStringView run = text_.runAt(at).left(end - at);
        for (qsizetype i = 0; i < run.size(); ++i) {
            char32_t c = run[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < run.size()) {
                c = QChar::surrogateToUcs4(run[i].unicode(), run[i + 1].unicode());
                ++i;
            }
            if (!isSimple(c))
                return true;
        }
        at += run.size();
    }
    return false;
}

// One line of text from the left edge, whichever its direction: the way the plain
// text fields of Qt lay out a paragraph.
std::unique_ptr<QTextLayout> MemoShapedRows::shape(const MemoRow &row, bool rightToLeft) const {
    auto layout =
        std::make_unique<QTextLayout>(text_.mid(row.start, row.end - row.start), metrics_->font());
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(metrics_->tabStopDistance());
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(width_);
    layout->endLayout();
    return layout;
}
