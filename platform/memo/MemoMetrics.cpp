/*
 * Measures and caches character widths for the memo's font. Code points below 0x10000 sit in a
 * flat float table where -1 marks a slot not yet measured; the rest go in a map. A character the
 * font's own raw font lacks is laid out once through fallback fonts, and its ascent and descent
 * can only raise the shared ascent, descent and line height.
 */
#include "platform/memo/MemoMetrics.h"

#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int tabStopColumns = 8;
constexpr float unmeasured = -1.0f;

// Gives the space's advance only if every character from '!' to '~' matches it exactly; one
// difference gives 0.
qreal commonAsciiWidth(const QFontMetricsF &metrics) {
    const qreal width = metrics.horizontalAdvance(QLatin1Char(' '));
    for (char c = '!'; c <= '~'; ++c) {
        if (metrics.horizontalAdvance(QLatin1Char(c)) != width)
            return 0;
    }
    return width;
}

} // namespace

MemoMetrics::MemoMetrics(const QFont &font)
    : font_(font), metrics_(font), ownFont_(QRawFont::fromFont(font)), ascent_(metrics_.ascent()),
      descent_(metrics_.descent()), lineHeight_(qCeil(metrics_.height())),
      columnWidth_(commonAsciiWidth(metrics_)), averageWidth_(metrics_.averageCharWidth()),
      tabStopDistance_(tabStopColumns * metrics_.horizontalAdvance(QLatin1Char(' '))),
      basicPlane_(0x10000, unmeasured) {
    // Keeps later divisions by these values positive.
    if (averageWidth_ <= 0)
        averageWidth_ = 1;
    if (tabStopDistance_ <= 0)
        tabStopDistance_ = tabStopColumns;
}

qreal MemoMetrics::nextTabStop(qreal x) const {
    // With distance 64, x 63.5 goes to 64 and x 64 goes to 128: a position on a stop moves to the
    // next one.
    return (std::floor(x / tabStopDistance_) + 1) * tabStopDistance_;
}

qreal MemoMetrics::advance(char32_t codePoint) const {
    if (codePoint < 0x10000) {
        float &width = basicPlane_[codePoint];
        if (width == unmeasured)
            width = static_cast<float>(measure(codePoint));
        return width;
    }
    auto found = otherPlanes_.find(codePoint);
    if (found == otherPlanes_.end())
        found = otherPlanes_.emplace(codePoint, measure(codePoint)).first;
    return found->second;
}

qreal MemoMetrics::measure(char32_t codePoint) const {
    if (QChar::isMark(codePoint))
        return 0;
    const QString character = QString::fromUcs4(&codePoint, 1);
    if (!ownFont_.supportsCharacter(codePoint))
        makeRoomFor(character);
    return metrics_.horizontalAdvance(character);
}

// A line of the character alone reaches as high and as low as the font it is drawn in.
void MemoMetrics::makeRoomFor(const QString &character) const {
    QTextLayout layout(character, font_);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    ascent_ = std::max(ascent_, line.ascent());
    descent_ = std::max(descent_, line.descent());
    // Rounded up to whole pixels, and never lowered.
    lineHeight_ = std::max(lineHeight_, static_cast<qreal>(qCeil(ascent_ + descent_)));
}
