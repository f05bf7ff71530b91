#pragma once

#include <QWidget>

// A splitter bar among edge-aligned siblings. Dragging it changes the size of the
// sibling aligned to the same edge that it touches (the one just before it); the
// client-aligned sibling then takes what is left.
class Splitter : public QWidget {
    Q_OBJECT
public:
    explicit Splitter(QWidget *parent = nullptr);

    // Moves the bar by delta pixels (right or down for a positive delta), as a drag would.
    void moveBy(int delta);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool isVertical() const;
    QWidget *resizedSibling() const;

    int dragOrigin_ = 0;
};
