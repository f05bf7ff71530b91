#pragma once

#include <QPointer>
#include <QWidget>

// A splitter bar among edge-aligned siblings. Dragging it changes the size of the
// sibling aligned to the same edge that it touches (the one just before it); the
// client-aligned sibling then takes what is left.
//
// A drag keeps both sides usable: the resized sibling stays at least minSize pixels
// (or its own minimum, when that is larger) and what is left for the client side
// stays at least minSize too, so the bar never leaves its parent. A side that is
// already smaller than that, because the parent has shrunk, is not grown by the drag
// but may still be grown by dragging the other way. The drag follows the mouse from
// where it was pressed, so moving back to that point restores the sizes it began with.
class Splitter : public QWidget {
    Q_OBJECT
public:
    static constexpr int minSize = 30;

    explicit Splitter(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool isVertical() const;
    bool growsWithPointer() const;
    int positionOf(const QMouseEvent *event) const;
    int extentOf(const QWidget *widget) const;
    int leastExtentOf(const QWidget *widget) const;
    QWidget *resizedSibling() const;
    void resizeSibling(int wanted);

    QPointer<QWidget> dragged_;
    int dragOrigin_ = 0;
    int extentAtPress_ = 0;
};
