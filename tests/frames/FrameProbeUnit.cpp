/*
 * Helpers the panel tests use to look at a component tree and to drive it as a user would.
 * Components are found by object name. holder finds the nearest ancestor with a name of its own,
 * skipping unnamed and "qt_" widgets that Qt inserts. describe and placement both report relative
 * to that ancestor, so tests compare against design-level parents. unbind checks a signal binding
 * by disconnecting it. The splitter and tab helpers send synthesized mouse events. snapshot uses
 * the same name filter to list every named widget's geometry, visibility and shown content.
 */
#include "tests/frames/FrameProbeUnit.h"

#include "platform/memo/Memo.h"
#include "platform/widgets/AlignLayout.h"
#include "platform/widgets/Splitter.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <utility>

namespace frameProbe {

namespace {

// An empty name or one starting with "qt_" is treated as not the design's own, so such widgets are
// passed over by holder and snapshot.
bool isOwnName(const QString &name) {
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// The first matching cast wins, in this order; a widget of none of these kinds contributes an
// empty text.
QString shownContent(const QWidget *widget) {
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget)) {
        return edit->text();
    }
    if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
        return combo->currentText();
    }
    if (const auto *view = qobject_cast<const Memo *>(widget)) {
        return view->toPlainText();
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        return QStringLiteral("%1 checked=%2").arg(button->text()).arg(button->isChecked());
    }
    if (const auto *pages = qobject_cast<const QTabWidget *>(widget)) {
        return QStringLiteral("page=%1").arg(pages->currentIndex());
    }
    return {};
}

} // namespace

// Searches recursively and returns the first match, so duplicates go unnoticed here; describe uses
// findChildren to catch them.
QWidget *component(const QWidget *root, const QString &name) {
    return root->findChild<QWidget *>(name);
}

// Starts at the parent, never the widget itself, and returns null when no ancestor has a name of
// its own.
QWidget *holder(const QWidget *widget) {
    QWidget *parent = widget->parentWidget();
    while (parent != nullptr && !isOwnName(parent->objectName())) {
        parent = parent->parentWidget();
    }
    return parent;
}

// Requires exactly one widget of that name, else it reports "missing" or a count such as "2 of
// that name". The class comes from the meta-object, so a subclass shows its own class, as in
// "QLineEdit in Panel5".
QString describe(const QWidget *root, const QString &name) {
    const QList<QWidget *> named = root->findChildren<QWidget *>(name);
    if (named.size() != 1) {
        return named.isEmpty() ? QStringLiteral("missing")
                               : QStringLiteral("%1 of that name").arg(named.size());
    }
    const QWidget *outer = holder(named.first());
    return QStringLiteral("%1 in %2")
        .arg(QString::fromLatin1(named.first()->metaObject()->className()),
             outer != nullptr ? outer->objectName() : QStringLiteral("nothing"));
}

// Only shape and shadow are read: a non-frame widget, or a panel with any shadow but raised, gives
// "other".
QString bevelOf(const QWidget *widget) {
    const auto *frame = qobject_cast<const QFrame *>(widget);
    if (frame != nullptr && frame->frameShape() == QFrame::NoFrame) {
        return QStringLiteral("none");
    }
    if (frame != nullptr && frame->frameShape() == QFrame::Panel &&
        frame->frameShadow() == QFrame::Raised) {
        return QStringLiteral("raised");
    }
    return QStringLiteral("other");
}

QRect placement(const QWidget *widget) {
    const QWidget *outer = holder(widget);
    return {widget->mapTo(outer, QPoint(0, 0)), widget->size()};
}

// The "2" and "1" prefixes are the codes that Qt's SIGNAL and SLOT macros add. disconnect returns
// true only if such a connection existed, and it removes that connection.
bool unbind(QObject *sender, const char *signal, QObject *receiver, const char *handler) {
    const QByteArray signalCode = "2" + QMetaObject::normalizedSignature(signal);
    const QByteArray handlerCode = "1" + QMetaObject::normalizedSignature(handler);
    return QObject::disconnect(sender, signalCode.constData(), receiver, handlerCode.constData());
}

// Splitters aligned left or right move along x, all others along y. It sends one press at the
// centre, one move and a release at the target.
void dragSplitter(QWidget *splitter, int delta) {
    const bool vertical = alignOf(splitter) == Align::Left || alignOf(splitter) == Align::Right;
    const QPoint grip = splitter->rect().center();
    const QPoint target = grip + (vertical ? QPoint(delta, 0) : QPoint(0, delta));
    QTest::mousePress(splitter, Qt::LeftButton, {}, grip);
    QTest::mouseMove(splitter, target);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, target);
}

// Everything happens in one press. Targets are computed in the parent's coordinates from the
// starting centre, so they stay fixed while the splitter moves. Each move maps the target back
// into the splitter's current coordinates.
QString farDragFault(QWidget *splitter, const QWidget *sized, const QWidget *rest) {
    const bool vertical = alignOf(splitter) == Align::Left || alignOf(splitter) == Align::Right;
    const auto extent = [vertical](const QWidget *widget) {
        return vertical ? widget->width() : widget->height();
    };
    const QWidget *parent = splitter->parentWidget();
    const QPoint start = splitter->mapTo(parent, splitter->rect().center());
    const auto dragTo = [&](int offset) {
        const QPoint target = start + (vertical ? QPoint(offset, 0) : QPoint(0, offset));
        QTest::mouseMove(splitter, splitter->mapFrom(parent, target));
        return target;
    };
    // Returns an empty text when both panes keep at least Splitter::minSize and the bar's geometry
    // lies inside the parent; empty entries are removed before joining.
    const auto sidesFault = [&](const char *where) {
        if (extent(sized) < Splitter::minSize || extent(rest) < Splitter::minSize ||
            !parent->rect().contains(splitter->geometry())) {
            return QStringLiteral("%1: pane %2, rest %3, bar %4,%5 in %6x%7")
                .arg(QString::fromLatin1(where))
                .arg(extent(sized))
                .arg(extent(rest))
                .arg(splitter->x())
                .arg(splitter->y())
                .arg(parent->width())
                .arg(parent->height());
        }
        return QString();
    };
    constexpr int far = 5000;
    // Sizes at the start, compared after releasing at the starting point; a drag that cannot
    // return to them is reported as "back".
    const std::pair before(extent(sized), extent(rest));
    QStringList faults;
    QTest::mousePress(splitter, Qt::LeftButton, {}, splitter->rect().center());
    dragTo(far);
    faults << sidesFault("past the far end");
    dragTo(-far);
    faults << sidesFault("past the near end");
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, splitter->mapFrom(parent, dragTo(0)));
    if (std::pair(extent(sized), extent(rest)) != before) {
        faults << QStringLiteral("back: pane %1, rest %2 instead of %3, %4")
                      .arg(extent(sized))
                      .arg(extent(rest))
                      .arg(before.first)
                      .arg(before.second);
    }
    faults.removeAll(QString());
    return faults.join(QStringLiteral("; "));
}

void clickTab(QTabWidget *pages, const QString &pageName) {
    // The page is found by object name and its index taken from the tab widget; the click lands on
    // the centre of that tab's rectangle.
    const int index = pages->indexOf(pages->findChild<QWidget *>(pageName));
    QTabBar *tabs = pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

// Only the excepted widget itself is left out; named widgets below it would still be listed. The
// order is that of findChildren.
QStringList snapshot(const QWidget *root, const QWidget *except) {
    QStringList lines;
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        if (widget == except || !isOwnName(widget->objectName())) {
            continue;
        }
        const QRect r = widget->geometry();
        lines << QStringLiteral("%1 %2 %3,%4 %5x%6 visible=%7 %8")
                     .arg(widget->objectName(), widget->metaObject()->className())
                     .arg(r.x())
                     .arg(r.y())
                     .arg(r.width())
                     .arg(r.height())
                     .arg(widget->isVisible())
                     .arg(shownContent(widget));
    }
    return lines;
}

} // namespace frameProbe
