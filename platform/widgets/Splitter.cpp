#include "platform/widgets/Splitter.h"

#include "platform/widgets/AlignLayout.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

Splitter::Splitter(QWidget *parent) : QWidget(parent) {}

bool Splitter::isVertical() const {
    const Align align = alignOf(this);
    return align == Align::Left || align == Align::Right;
}

QWidget *Splitter::resizedSibling() const {
    QWidget *parent = parentWidget();
    if (parent == nullptr) {
        return nullptr;
    }
    const Align align = alignOf(this);
    for (QObject *object : parent->children()) {
        auto *sibling = qobject_cast<QWidget *>(object);
        if (sibling == nullptr || sibling == this || alignOf(sibling) != align ||
            !sibling->isVisibleTo(parent)) {
            continue;
        }
        const QRect r = sibling->geometry();
        const bool touches = (align == Align::Top && r.bottom() + 1 == y()) ||
                             (align == Align::Bottom && r.top() == geometry().bottom() + 1) ||
                             (align == Align::Left && r.right() + 1 == x()) ||
                             (align == Align::Right && r.left() == geometry().right() + 1);
        if (touches) {
            return sibling;
        }
    }
    return nullptr;
}

void Splitter::moveBy(int delta) {
    QWidget *sibling = resizedSibling();
    if (sibling == nullptr || delta == 0) {
        return;
    }
    const Align align = alignOf(this);
    const int grow = (align == Align::Bottom || align == Align::Right) ? -delta : delta;
    if (isVertical()) {
        sibling->resize(qMax(0, sibling->width() + grow), sibling->height());
    } else {
        sibling->resize(sibling->width(), qMax(0, sibling->height() + grow));
    }
    arrangeAlignedChildren(parentWidget());
}

bool Splitter::event(QEvent *event) {
    if (event->type() == QEvent::DynamicPropertyChange) {
        setCursor(isVertical() ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    }
    return QWidget::event(event);
}

void Splitter::mousePressEvent(QMouseEvent *event) {
    const QPoint global = event->globalPosition().toPoint();
    dragOrigin_ = isVertical() ? global.x() : global.y();
}

void Splitter::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    const int position = isVertical() ? global.x() : global.y();
    moveBy(position - dragOrigin_);
    dragOrigin_ = position;
}

void Splitter::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    option.state = isVertical() ? QStyle::State_Horizontal : QStyle::State_None;
    style()->drawControl(QStyle::CE_Splitter, &option, &painter, this);
}
