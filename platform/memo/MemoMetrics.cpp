#include "platform/memo/MemoMetrics.h"

#include <QtMath>

#include <cmath>

namespace {

constexpr int tabStopColumns = 8;
constexpr float unmeasured = -1.0f;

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
    : font_(font), metrics_(font), lineHeight_(qCeil(metrics_.height())),
      columnWidth_(commonAsciiWidth(metrics_)), averageWidth_(metrics_.averageCharWidth()),
      tabStopDistance_(tabStopColumns * metrics_.horizontalAdvance(QLatin1Char(' '))),
      basicPlane_(0x10000, unmeasured) {
    if (averageWidth_ <= 0)
        averageWidth_ = 1;
    if (tabStopDistance_ <= 0)
        tabStopDistance_ = tabStopColumns;
}

qreal MemoMetrics::nextTabStop(qreal x) const {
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
    return metrics_.horizontalAdvance(QString::fromUcs4(&codePoint, 1));
}
