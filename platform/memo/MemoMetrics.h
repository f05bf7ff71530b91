#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>

#include <unordered_map>
#include <vector>

// Widths of characters in the memo's font. When every printable ASCII character is
// equally wide (the usual fixed-width font), such text is measured by counting
// columns; everything else is measured once per character and remembered.
// Rows are all as tall as the tallest font that a measured character is drawn in: the
// memo's own, or one that stands in for a character the memo's font lacks. So the rows
// keep one height (a row's place is its number times that height, however large the
// text) and no letter or selection is cut short.
class MemoMetrics {
public:
    explicit MemoMetrics(const QFont &font);

    const QFont &font() const { return font_; }
    qreal lineHeight() const { return lineHeight_; }
    qreal ascent() const { return ascent_; }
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
    void makeRoomFor(const QString &character) const;

    QFont font_;
    QFontMetricsF metrics_;
    // The memo's font alone, without the fonts that stand in for it.
    QRawFont ownFont_;
    mutable qreal ascent_;
    mutable qreal descent_;
    mutable qreal lineHeight_;
    qreal columnWidth_;
    qreal averageWidth_;
    qreal tabStopDistance_;
    mutable std::vector<float> basicPlane_;
    mutable std::unordered_map<char32_t, qreal> otherPlanes_;
};
