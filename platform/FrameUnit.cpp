/*
 * Turns a left press followed by a release inside the panel into its clicked signal, hands other
 * buttons to the container, and emits resized after each resize, with the frame border turned off.
 */
#include "platform/FrameUnit.h"

#include <QMouseEvent>

Frame::Frame(QWidget *parent) : Container(parent) {
    setFrameStyle(QFrame::NoFrame);
}

// Taking the press keeps the release coming here, where the click is told.
void Frame::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    Container::mousePressEvent(event);
}

void Frame::mouseReleaseEvent(QMouseEvent *event) {
    // A left release outside the rectangle, such as after dragging off, gives no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit clicked();
        return;
    }
    Container::mouseReleaseEvent(event);
}

void Frame::resizeEvent(QResizeEvent *event) {
    Container::resizeEvent(event);
    emit resized();
}
