/*
 * Draws a raised one-pixel bevel, then the caption centred in the contents rect. Children paint
 * over it afterwards.
 */
#include "platform/widgets/Panel.h"

#include <QPainter>

Panel::Panel(QWidget *parent) : Container(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void Panel::setCaption(const QString &caption) {
    caption_ = caption;
    update();
}

void Panel::paintEvent(QPaintEvent *event) {
    Container::paintEvent(event);
    if (!caption_.isEmpty()) {
        QPainter painter(this);
        painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
    }
}
