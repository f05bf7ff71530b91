#pragma once

#include <QRect>
#include <QStringList>

class QObject;
class QTabWidget;
class QWidget;

// What the panel tests look at in a component tree, and how they drive it as a user.
namespace frameProbe {

// The component of the given object name below root, or null.
QWidget *component(const QWidget *root, const QString &name);

// The named control that holds the widget: the nearest ancestor with a name of its
// own, skipping the unnamed and "qt_" helpers that Qt puts between (a page control's
// stack, for one).
QWidget *holder(const QWidget *widget);

// The component of the given name below root told as "<class> in <holder's name>",
// or why it cannot be: "missing", or "<n> of that name".
QString describe(const QWidget *root, const QString &name);

// The bevel of a panel or frame: "raised", "none", or "other".
QString bevelOf(const QWidget *widget);

// The widget's geometry in the coordinates of its holder.
QRect placement(const QWidget *widget);

// Whether the layout bound the signal to the handler: takes the binding apart and
// tells whether there was one. The object is unusable for that binding afterwards.
bool unbind(QObject *sender, const char *signal, QObject *receiver, const char *handler);

// Drags the splitter by delta pixels along its axis with the left mouse button.
void dragSplitter(QWidget *splitter, int delta);

// Drags the splitter, in one drag, far past one end of its parent, then far past
// the other, then back to where it began. Returns what went wrong, or an empty text:
// the pane it resizes and the pane that takes the rest must each keep at least the
// splitter's minimum, the bar must stay inside its parent, and the way back must give
// back the sizes that the drag began with.
QString farDragFault(QWidget *splitter, const QWidget *sized, const QWidget *rest);

// Shows the page of the given object name by clicking its tab.
void clickTab(QTabWidget *pages, const QString &pageName);

// One line per named component below root: class, geometry, visibility and what it
// shows (texts, toggle states, current pages), leaving out the given component.
QStringList snapshot(const QWidget *root, const QWidget *except = nullptr);

} // namespace frameProbe
