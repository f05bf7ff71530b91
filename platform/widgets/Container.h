#pragma once

#include <QFrame>

// A widget whose children are placed by their edge alignment (AlignLayout.h).
// It re-arranges them whenever it is resized or a child comes or goes, and it never
// asks its own parent for room: its size follows its parent, not its content.
class Container : public QFrame {
    Q_OBJECT
public:
    explicit Container(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Re-arranges the children now, after a change of a child's size or alignment.
    void arrange();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
