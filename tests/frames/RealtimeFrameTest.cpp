/*
 * Tests the realtime panel with four pages of tabs, each divided by splitters: its tree of named
 * parts, bevels, page order and captions, and that it declares no signals or slots of its own. It
 * also checks each splitter's layout, drag and far drag, and the address bar's placement, text and
 * font, and that clicking and typing into a control leaves the snapshot unchanged. Tests that need
 * real geometry go through shownFrame and wait with QTRY until layout settles. span and across
 * turn a rectangle into a start–end pair along or across a splitter's axis, so the pane, bar and
 * remainder can be compared end to end. Each test builds its own panel, so no state passes between
 * tests.
 */
#include "frames/RealtimeFrameUnit.h"
#include "tests/frames/FrameProbeUnit.h"
#include "tests/support/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>
#include <utility>

using namespace frameProbe;

namespace {

// A panel at its design size, shown as a top-level window, on the given page.
std::unique_ptr<TrealtimeFrame> shownFrame(const QString &page) {
    // Each call makes a fresh panel, and the caller owns it through the unique_ptr.
    auto frame = std::make_unique<TrealtimeFrame>();
    // The expected pane sizes and address-bar placements in the tests below assume this window
    // size.
    frame->resize(994, 706);
    frame->show();
    // The result is null when the window is never exposed, and every caller verifies it before
    // use.
    if (!QTest::qWaitForWindowExposed(frame.get())) {
        return nullptr;
    }
    // The page is named by its sheet, such as "TabSheet11", not by its tab caption.
    clickTab(qobject_cast<QTabWidget *>(component(frame.get(), "PageControl8")), page);
    return frame;
}

// The start and the end (exclusive) of a rectangle along the axis that a splitter
// divides: vertical for a bar between a top and a bottom pane, horizontal otherwise.
std::pair<int, int> span(const QRect &r, Qt::Orientation axis) {
    // QRect's bottom and right are inclusive, so one is added to get an exclusive end: top 10 with
    // height 5 gives (10, 15).
    return axis == Qt::Vertical ? std::pair(r.top(), r.bottom() + 1)
                                : std::pair(r.left(), r.right() + 1);
}

// Swaps the axis so that a pane can be checked to fill its parent fully in the direction the
// splitter does not divide.
std::pair<int, int> across(const QRect &r, Qt::Orientation axis) {
    return span(r, axis == Qt::Vertical ? Qt::Horizontal : Qt::Vertical);
}

} // namespace

// The splitterDragResizesItsPane and splitterKeepsBothSides tests take their rows from
// splitterPatterns_data, so a new splitter row there is tested by all three.
class RealtimeFrameTest : public QuorinTest {
    Q_OBJECT
private slots:
    void componentTree_data();
    void componentTree();
    void bevels_data();
    void bevels();
    void pages();
    void noHandlers();
    void splitterPatterns_data();
    void splitterPatterns();
    void splitterDragResizesItsPane_data();
    void splitterDragResizesItsPane();
    void splitterKeepsBothSides_data();
    void splitterKeepsBothSides();
    void addressBar();
    void controlsActOnlyOnThemselves_data();
    void controlsActOnlyOnThemselves();
};

void RealtimeFrameTest::componentTree_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Each expected text is describe's form "class in parent", and the root parent is the panel's
    // object name.
    const QList<std::pair<const char *, const char *>> rows{
        {"PageControl8", "PageControl in realtimeFrame"},
        {"TabSheet11", "TabSheet in PageControl8"},
        {"Panel1", "Panel in TabSheet11"},
        {"Panel3", "Panel in Panel1"},
        {"Panel15", "Panel in Panel3"},
        {"Panel16", "Panel in Panel15"},
        {"Button1", "QPushButton in Panel16"},
        {"Edit1", "QLineEdit in Panel15"},
        {"Splitter2", "Splitter in Panel1"},
        {"Panel4", "Panel in Panel1"},
        {"Splitter1", "Splitter in TabSheet11"},
        {"Panel2", "Panel in TabSheet11"},
        {"TabSheet13", "TabSheet in PageControl8"},
        {"Panel5", "Panel in TabSheet13"},
        {"Splitter3", "Splitter in TabSheet13"},
        {"Panel6", "Panel in TabSheet13"},
        {"TabSheet14", "TabSheet in PageControl8"},
        {"Panel7", "Panel in TabSheet14"},
        {"Panel9", "Panel in Panel7"},
        {"Splitter5", "Splitter in Panel7"},
        {"Panel10", "Panel in Panel7"},
        {"Splitter4", "Splitter in TabSheet14"},
        {"Panel8", "Panel in TabSheet14"},
        {"TabSheet15", "TabSheet in PageControl8"},
        {"Panel11", "Panel in TabSheet15"},
        {"Panel13", "Panel in Panel11"},
        {"Splitter7", "Splitter in Panel11"},
        {"Panel14", "Panel in Panel11"},
        {"Splitter6", "Splitter in TabSheet15"},
        {"Panel12", "Panel in TabSheet15"},
    };
    for (const auto &[name, expected] : rows) {
        QTest::newRow(name) << name << expected;
    }
}

void RealtimeFrameTest::componentTree() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // An unshown panel is enough here, since only names and parents are compared.
    TrealtimeFrame frame;
    QCOMPARE(frame.objectName(), QStringLiteral("realtimeFrame"));
    QCOMPARE(describe(&frame, name), expected);
}

void RealtimeFrameTest::bevels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("bevel");
    const QList<std::pair<const char *, const char *>> rows{
        {"Panel1", "none"},   {"Panel3", "raised"}, {"Panel15", "raised"}, {"Panel16", "raised"},
        {"Panel4", "raised"}, {"Panel2", "none"},   {"Panel5", "none"},    {"Panel6", "none"},
        {"Panel7", "raised"}, {"Panel9", "raised"}, {"Panel10", "none"},   {"Panel8", "raised"},
        {"Panel11", "none"},  {"Panel13", "none"},  {"Panel14", "none"},   {"Panel12", "none"},
    };
    for (const auto &[name, bevel] : rows) {
        QTest::newRow(name) << name << bevel;
    }
}

void RealtimeFrameTest::bevels() {
    QFETCH(QString, name);
    QFETCH(QString, bevel);
    TrealtimeFrame frame;
    // bevelOf reports the bevel as the text "none" or "raised".
    QCOMPARE(bevelOf(component(&frame, name)), bevel);
}

void RealtimeFrameTest::pages() {
    TrealtimeFrame frame;
    const auto *pages = qobject_cast<QTabWidget *>(component(&frame, "PageControl8"));
    const QStringList names{"TabSheet11", "TabSheet13", "TabSheet14", "TabSheet15"};
    const QStringList captions{"Websocket", "SSE", "Socket.IO", "MQTT"};
    QCOMPARE(pages->count(), names.size());
    for (int index = 0; index < pages->count(); ++index) {
        QCOMPARE(pages->widget(index)->objectName(), names[index]);
        QCOMPARE(pages->tabText(index), captions[index]);
    }
    // The panel opens on the Websocket page.
    QCOMPARE(pages->currentIndex(), 0);
}

void RealtimeFrameTest::noHandlers() {
    const QMetaObject &meta = TrealtimeFrame::staticMetaObject;
    // Equal counts mean the class adds no methods to its meta object beyond those it inherits.
    QCOMPARE(meta.methodCount(), meta.methodOffset());
}

void RealtimeFrameTest::splitterPatterns_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<Qt::Orientation>("axis");
    QTest::addColumn<QString>("sized");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("splitter");
    QTest::addColumn<int>("thickness");
    QTest::addColumn<QString>("rest");
    // sized: the pane of fixed size that the splitter resizes; rest: the pane that
    // fills what is left; along the axis, the three lie one after the other.
    QTest::newRow("Websocket, left area")
        << "TabSheet11" << Qt::Horizontal << "Panel1" << 568 << "Splitter1" << 8 << "Panel2";
    QTest::newRow("Websocket, top pane")
        << "TabSheet11" << Qt::Vertical << "Panel3" << 344 << "Splitter2" << 8 << "Panel4";
    QTest::newRow("SSE, top pane")
        << "TabSheet13" << Qt::Vertical << "Panel5" << 312 << "Splitter3" << 8 << "Panel6";
    QTest::newRow("Socket.IO, left area")
        << "TabSheet14" << Qt::Horizontal << "Panel7" << 584 << "Splitter4" << 9 << "Panel8";
    QTest::newRow("Socket.IO, top pane")
        << "TabSheet14" << Qt::Vertical << "Panel9" << 362 << "Splitter5" << 11 << "Panel10";
    QTest::newRow("MQTT, left area")
        << "TabSheet15" << Qt::Horizontal << "Panel11" << 624 << "Splitter6" << 6 << "Panel12";
    // This row covers the thinnest bar, one pixel.
    QTest::newRow("MQTT, top pane, 1-pixel splitter")
        << "TabSheet15" << Qt::Vertical << "Panel13" << 344 << "Splitter7" << 1 << "Panel14";
}

void RealtimeFrameTest::splitterPatterns() {
    QFETCH(QString, page);
    QFETCH(Qt::Orientation, axis);
    QFETCH(QString, sized);
    QFETCH(int, size);
    QFETCH(QString, splitter);
    QFETCH(int, thickness);
    QFETCH(QString, rest);
    const auto frame = shownFrame(page);
    QVERIFY(frame != nullptr);
    const QWidget *pane = component(frame.get(), sized);
    const QWidget *bar = component(frame.get(), splitter);
    const QWidget *remainder = component(frame.get(), rest);
    // The parent's contents rectangle leaves out its bevel, so the panes start inside it.
    const QRect room = pane->parentWidget()->contentsRect();
    // Waits until the layout has stretched the remainder across the whole room, so the exact
    // comparisons below see final geometry.
    QTRY_COMPARE(across(remainder->geometry(), axis), across(room, axis));

    // For the first row with the room starting at x0: Panel1 spans [x0, x0+568), Splitter1
    // [x0+568, x0+576), and Panel2 [x0+576, room end).
    QCOMPARE(span(pane->geometry(), axis),
             std::pair(span(room, axis).first, span(room, axis).first + size));
    QCOMPARE(span(bar->geometry(), axis),
             std::pair(span(room, axis).first + size, span(room, axis).first + size + thickness));
    QCOMPARE(span(remainder->geometry(), axis),
             std::pair(span(room, axis).first + size + thickness, span(room, axis).second));
    for (const QWidget *part : {pane, bar}) {
        QCOMPARE(across(part->geometry(), axis), across(room, axis));
    }
    // A bar between a top and a bottom pane shows the vertical resize cursor; a bar between
    // side-by-side panes shows the horizontal one.
    QCOMPARE(bar->cursor().shape(), axis == Qt::Vertical ? Qt::SizeVerCursor : Qt::SizeHorCursor);
}

void RealtimeFrameTest::splitterDragResizesItsPane_data() {
    splitterPatterns_data();
}

void RealtimeFrameTest::splitterDragResizesItsPane() {
    QFETCH(QString, page);
    QFETCH(Qt::Orientation, axis);
    QFETCH(QString, sized);
    QFETCH(int, size);
    QFETCH(QString, splitter);
    QFETCH(QString, rest);
    const auto frame = shownFrame(page);
    QVERIFY(frame != nullptr);
    const QWidget *pane = component(frame.get(), sized);
    QWidget *bar = component(frame.get(), splitter);
    const QWidget *remainder = component(frame.get(), rest);
    const auto sizeOf = [axis](const QWidget *widget) {
        const auto [start, end] = span(widget->geometry(), axis);
        return end - start;
    };
    // Waits for layout to reach the designed size before the drag is measured.
    QTRY_COMPARE(sizeOf(pane), size);
    QTRY_VERIFY(remainder->isVisible());
    const int restBefore = sizeOf(remainder);
    const QRect barBefore = bar->geometry();

    // Dragging the bar 25 pixels toward the remainder should grow the pane and shrink the
    // remainder by the same amount.
    dragSplitter(bar, 25);

    QCOMPARE(sizeOf(pane), size + 25);
    QCOMPARE(sizeOf(remainder), restBefore - 25);
    // The bar only moves by the drag and keeps its size and cross position.
    QCOMPARE(bar->geometry(),
             barBefore.translated(axis == Qt::Vertical ? QPoint(0, 25) : QPoint(25, 0)));
}

void RealtimeFrameTest::addressBar() {
    const auto frame = shownFrame("TabSheet11");
    QVERIFY(frame != nullptr);
    // Panel3 has a 1-pixel bevel and is 568 wide; Panel15 too has one.
    QTRY_COMPARE(placement(component(frame.get(), "Panel15")), QRect(1, 1, 566, 31));
    // Inside Panel15's own 1-pixel bevel the 564 by 29 contents split into Edit1 from 1 to 424
    // (423 wide) and Panel16 from 424 to 565 (141 wide).
    QCOMPARE(placement(component(frame.get(), "Panel16")), QRect(424, 1, 141, 29));
    QCOMPARE(placement(component(frame.get(), "Edit1")), QRect(1, 1, 423, 29));
    const auto *button = qobject_cast<QPushButton *>(component(frame.get(), "Button1"));
    QCOMPARE(button->size(), QSize(128, 32));
    QCOMPARE(button->text(), QStringLiteral("Button1"));
    const auto *address = qobject_cast<QLineEdit *>(component(frame.get(), "Edit1"));
    // The address field starts with this address already filled in.
    QCOMPARE(address->text(), QStringLiteral("wss://echo.websocket.org"));
    QVERIFY(address->hasFrame());
    QCOMPARE(address->font().family(), QStringLiteral("Segoe UI"));
    QCOMPARE(address->font().pointSize(), 12);
}

void RealtimeFrameTest::controlsActOnlyOnThemselves_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("Button1") << "Button1";
    QTest::newRow("address field") << "Edit1";
}

void RealtimeFrameTest::controlsActOnlyOnThemselves() {
    QFETCH(QString, control);
    const auto frame = shownFrame("TabSheet11");
    QVERIFY(frame != nullptr);
    QWidget *target = component(frame.get(), control);
    QTRY_VERIFY(target->isVisible());
    // The snapshot taken before the click and the typing must match the one taken after.
    const QStringList before = snapshot(frame.get(), target);
    QTest::mouseClick(target, Qt::LeftButton);
    // Typing "/chat" goes to the target itself, so keyboard input is covered as well as the click.
    QTest::keyClicks(target, QStringLiteral("/chat"));
    QCOMPARE(snapshot(frame.get(), target), before);
}

void RealtimeFrameTest::splitterKeepsBothSides_data() {
    splitterPatterns_data();
}

void RealtimeFrameTest::splitterKeepsBothSides() {
    QFETCH(QString, page);
    QFETCH(QString, sized);
    QFETCH(QString, splitter);
    QFETCH(QString, rest);
    const auto frame = shownFrame(page);
    QVERIFY(frame != nullptr);
    const QWidget *remainder = component(frame.get(), rest);
    QTRY_VERIFY(remainder->isVisible());
    // An empty text is the pass case; any other text describes what the far drag did wrong and
    // shows up in the failed comparison.
    QCOMPARE(
        farDragFault(component(frame.get(), splitter), component(frame.get(), sized), remainder),
        QString());
}

QUORIN_TEST_MAIN(RealtimeFrameTest)
#include "RealtimeFrameTest.moc"
