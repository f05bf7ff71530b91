#pragma once

#include "platform/widgets/Container.h"

// Base of the request panels: a borderless container built from its own layout,
// with an integer Tag that its owner uses to keep its position. It tells when it is
// clicked on its own area and when its size changes, so layouts can bind handlers.
class Frame : public Container {
    Q_OBJECT
    Q_PROPERTY(int Tag READ tag WRITE setTag)
public:
    explicit Frame(QWidget *parent = nullptr);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // A busy panel waits on something that must not be destroyed under it.
    virtual bool isBusy() const { return false; }
    // Asks a busy panel to end its wait at once; busyEnded() follows when it is free.
    virtual void stopWaiting() {}

signals:
    // The panel has stopped being busy. It is raised from the panel's own handler,
    // still on the stack: act on the panel through a queued connection.
    void busyEnded();
    // A left button pressed and released over the frame itself, not over a child.
    void clicked();
    // Raised on every change of the frame's size.
    void resized();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isOwnArea(const QPointF &position) const;

    int tag_ = 0;
};
