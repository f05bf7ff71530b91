/*
 * Tests the GraphQL panel: its named component tree and holders, bevels, geometry at the 872 x 705
 * design size, starting state and signal bindings. A second group checks the rule that places
 * ToolBar2, 123 wide, flush with the panel's right edge, at x = panel width − 123, over the page
 * control's tab row. The layout tests put panels in a shown host window, so resizes take effect as
 * in the running program, and use QTRY_ checks to wait for the layout to settle.
 */
#include "frames/GraphqlFrameUnit.h"
#include "platform/widgets/PageControl.h"
#include "tests/frames/FrameProbeUnit.h"
#include "tests/support/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include <memory>
#include <vector>

using namespace frameProbe;

namespace {

// Listed in left-to-right order inside ToolBar2: ToolButton3 at x 1, ToolButton4 at 24,
// ToolButton1 at 47, ToolButton2 at 70 and ToolButton5 at 93, 23 pixels apart.
const QStringList toolButtons{"ToolButton3", "ToolButton4", "ToolButton1", "ToolButton2",
                              "ToolButton5"};

// Stands in for the tab pages that hold the panels: a shown window the panels are
// placed in, so that resizing a panel reaches it at once, as in a running program.
std::unique_ptr<QWidget> shownHost() {
    // 1400 x 900 is wider than any panel placed here; the widest of the 20 panels is 300 + 40 × 19
    // = 1060.
    auto host = std::make_unique<QWidget>();
    host->resize(1400, 900);
    host->show();
    if (!QTest::qWaitForWindowExposed(host.get())) {
        return nullptr;
    }
    return host;
}

TgraphqlFrame *addPanel(QWidget *host, int width) {
    // The host is the parent, so panels are deleted with the host when the test's unique_ptr goes.
    auto *panel = new TgraphqlFrame(host);
    panel->setGeometry(0, 0, width, 705);
    panel->show();
    return panel;
}

QWidget *toolBarOf(const TgraphqlFrame *panel) {
    return component(panel, "ToolBar2");
}

} // namespace

class GraphqlFrameTest : public QuorinTest {
    Q_OBJECT
private slots:
    void componentTree_data();
    void componentTree();
    void bevels_data();
    void bevels();
    void geometryAtDesignSize_data();
    void geometryAtDesignSize();
    void startState();
    void handlerBindings_data();
    void handlerBindings();
    void toolBarRule_data();
    void toolBarRule();
    void toolBarLiesOverTheTabRow();
    void toolBarFollowsThePanelsOwnWidth();
    void eachPanelPlacesItsOwnToolBar();
    void splitterResizesOnlyThePages();
    void splitterKeepsBothSides();
    void controlsActOnlyOnThemselves_data();
    void controlsActOnlyOnThemselves();
};

void GraphqlFrameTest::componentTree_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QList<std::pair<const char *, const char *>> rows{
        {"Panel1", "Panel in graphqlFrame"},
        {"Panel3", "Panel in Panel1"},
        {"Panel4", "Panel in Panel1"},
        {"Button1", "QPushButton in Panel4"},
        {"Panel5", "Panel in Panel1"},
        {"Edit1", "QLineEdit in Panel5"},
        {"PageControl1", "PageControl in graphqlFrame"},
        {"TabSheet1", "TabSheet in PageControl1"},
        {"TabSheet2", "TabSheet in PageControl1"},
        {"TabSheet3", "TabSheet in PageControl1"},
        {"Splitter1", "Splitter in graphqlFrame"},
        {"Panel2", "Panel in graphqlFrame"},
        {"ToolBar2", "ToolBar in graphqlFrame"},
        {"ToolButton3", "QToolButton in ToolBar2"},
        {"ToolButton4", "QToolButton in ToolBar2"},
        {"ToolButton1", "QToolButton in ToolBar2"},
        {"ToolButton2", "QToolButton in ToolBar2"},
        {"ToolButton5", "QToolButton in ToolBar2"},
    };
    for (const auto &[name, expected] : rows) {
        // Each row checks the component's class and its holder; "graphqlFrame" is the frame's own
        // object name, checked in the test.
        QTest::newRow(name) << name << expected;
    }
}

void GraphqlFrameTest::componentTree() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    TgraphqlFrame frame;
    QCOMPARE(frame.objectName(), QStringLiteral("graphqlFrame"));
    QCOMPARE(describe(&frame, name), expected);
}

void GraphqlFrameTest::bevels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("bevel");
    QTest::newRow("Panel1") << "Panel1"
                            << "raised";
    QTest::newRow("Panel3") << "Panel3"
                            << "none";
    QTest::newRow("Panel4") << "Panel4"
                            << "none";
    QTest::newRow("Panel5") << "Panel5"
                            << "raised";
    QTest::newRow("Panel2") << "Panel2"
                            << "raised";
}

void GraphqlFrameTest::bevels() {
    QFETCH(QString, name);
    QFETCH(QString, bevel);
    TgraphqlFrame frame;
    QCOMPARE(bevelOf(component(&frame, name)), bevel);
}

void GraphqlFrameTest::geometryAtDesignSize_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("expected");
    // At the design size 872 x 705; Panel1 and Panel5 have a 1-pixel bevel.
    QTest::newRow("address bar, 32 high") << "Panel1" << QRect(0, 0, 872, 32);
    QTest::newRow("Panel3 left, 32 wide") << "Panel3" << QRect(1, 1, 32, 30);
    QTest::newRow("Panel4 right, 192 wide") << "Panel4" << QRect(679, 1, 192, 30);
    QTest::newRow("Connect, 23 from the left") << "Button1" << QRect(23, 0, 147, 30);
    QTest::newRow("Panel5 between") << "Panel5" << QRect(33, 1, 646, 30);
    QTest::newRow("address fills Panel5") << "Edit1" << QRect(1, 1, 644, 28);
    QTest::newRow("pages, 361 high") << "PageControl1" << QRect(0, 32, 872, 361);
    QTest::newRow("Splitter1, 8 high") << "Splitter1" << QRect(0, 393, 872, 8);
    QTest::newRow("Panel2 takes the rest") << "Panel2" << QRect(0, 401, 872, 304);
    // 872 − 123 = 749: the rule's place at the design width.
    QTest::newRow("toolbar at the right edge") << "ToolBar2" << QRect(749, 36, 123, 30);
    for (int index = 0; index < toolButtons.size(); ++index) {
        QTest::newRow(qPrintable(toolButtons[index]))
            << toolButtons[index] << QRect(1 + 23 * index, 2, 23, 22);
    }
}

void GraphqlFrameTest::geometryAtDesignSize() {
    QFETCH(QString, name);
    QFETCH(QRect, expected);
    TgraphqlFrame frame;
    frame.resize(872, 705);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Retried because the layout may settle only after the show has been processed.
    QTRY_COMPARE(placement(component(&frame, name)), expected);
}

void GraphqlFrameTest::startState() {
    TgraphqlFrame frame;
    // The stored place of the toolbar, until the rule first runs.
    QCOMPARE(toolBarOf(&frame)->geometry(), QRect(744, 36, 123, 30));

    auto *pages = qobject_cast<PageControl *>(component(&frame, "PageControl1"));
    QCOMPARE(pages->count(), 3);
    const QStringList captions{"Query", "Variables", "Headers"};
    const QStringList names{"TabSheet1", "TabSheet2", "TabSheet3"};
    for (int index = 0; index < pages->count(); ++index) {
        QCOMPARE(pages->tabText(index), captions[index]);
        QCOMPARE(pages->widget(index)->objectName(), names[index]);
        QVERIFY(pages->widget(index)->children().isEmpty());
    }
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(pages->tabHeight(), 30);
    QCOMPARE(pages->tabBar()->tabRect(0).height(), 30);

    QCOMPARE(qobject_cast<QPushButton *>(component(&frame, "Button1"))->text(),
             QStringLiteral("Connect"));
    const auto *address = qobject_cast<QLineEdit *>(component(&frame, "Edit1"));
    QCOMPARE(address->text(), QStringLiteral("https://httpbin.org/graphql"));
    QVERIFY(!address->hasFrame());
    QCOMPARE(address->font().family(), QStringLiteral("Segoe UI"));
    QCOMPARE(address->font().pointSize(), 12);

    for (const QString &name : toolButtons) {
        const auto *button = qobject_cast<QToolButton *>(component(&frame, name));
        QVERIFY2(!button->autoRaise(), qPrintable(name));
        QVERIFY(button->icon().isNull());
        QVERIFY(button->text().isEmpty());
    }
    // Panel3 and Panel2 have no children at all.
    for (const char *empty : {"Panel3", "Panel2"}) {
        QVERIFY2(component(&frame, empty)->children().isEmpty(), empty);
    }
    // ToolBar2 is created last, so it lies above the page control.
    QCOMPARE(frame.children().last(), toolBarOf(&frame));
}

void GraphqlFrameTest::handlerBindings_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("handler");
    QTest::newRow("panel resize") << "graphqlFrame" << QByteArray("resized()")
                                  << QByteArray("FrameResize()");
    QTest::newRow("page change") << "PageControl1" << QByteArray("currentChanged(int)")
                                 << QByteArray("PageControl1Change()");
    QTest::newRow("toolbar rule") << "PageControl1" << QByteArray("resized()")
                                  << QByteArray("PageControl1Resize()");
}

void GraphqlFrameTest::handlerBindings() {
    QFETCH(QString, sender);
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, handler);
    TgraphqlFrame frame;
    // The sender is the frame itself when its object name is given, otherwise a component found by
    // name.
    QObject *source = sender == frame.objectName() ? &frame : component(&frame, sender);
    QVERIFY(source != nullptr);
    // True only if the frame bound the signal to that handler; the connection is gone afterwards,
    // which is why each row builds a fresh frame.
    QVERIFY(unbind(source, signal.constData(), &frame, handler.constData()));
}

void GraphqlFrameTest::toolBarRule_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("left");
    // The left edge is always width − 123 and is never clamped: at 122 the toolbar starts at −1,
    // and at 0 it starts at −123, wholly left of the panel.
    QTest::newRow("design width") << 872 << 749;
    QTest::newRow("wider") << 1300 << 1177;
    QTest::newRow("narrower") << 400 << 277;
    QTest::newRow("one more than the toolbar") << 124 << 1;
    QTest::newRow("as wide as the toolbar") << 123 << 0;
    QTest::newRow("one less than the toolbar") << 122 << -1;
    QTest::newRow("far narrower") << 50 << -73;
    QTest::newRow("no width") << 0 << -123;
}

void GraphqlFrameTest::toolBarRule() {
    QFETCH(int, width);
    QFETCH(int, left);
    const auto host = shownHost();
    QVERIFY(host != nullptr);
    TgraphqlFrame *panel = addPanel(host.get(), 872);
    // Waiting for 749 first makes sure the rule has run once, since the stored place is 744.
    QTRY_COMPARE(toolBarOf(panel)->x(), 749);
    panel->resize(width, 705);
    QTRY_COMPARE(toolBarOf(panel)->x(), left);
    // Only x changes with width; y stays 36 and the size 123 x 30.
    QCOMPARE(toolBarOf(panel)->geometry(), QRect(left, 36, 123, 30));
}

void GraphqlFrameTest::toolBarLiesOverTheTabRow() {
    const auto host = shownHost();
    QVERIFY(host != nullptr);
    TgraphqlFrame *panel = addPanel(host.get(), 872);
    QWidget *toolBar = toolBarOf(panel);
    QTRY_COMPARE(toolBar->x(), 749);
    const QWidget *tabs = qobject_cast<QTabWidget *>(component(panel, "PageControl1"))->tabBar();
    // The tab bar's height across the whole panel width, in panel coordinates.
    const QRect tabRow(tabs->mapTo(panel, QPoint(0, 0)), QSize(panel->width(), tabs->height()));
    QVERIFY(tabRow.intersects(toolBar->geometry()));
    for (const QString &name : toolButtons) {
        const QWidget *button = component(panel, name);
        // childAt at each button's centre must find that button, so the page control, though under
        // the toolbar, covers none of them.
        QCOMPARE(panel->childAt(button->mapTo(panel, button->rect().center())), button);
    }
}

void GraphqlFrameTest::toolBarFollowsThePanelsOwnWidth() {
    const auto host = shownHost();
    QVERIFY(host != nullptr);
    TgraphqlFrame *panel = addPanel(host.get(), 600);
    // A margin makes the page control narrower than the panel: the rule still takes
    // the panel's width.
    panel->setContentsMargins(0, 0, 40, 0);
    QTRY_COMPARE(component(panel, "PageControl1")->width(), 560);
    QCOMPARE(toolBarOf(panel)->x(), 477);
}

void GraphqlFrameTest::eachPanelPlacesItsOwnToolBar() {
    const auto host = shownHost();
    QVERIFY(host != nullptr);
    std::vector<TgraphqlFrame *> panels;
    for (int index = 0; index < 20; ++index) {
        panels.push_back(addPanel(host.get(), 300 + 40 * index));
    }
    for (const TgraphqlFrame *panel : panels) {
        QTRY_COMPARE(toolBarOf(panel)->x(), panel->width() - 123);
    }
    // Panel 5 at 100 wide gives 100 − 123 = −23. Every other panel must keep its own place, so the
    // rule keeps no state shared between panels.
    panels[5]->resize(100, 705);
    QTRY_COMPARE(toolBarOf(panels[5])->x(), -23);
    for (int index = 0; index < 20; ++index) {
        if (index != 5) {
            QCOMPARE(toolBarOf(panels[index])->x(), 300 + 40 * index - 123);
        }
    }
}

void GraphqlFrameTest::splitterResizesOnlyThePages() {
    const auto host = shownHost();
    QVERIFY(host != nullptr);
    TgraphqlFrame *panel = addPanel(host.get(), 872);
    QWidget *toolBar = toolBarOf(panel);
    QTRY_COMPARE(toolBar->x(), 749);
    // Moved away by hand, the toolbar comes back when only the pages' height changes.
    toolBar->move(0, toolBar->y());
    dragSplitter(component(panel, "Splitter1"), 50);
    // A 50-pixel drag: the pages grow from 361 to 411, the splitter moves from 393 to 443, Panel2
    // shrinks from 304 to 254 starting at 451, and Panel1 is untouched.
    QCOMPARE(placement(component(panel, "PageControl1")), QRect(0, 32, 872, 411));
    QCOMPARE(placement(component(panel, "Splitter1")), QRect(0, 443, 872, 8));
    QCOMPARE(placement(component(panel, "Panel2")), QRect(0, 451, 872, 254));
    QCOMPARE(placement(component(panel, "Panel1")), QRect(0, 0, 872, 32));
    QCOMPARE(toolBar->geometry(), QRect(749, 36, 123, 30));
}

void GraphqlFrameTest::controlsActOnlyOnThemselves_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("Connect") << "Button1";
    QTest::newRow("address field") << "Edit1";
    for (const QString &name : toolButtons) {
        QTest::newRow(qPrintable(name)) << name;
    }
}

void GraphqlFrameTest::controlsActOnlyOnThemselves() {
    QFETCH(QString, control);
    const auto host = shownHost();
    QVERIFY(host != nullptr);
    TgraphqlFrame *panel = addPanel(host.get(), 872);
    QTRY_COMPARE(toolBarOf(panel)->x(), 749);
    QWidget *target = component(panel, control);
    // The clicked and typed-into control is left out, so, for one, the address field's own text
    // may change while nothing else may.
    const QStringList before = snapshot(panel, target);
    QTest::mouseClick(target, Qt::LeftButton);
    QTest::keyClicks(target, QStringLiteral("query"));
    QCOMPARE(snapshot(panel, target), before);
}

void GraphqlFrameTest::splitterKeepsBothSides() {
    const auto host = shownHost();
    QVERIFY(host != nullptr);
    TgraphqlFrame *panel = addPanel(host.get(), 872);
    // Waits until the lower pane is shown, so the sizes farDragFault starts from are the laid-out
    // ones.
    QTRY_VERIFY(component(panel, "Panel2")->isVisible());
    QCOMPARE(farDragFault(component(panel, "Splitter1"), component(panel, "PageControl1"),
                          component(panel, "Panel2")),
             QString());
}

QUORIN_TEST_MAIN(GraphqlFrameTest)
#include "GraphqlFrameTest.moc"
