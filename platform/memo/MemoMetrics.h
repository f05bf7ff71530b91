#pragma once

#include <QFont>
#include <QFontMetricsF>

#include <unordered_map>
#include <vector>

// Widths of characters in the memo's font. When every printable ASCII character is
// equally wide (the usual fixed-width font), such text is measured by counting
// columns; everything else is measured once per character and remembered.
class MemoMetrics {
public:
    explicit MemoMetrics(const QFont &font);

    const QFont &font() const { return font_; }
    qreal lineHeight() const { return lineHeight_; }
    qreal ascent() const { return metrics_.ascent(); }
    // The common width of printable ASCII characters, or 0 if they differ.
    qreal columnWidth() const { return columnWidth_; }
    // A typical character width, for estimates.
    qreal averageWidth() const { return averageWidth_; }
    qreal tabStopDistance() const { return tabStopDistance_; }
    qreal nextTabStop(qreal x) const;
    // Width of a character on its own; combining marks take no room of their own.
    qreal advance(char32_t codePoint) const;

private:
    qreal measure(char32_t codePoint) const;

    QFont font_;
    QFontMetricsF metrics_;
    qreal lineHeight_;
    qreal columnWidth_;
    qreal averageWidth_;
    qreal tabStopDistance_;
    mutable std::vector<float> basicPlane_;
    mutable std::unordered_map<char32_t, qreal> otherPlanes_;
};
