/*
 * Lays out a container's children by their "Align" dynamic property. Edge-aligned children are
 * placed in four passes: top, bottom, left, right. Within each pass they go in child order, and
 * each one takes its room out of a free rectangle that starts as the contents rectangle.
 * Client-aligned children then all fill what is left. clientArea runs the same walk without moving
 * anything. setAlign stores the property and rearranges the parent.
 */
#include "platform/widgets/AlignLayout.h"

#include <QVariant>
#include <QWidget>

#include <array>
#include <utility>

namespace {

constexpr const char *alignProperty = "Align";

// Align::None has no name here. Setting it clears the property, and a missing or unknown name
// reads back as None.
constexpr std::array<std::pair<Align, const char *>, 5> alignNames{{
    {Align::Top, "alTop"},
    {Align::Bottom, "alBottom"},
    {Align::Left, "alLeft"},
    {Align::Right, "alRight"},
    {Align::Client, "alClient"},
}};

// Places one edge-aligned child against its edge of the free rectangle.
void placeAtEdge(QWidget *child, Align align, const QRect &free) {
    switch (align) {
    case Align::Top:
        child->setGeometry(free.left(), free.top(), free.width(), child->height());
        break;
    case Align::Bottom:
        // QRect's bottom is inclusive, hence the +1. With free top 0 and height 100 the bottom is
        // 99, so a child 20 high starts at 80.
        child->setGeometry(free.left(), free.bottom() + 1 - child->height(), free.width(),
                           child->height());
        break;
    case Align::Left:
        // The left and right passes come after top and bottom, so these children span only the
        // height left between them.
        child->setGeometry(free.left(), free.top(), child->width(), free.height());
        break;
    case Align::Right:
        child->setGeometry(free.right() + 1 - child->width(), free.top(), child->width(),
                           free.height());
        break;
    case Align::Client:
    case Align::None:
        break;
    }
}

// Takes an edge-aligned child's room out of the free rectangle. The size the child
// really has (after its own minimum) is what is taken, so later children move along
// instead of overlapping.
void takeRoom(const QWidget *child, Align align, QRect &free) {
    switch (align) {
    case Align::Top:
        free.setTop(free.top() + child->height());
        break;
    case Align::Bottom:
        free.setBottom(free.bottom() - child->height());
        break;
    case Align::Left:
        free.setLeft(free.left() + child->width());
        break;
    case Align::Right:
        free.setRight(free.right() - child->width());
        break;
    case Align::Client:
    case Align::None:
        break;
    }
}

bool isArranged(const QWidget *container, const QObject *object, Align align) {
    const auto *child = qobject_cast<const QWidget *>(object);
    // Windows and hidden children are skipped, so they neither take room nor get placed.
    return child != nullptr && !child->isWindow() && child->isVisibleTo(container) &&
           alignOf(child) == align;
}

// Walks the edge-aligned children in placing order, placing each when asked, and
// returns the rectangle that they leave for the client-aligned ones.
QRect walkEdges(QWidget *container, bool place) {
    QRect free = container->contentsRect();
    for (Align pass : {Align::Top, Align::Bottom, Align::Left, Align::Right}) {
        for (QObject *object : container->children()) {
            if (isArranged(container, object, pass)) {
                auto *child = static_cast<QWidget *>(object);
                if (place) {
                    placeAtEdge(child, pass, free);
                }
                takeRoom(child, pass, free);
            }
        }
    }
    return free;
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
        // Changing one child's alignment rearranges all its siblings.
        arrangeAlignedChildren(widget->parentWidget());
    }
}

void arrangeAlignedChildren(QWidget *container) {
    const QRect free = walkEdges(container, true);
    for (QObject *object : container->children()) {
        if (isArranged(container, object, Align::Client)) {
            // The edges may take more than the container has, leaving a negative free size that is
            // clamped to 0. Every client child gets the same rectangle.
            static_cast<QWidget *>(object)->setGeometry(
                free.left(), free.top(), qMax(0, free.width()), qMax(0, free.height()));
        }
    }
}

QRect clientArea(QWidget *container) {
    return walkEdges(container, false);
}
