#include "platform/widgets/AlignLayout.h"

#include <QVariant>
#include <QWidget>

#include <array>
#include <utility>

namespace {

constexpr const char *alignProperty = "Align";

constexpr std::array<std::pair<Align, const char *>, 5> alignNames{{
    {Align::Top, "alTop"},
    {Align::Bottom, "alBottom"},
    {Align::Left, "alLeft"},
    {Align::Right, "alRight"},
    {Align::Client, "alClient"},
}};

// Places one child against the given edge of the free rectangle and takes its room
// out of the rectangle. The size the child really gets (after its own minimum) is
// what is taken, so later children move along instead of overlapping.
void placeChild(QWidget *child, Align align, QRect &free) {
    switch (align) {
    case Align::Top:
        child->setGeometry(free.left(), free.top(), free.width(), child->height());
        free.setTop(free.top() + child->height());
        break;
    case Align::Bottom:
        child->setGeometry(free.left(), free.bottom() + 1 - child->height(), free.width(),
                           child->height());
        free.setBottom(free.bottom() - child->height());
        break;
    case Align::Left:
        child->setGeometry(free.left(), free.top(), child->width(), free.height());
        free.setLeft(free.left() + child->width());
        break;
    case Align::Right:
        child->setGeometry(free.right() + 1 - child->width(), free.top(), child->width(),
                           free.height());
        free.setRight(free.right() - child->width());
        break;
    case Align::Client:
        child->setGeometry(free.left(), free.top(), qMax(0, free.width()), qMax(0, free.height()));
        break;
    case Align::None:
        break;
    }
}

} // namespace

Align alignOf(const QWidget *widget) {
    const QByteArray name = widget->property(alignProperty).toByteArray();
    for (const auto &[align, text] : alignNames) {
        if (name == text) {
            return align;
        }
    }
    return Align::None;
}

void setAlign(QWidget *widget, Align align) {
    QByteArray name;
    for (const auto &[value, text] : alignNames) {
        if (value == align) {
            name = text;
        }
    }
    widget->setProperty(alignProperty, name.isEmpty() ? QVariant() : QVariant(name));
    if (widget->parentWidget() != nullptr) {
        arrangeAlignedChildren(widget->parentWidget());
    }
}

void arrangeAlignedChildren(QWidget *container) {
    QRect free = container->contentsRect();
    for (Align pass : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
        for (QObject *object : container->children()) {
            auto *child = qobject_cast<QWidget *>(object);
            if (child != nullptr && !child->isWindow() && child->isVisibleTo(container) &&
                alignOf(child) == pass) {
                placeChild(child, pass, free);
            }
        }
    }
}
