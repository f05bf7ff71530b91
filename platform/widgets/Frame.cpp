#include "platform/widgets/Frame.h"

#include <QMouseEvent>

Frame::Frame(QWidget *parent) : Container(parent) {
    setFrameStyle(QFrame::NoFrame);
}

bool Frame::isOwnArea(const QPointF &position) const {
    const QPoint point = position.toPoint();
    return rect().contains(point) && childAt(point) == nullptr;
}

// Taking the press keeps the release coming here, where the click is told. Presses
// that children pass on unhandled are not the frame's own.
void Frame::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && isOwnArea(event->position())) {
        event->accept();
        return;
    }
    Container::mousePressEvent(event);
}

void Frame::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && isOwnArea(event->position())) {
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
