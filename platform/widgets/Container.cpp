/*
 * Places a Container's children through the alignment layout. A resize arranges them at once. An
 * added or removed child only posts a LayoutRequest, and that request arranges them later. The
 * size hints report the current size and a zero minimum, so a parent layout never resizes the
 * container to suit its content.
 */
#include "platform/widgets/Container.h"

#include "platform/widgets/AlignLayout.h"

#include <QCoreApplication>
#include <QEvent>

Container::Container(QWidget *parent) : QFrame(parent) {}

QSize Container::sizeHint() const {
    return size();
}

QSize Container::minimumSizeHint() const {
    return {0, 0};
}

void Container::arrange() {
    arrangeAlignedChildren(this);
}

bool Container::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        // ChildAdded arrives while the child is still being attached, before its alignment or size
        // can be set, so arranging is left to a posted request that is handled afterwards.
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        break;
    case QEvent::LayoutRequest:
        arrange();
        break;
    default:
        break;
    }
    return QFrame::event(event);
}

void Container::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    arrange();
}
