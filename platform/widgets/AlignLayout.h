#pragma once

#include <QRect>

class QWidget;

// Edge alignment of child widgets, in the manner of classic form designers: a child
// aligned to an edge keeps its own height (top, bottom) or width (left, right) and
// spans the rest; a client-aligned child fills what is left. Children are placed in
// the order top, bottom, left, right, client, each group in creation order.
// A child's minimum size wins over the room it is given: it then reaches past the
// container's edge and is clipped, and the container itself never asks for more room.
enum class Align { None, Top, Bottom, Left, Right, Client };

// The alignment is kept as the dynamic property "Align" ("alTop", "alBottom", "alLeft",
// "alRight", "alClient"), so that layouts can state it.
Align alignOf(const QWidget *widget);
void setAlign(QWidget *widget, Align align);

// Places every visible, aligned child of the container by the rule above.
void arrangeAlignedChildren(QWidget *container);

// The part of the container that its edge-aligned children leave free, as they stand:
// what the client-aligned children fill. It may be empty or inverted (negative
// width or height) when the edge-aligned children need more than the container has.
QRect clientArea(QWidget *container);
