/*
 * Paints the style's tool bar background as a horizontal bar in the top area, with no frame.
 * Children are placed as in any Container.
 */
#include "platform/widgets/ToolBar.h"

#include <QPainter>
#include <QStyleOptionToolBar>

ToolBar::ToolBar(QWidget *parent) : Container(parent) {
    setFrameStyle(QFrame::NoFrame);
}

void ToolBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QStyleOptionToolBar option;
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal;
    option.toolBarArea = Qt::TopToolBarArea;
    style()->drawControl(QStyle::CE_ToolBar, &option, &painter, this);
}
