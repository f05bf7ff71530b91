/*
 * Resizes the edge-aligned sibling that a bar touches by following the pointer from where it was
 * pressed, then rearranges the parent. The bar's own alignment decides whether it is vertical and
 * which way of dragging grows the sibling.
 */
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

// A bar at the top or left edge grows its sibling when dragged down or right; one at
// the bottom or right edge when dragged up or left.
bool Splitter::growsWithPointer() const {
    const Align align = alignOf(this);
    return align == Align::Top || align == Align::Left;
}

int Splitter::positionOf(const QMouseEvent *event) const {
    // Global coordinates are used because the bar moves as the parent is rearranged, and a local
    // position would shift under the pointer.
    const QPoint global = event->globalPosition().toPoint();
    return isVertical() ? global.x() : global.y();
}

int Splitter::extentOf(const QWidget *widget) const {
    return isVertical() ? widget->width() : widget->height();
}

int Splitter::leastExtentOf(const QWidget *widget) const {
    const QSize least = widget->minimumSize();
    // The lower bound is minSize, or the widget's own minimum along the drag axis when that is
    // larger.
    return qMax(minSize, isVertical() ? least.width() : least.height());
}

QWidget *Splitter::resizedSibling() const {
    QWidget *parent = parentWidget();
    if (parent == nullptr) {
        return nullptr;
    }
    const Align align = alignOf(this);
    // The match is the visible sibling with the same alignment whose facing edge is one pixel next
    // to the bar. For example, a top sibling at y 0 with height 80 has bottom 79, which touches a
    // bar at y 80.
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

void Splitter::resizeSibling(int wanted) {
    QWidget *parent = parentWidget();
    // room is what the client area has now, so growing the sibling by room minus minSize still
    // leaves minSize for the client side.
    const QRect rest = clientArea(parent);
    const int current = extentOf(dragged_);
    const int room = isVertical() ? rest.width() : rest.height();
    // Bounds taken from where the sibling stands, so that a side already below its
    // minimum is never pushed further by the bound itself.
    const int smallest = qMin(current, leastExtentOf(dragged_));
    // With current 100, room 200 and a least extent of 50, the bounds are 50 to 270, so a wanted
    // 300 gives 270. With current 20 the lower bound becomes 20, and with a negative room the
    // upper bound stays at 100.
    const int largest = qMax(current, current + room - minSize);
    const int extent = qBound(smallest, wanted, largest);
    if (isVertical()) {
        dragged_->resize(extent, dragged_->height());
    } else {
        dragged_->resize(dragged_->width(), extent);
    }
    arrangeAlignedChildren(parent);
}

bool Splitter::event(QEvent *event) {
    if (event->type() == QEvent::DynamicPropertyChange) {
        // setAlign stores the alignment as a dynamic property, so the cursor is chosen again on
        // every such change.
        setCursor(isVertical() ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    }
    return QWidget::event(event);
}

void Splitter::mousePressEvent(QMouseEvent *event) {
    // The sibling and its extent are fixed at the press, and each move is measured from this
    // point.
    dragged_ = resizedSibling();
    dragOrigin_ = positionOf(event);
    extentAtPress_ = dragged_ != nullptr ? extentOf(dragged_) : 0;
}

void Splitter::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton) || dragged_ == nullptr) {
        return;
    }
    const int moved = positionOf(event) - dragOrigin_;
    // For a bottom or right bar, moving up or left gives a negative distance, and negating it
    // grows the sibling.
    resizeSibling(extentAtPress_ + (growsWithPointer() ? moved : -moved));
}

void Splitter::mouseReleaseEvent(QMouseEvent *) {
    dragged_ = nullptr;
}

void Splitter::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // A bar aligned left or right lies between horizontally placed sides, so it is drawn as a
    // horizontal splitter handle.
    option.state = isVertical() ? QStyle::State_Horizontal : QStyle::State_None;
    style()->drawControl(QStyle::CE_Splitter, &option, &painter, this);
}
