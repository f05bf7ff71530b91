/*
 * Checks the REST request panel TrestFrame: its widget tree and bevels, its geometry at the 824 x
 * 719 design size, the order and captions of its request and response pages, its starting values,
 * its signal-to-handler connections, and how the method selector, splitter, focus order and text
 * views respond to mouse and keys. Checks of structure build a panel without showing it; checks of
 * layout or input go through shownFrame, which shows it as a window at the design size and waits
 * until it is exposed. Widgets are found by object name through part and the frameProbe helpers,
 * so renaming a component breaks the rows that name it. The methods list serves both as the
 * expected item order of the selector and as the map from method text to the list row clicked by
 * pickFromList.
 */
#include "frames/RestFrameUnit.h"
#include "platform/http/HttpComponent.h"
#include "platform/memo/Memo.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/PageControl.h"
#include "platform/widgets/Splitter.h"
#include "tests/frames/FrameProbeUnit.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <memory>

using namespace frameProbe;

namespace {

// The position of each entry is the commandIndex the panel is expected to report for that method
// and the row pickFromList clicks, so DELETE at position 4 must give index 4.
const QStringList methods{"GET",  "POST",    "PUT",     "PATCH", "DELETE",
                          "HEAD", "CONNECT", "OPTIONS", "TRACE", "CUSTOM"};

// A panel at its design size, shown as a top-level window.
std::unique_ptr<TrestFrame> shownFrame() {
    // Owned by the caller; the panel is destroyed when the test function returns, closing its
    // window.
    auto frame = std::make_unique<TrestFrame>();
    // This size is the one every expected rectangle in geometryAtDesignSize is computed from.
    frame->resize(824, 719);
    frame->show();
    // Returning null when the window never becomes exposed lets each caller fail on its QVERIFY
    // instead of measuring a widget that was never laid out.
    if (!QTest::qWaitForWindowExposed(frame.get())) {
        return nullptr;
    }
    return frame;
}

// The result is null when no component of that name exists or it is not a T, so callers rely on
// the names and types checked in componentTree.
template <typename T> T *part(const TrestFrame &frame, const char *name) {
    return qobject_cast<T *>(component(&frame, QString::fromLatin1(name)));
}

// Picks the item of the given text from the selector's open list with the mouse.
bool pickFromList(QComboBox *selector, const QString &text) {
    // The popup may not be visible as soon as showPopup returns, hence the wait below before its
    // rows are measured.
    selector->showPopup();
    QAbstractItemView *list = selector->view();
    if (!QTest::qWaitFor([list] { return list->isVisible(); })) {
        return false;
    }
    // The row comes from the methods list, so text must be one of its entries; for any other text
    // indexOf gives -1 and the model index would be invalid.
    const QModelIndex item = list->model()->index(methods.indexOf(text), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    // Waiting for the list to hide shows the click was taken as a pick, so the caller can read
    // currentText right after.
    return QTest::qWaitFor([list] { return !list->isVisible(); });
}

} // namespace

// Each slot with a _data partner runs once per row added there, with the row's columns read back
// by QFETCH.
class RestFrameTest : public QuorinTest {
    Q_OBJECT
private slots:
    void componentTree_data();
    void componentTree();
    void bevels_data();
    void bevels();
    void geometryAtDesignSize_data();
    void geometryAtDesignSize();
    void parametersPage();
    void pages_data();
    void pages();
    void startState();
    void methodListShowsEveryMethod();
    void handlerBindings_data();
    void handlerBindings();
    void saveClientIsAComponentOfThePanel();
    void handlersWithoutBehaviourChangeNothing_data();
    void handlersWithoutBehaviourChangeNothing();
    void methodMatch_data();
    void methodMatch();
    void arrowKeysPickMethods();
    void focusOrder();
    void splitterResizesOnlyRequestPages_data();
    void splitterResizesOnlyRequestPages();
    void splitterKeepsBothSides();
    void viewsAreEditable_data();
    void viewsAreEditable();
};

void RestFrameTest::componentTree_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Each pair holds an object name and the text describe is expected to give for it, the widget
    // type followed by the name of its parent.
    const QList<std::pair<const char *, const char *>> rows{
        {"Panel3", "Panel in restFrame"},
        {"Panel4", "Panel in Panel3"},
        {"Panel8", "Panel in Panel4"},
        {"restCommandComboBox_", "QComboBox in Panel8"},
        {"Panel9", "Panel in Panel4"},
        {"sendToggleBox_", "QPushButton in Panel9"},
        {"ToggleBox4", "QPushButton in Panel9"},
        {"Panel10", "Panel in Panel4"},
        {"restApiEdit_", "QLineEdit in Panel10"},
        {"PageControl4", "PageControl in Panel3"},
        {"TabSheet4", "TabSheet in PageControl4"},
        {"ListView1", "QListWidget in TabSheet4"},
        {"Panel1", "Panel in TabSheet4"},
        {"ToolBar2", "ToolBar in Panel1"},
        {"ToolButton5", "QToolButton in ToolBar2"},
        {"ToolButton6", "QToolButton in ToolBar2"},
        {"ToolButton7", "QToolButton in ToolBar2"},
        {"ToolButton8", "QToolButton in ToolBar2"},
        {"Panel2", "Panel in Panel1"},
        {"TabSheet5", "TabSheet in PageControl4"},
        {"TabSheet6", "TabSheet in PageControl4"},
        {"TabSheet17", "TabSheet in PageControl4"},
        {"TabSheet18", "TabSheet in PageControl4"},
        {"TabSheet19", "TabSheet in PageControl4"},
        {"Splitter3", "Splitter in Panel3"},
        {"PageControl5", "PageControl in Panel3"},
        {"TabSheet7", "TabSheet in PageControl5"},
        {"jsonMemo_", "Memo in TabSheet7"},
        {"TabSheet8", "TabSheet in PageControl5"},
        {"rawMemo_", "Memo in TabSheet8"},
        {"TabSheet9", "TabSheet in PageControl5"},
        {"TabSheet1", "TabSheet in PageControl5"},
    };
    for (const auto &[name, expected] : rows) {
        // Naming each row after its component makes a failure point straight at the widget whose
        // type or parent differs.
        QTest::newRow(name) << name << expected;
    }
}

void RestFrameTest::componentTree() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // Structure does not depend on layout, so the panel is built without being shown.
    TrestFrame frame;
    QCOMPARE(frame.objectName(), QStringLiteral("restFrame"));
    QCOMPARE(describe(&frame, name), expected);
}

void RestFrameTest::bevels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("bevel");
    QTest::newRow("Panel3") << "Panel3"
                            << "raised";
    QTest::newRow("Panel4") << "Panel4"
                            << "raised";
    QTest::newRow("Panel8") << "Panel8"
                            << "none";
    QTest::newRow("Panel9") << "Panel9"
                            << "none";
    QTest::newRow("Panel10") << "Panel10"
                             << "raised";
    QTest::newRow("Panel1") << "Panel1"
                            << "raised";
    QTest::newRow("Panel2") << "Panel2"
                            << "none";
    // The panel's own name is not found among its children, which is why bevels tests for it
    // before looking the name up.
    QTest::newRow("the panel itself") << "restFrame"
                                      << "none";
}

void RestFrameTest::bevels() {
    QFETCH(QString, name);
    QFETCH(QString, bevel);
    TrestFrame frame;
    // The root is matched by name first because component searches below the panel, and the root's
    // bevel must be checked too.
    const QWidget *widget = name == frame.objectName() ? &frame : component(&frame, name);
    QCOMPARE(bevelOf(widget), bevel);
}

void RestFrameTest::geometryAtDesignSize_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("expected");
    // At the design size 824 x 719; Panel3 and Panel4 have a 1-pixel bevel.
    QTest::newRow("Panel3 fills the panel") << "Panel3" << QRect(0, 0, 824, 719);
    // The 822 width is 824 less the 1-pixel bevel of Panel3 on each side.
    QTest::newRow("top bar, 31 high") << "Panel4" << QRect(1, 1, 822, 31);
    QTest::newRow("Panel8 left, 87 wide") << "Panel8" << QRect(1, 1, 87, 29);
    QTest::newRow("method selector") << "restCommandComboBox_" << QRect(8, 1, 76, 23);
    QTest::newRow("Panel9 right, 200 wide") << "Panel9" << QRect(621, 1, 200, 29);
    QTest::newRow("Send") << "sendToggleBox_" << QRect(8, 1, 80, 26);
    QTest::newRow("Save") << "ToggleBox4" << QRect(96, 1, 93, 26);
    // Panel10 starts where Panel8 ends (1 + 87 = 88) and stops where Panel9 starts, 621 - 88 = 533
    // wide.
    QTest::newRow("Panel10 between") << "Panel10" << QRect(88, 1, 533, 29);
    // Panel10 is raised, so its 1-pixel bevel leaves 533 - 2 = 531 by 29 - 2 = 27 for the address.
    QTest::newRow("address fills Panel10") << "restApiEdit_" << QRect(1, 1, 531, 27);
    // The request pages sit under the top bar at 1 + 31 = 32; the splitter follows at 32 + 296 =
    // 328 and the response pages at 328 + 5 = 333, which leaves 719 - 1 - 333 = 385 in height.
    QTest::newRow("request pages, 296 high") << "PageControl4" << QRect(1, 32, 822, 296);
    QTest::newRow("Splitter3, 5 high") << "Splitter3" << QRect(1, 328, 822, 5);
    QTest::newRow("response pages take the rest") << "PageControl5" << QRect(1, 333, 822, 385);
}

void RestFrameTest::geometryAtDesignSize() {
    QFETCH(QString, name);
    QFETCH(QRect, expected);
    const auto frame = shownFrame();
    QVERIFY(frame != nullptr);
    // QTRY_COMPARE retries until the timeout, since the layout may settle only after some events
    // following the first show.
    QTRY_COMPARE(placement(component(frame.get(), name)), expected);
}

void RestFrameTest::parametersPage() {
    const auto frame = shownFrame();
    QVERIFY(frame != nullptr);
    const QWidget *page = part<QWidget>(*frame, "TabSheet4");
    const QWidget *bar = part<QWidget>(*frame, "Panel1");
    const QWidget *list = part<QWidget>(*frame, "ListView1");
    const QWidget *tools = part<QWidget>(*frame, "ToolBar2");
    // The bar is 33 high across the top of the Parameters page and the list takes the remaining
    // height below it.
    QTRY_COMPARE(placement(bar), QRect(0, 0, page->width(), 33));
    QCOMPARE(placement(list), QRect(0, 33, page->width(), page->height() - 33));
    // The toolbar is 101 wide and ends one pixel before the page's right edge, so on a page W wide
    // it starts at W - 102.
    QCOMPARE(placement(tools), QRect(page->width() - 1 - 101, 1, 101, 31));
    // Panel2 fills the space left of the toolbar, from x 1 up to the toolbar's left edge.
    QCOMPARE(placement(part<QWidget>(*frame, "Panel2")), QRect(1, 1, tools->x() - 1, 31));
    const QList<const char *> buttons{"ToolButton5", "ToolButton6", "ToolButton7", "ToolButton8"};
    for (int index = 0; index < buttons.size(); ++index) {
        // The buttons sit 23 pixels apart from x 1, so ToolButton7, at index 2, starts at x 47.
        QCOMPARE(placement(part<QWidget>(*frame, buttons[index])),
                 QRect(1 + 23 * index, 2, 23, 22));
    }
}

void RestFrameTest::pages_data() {
    QTest::addColumn<QString>("pageControl");
    QTest::addColumn<QStringList>("pageNames");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("request pages")
        << "PageControl4" << QStringList{"TabSheet4",  "TabSheet5",  "TabSheet6",
                                         "TabSheet17", "TabSheet18", "TabSheet19"}
        << QStringList{"Parameters",         "Body", "Headers", "Authorization",
                       "Pre-request Script", "Tests"};
    QTest::newRow("response pages")
        << "PageControl5" << QStringList{"TabSheet7", "TabSheet8", "TabSheet9", "TabSheet1"}
        << QStringList{"JSON", "Raw", "Headers", "Test Results"};
}

void RestFrameTest::pages() {
    QFETCH(QString, pageControl);
    QFETCH(QStringList, pageNames);
    QFETCH(QStringList, captions);
    TrestFrame frame;
    auto *pages = qobject_cast<PageControl *>(component(&frame, pageControl));
    QVERIFY(pages != nullptr);
    // Comparing the count first makes the index loop below cover every expected page and no other.
    QCOMPARE(pages->count(), pageNames.size());
    for (int index = 0; index < pages->count(); ++index) {
        QCOMPARE(pages->widget(index)->objectName(), pageNames[index]);
        QCOMPARE(pages->tabText(index), captions[index]);
    }
    // The first page of each control must be the one shown when the panel is created.
    QCOMPARE(pages->currentIndex(), 0);
}

void RestFrameTest::startState() {
    TrestFrame frame;
    QCOMPARE(frame.commandIndex(), 0);
    // The same index is read again through the meta-object property, so the property and the
    // accessor must agree.
    QCOMPARE(frame.property("commandIndex").toInt(), 0);
    QCOMPARE(frame.tag(), 0);

    const auto *selector = part<QComboBox>(frame, "restCommandComboBox_");
    QVERIFY(selector->isEditable());
    QStringList items;
    for (int index = 0; index < selector->count(); ++index) {
        items << selector->itemText(index);
    }
    // The selector must hold exactly the ten methods in this order, which the index rows of
    // methodMatch depend on.
    QCOMPARE(items, methods);
    QCOMPARE(selector->currentIndex(), 0);
    QCOMPARE(selector->currentText(), QStringLiteral("GET"));
    // Twelve visible items exceed the ten methods, which is what methodListShowsEveryMethod relies
    // on to find every row without scrolling.
    QCOMPARE(selector->maxVisibleItems(), 12);

    const auto *send = part<QPushButton>(frame, "sendToggleBox_");
    QCOMPARE(send->text(), QStringLiteral("Send"));
    QVERIFY(send->isCheckable());
    QVERIFY(send->isChecked());
    const auto *save = part<QPushButton>(frame, "ToggleBox4");
    QCOMPARE(save->text(), QStringLiteral("Save"));
    QVERIFY(save->isCheckable());
    QVERIFY(!save->isChecked());

    const auto *address = part<QLineEdit>(frame, "restApiEdit_");
    QCOMPARE(address->text(), QStringLiteral("https://httpbin.org"));
    QVERIFY(address->hasFrame());
    QCOMPARE(address->font().family(), QStringLiteral("Segoe UI"));
    QCOMPARE(address->font().pointSize(), 12);

    for (const char *name : {"jsonMemo_", "rawMemo_"}) {
        const auto *view = part<Memo>(frame, name);
        QVERIFY2(view->toPlainText().isEmpty(), name);
        QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    const auto *list = part<QListWidget>(frame, "ListView1");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Item0"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("Item1"));
    QVERIFY(list->item(0)->icon().isNull());

    // A default-built ImageList is expected to hold, at positions 0 to 3, the icons of the four
    // tool buttons in order.
    const ImageList images;
    const QList<const char *> buttons{"ToolButton5", "ToolButton6", "ToolButton7", "ToolButton8"};
    for (int index = 0; index < buttons.size(); ++index) {
        const auto *button = part<QToolButton>(frame, buttons[index]);
        QVERIFY(button->autoRaise());
        QVERIFY(button->text().isEmpty());
        const QImage shown = button->icon().pixmap(16).toImage();
        QVERIFY2(!shown.isNull(), buttons[index]);
        // Both images are converted to ARGB32 so only their pixels are compared, not the formats
        // the two icons happened to be rendered in.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
                 images.icon(index).pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32));
    }
    QCOMPARE(part<QWidget>(frame, "TabSheet19")->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(part<PageControl>(frame, "PageControl4")->tabWidth(), 100);
}

// Each method's row must lie wholly inside the open list's viewport, so no method can be reached
// only by scrolling.
void RestFrameTest::methodListShowsEveryMethod() {
    const auto frame = shownFrame();
    QVERIFY(frame != nullptr);
    auto *selector = part<QComboBox>(*frame, "restCommandComboBox_");
    selector->showPopup();
    QAbstractItemView *list = selector->view();
    QTRY_VERIFY(list->isVisible());
    for (int row = 0; row < methods.size(); ++row) {
        const QRect item = list->visualRect(list->model()->index(row, 0));
        QVERIFY2(list->viewport()->rect().contains(item), qPrintable(methods[row]));
    }
    // Closing the popup before the panel is destroyed keeps the open list from outliving the
    // test's checks.
    selector->hidePopup();
}

void RestFrameTest::handlerBindings_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("handler");
    // Each row gives the sender's object name, the signal signature and the panel's handler
    // signature as raw strings, in the form unbind takes.
    QTest::newRow("method match") << "restCommandComboBox_"
                                  << QByteArray("editTextChanged(QString)")
                                  << QByteArray("restCommandComboBox_OnChange()");
    QTest::newRow("panel click") << "restFrame" << QByteArray("clicked()")
                                 << QByteArray("FrameClick()");
    QTest::newRow("Raw view change")
        << "rawMemo_" << QByteArray("textChanged()") << QByteArray("rawMemo_Change()");
    QTest::newRow("Tests page context menu")
        << "TabSheet19" << QByteArray("customContextMenuRequested(QPoint)")
        << QByteArray("TabSheet19ContextPopup()");
    QTest::newRow("Send") << "sendToggleBox_" << QByteArray("toggled(bool)")
                          << QByteArray("sendToggleBox_Change()");
    QTest::newRow("Save") << "ToggleBox4" << QByteArray("toggled(bool)")
                          << QByteArray("ToggleBox4Change()");
    // IdHTTP1 is the panel's HTTP client, looked up by name like any widget.
    QTest::newRow("Save client connected")
        << "IdHTTP1" << QByteArray("connected()") << QByteArray("IdHTTP1Connected()");
}

void RestFrameTest::handlerBindings() {
    QFETCH(QString, sender);
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, handler);
    TrestFrame frame;
    // The panel is its own sender for clicked(); for other names findChild searches the whole tree
    // of children.
    QObject *source = sender == frame.objectName() ? &frame : frame.findChild<QObject *>(sender);
    QVERIFY(source != nullptr);
    // A row passes only when unbind returns true for that sender, signal, panel and handler.
    QVERIFY(unbind(source, signal.constData(), &frame, handler.constData()));
}

void RestFrameTest::saveClientIsAComponentOfThePanel() {
    auto frame = std::make_unique<TrestFrame>();
    // FindDirectChildrenOnly requires the client to be a direct child of the panel, not of one of
    // its widgets.
    QPointer<HttpComponent> client =
        frame->findChild<HttpComponent *>(QStringLiteral("IdHTTP1"), Qt::FindDirectChildrenOnly);
    QVERIFY(client != nullptr);
    QVERIFY(!client->isBusy());
    frame.reset();
    // QPointer turns null when its object is destroyed, so this shows the client is deleted
    // together with the panel.
    QVERIFY(client.isNull());
}

void RestFrameTest::handlersWithoutBehaviourChangeNothing_data() {
    QTest::addColumn<QByteArray>("handler");
    for (const char *handler :
         {"FrameClick", "IdHTTP1Connected", "rawMemo_Change", "TabSheet19ContextPopup"}) {
        // These four handlers are invoked by name, so each must be declared as an invokable slot
        // of the panel.
        QTest::newRow(handler) << QByteArray(handler);
    }
}

void RestFrameTest::handlersWithoutBehaviourChangeNothing() {
    QFETCH(QByteArray, handler);
    const auto frame = shownFrame();
    QVERIFY(frame != nullptr);
    // The lowercase text still matches PUT, which puts commandIndex at 2 before the handler runs.
    part<QComboBox>(*frame, "restCommandComboBox_")->setEditText(QStringLiteral("put"));
    part<Memo>(*frame, "rawMemo_")->setPlainText(QStringLiteral("kept"));
    // Taking the snapshot after the edits makes them part of what the handler must leave
    // unchanged.
    const QStringList before = snapshot(frame.get());
    QVERIFY(QMetaObject::invokeMethod(frame.get(), handler.constData()));
    QCOMPARE(snapshot(frame.get()), before);
    // The index must still be 2, so the handler leaves the method match as it was.
    QCOMPARE(frame->commandIndex(), 2);
}

void RestFrameTest::methodMatch_data() {
    QTest::addColumn<QStringList>("picked");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("indexes");
    // picked: items picked from the list in turn; typed: text typed key by key into the
    // cleared field (null: nothing typed); indexes: commandIndex after each pick, after
    // clearing the field and after each typed key.
    QTest::newRow("DELETE picked") << QStringList{"DELETE"} << QString() << QList<int>{4};
    // The list has seven entries: -1 after clearing, -1 after each of d, e, l, e, t, and 4 once
    // the final e completes the word, case ignored.
    QTest::newRow("delete typed") << QStringList{} << "delete"
                                  << QList<int>{-1, -1, -1, -1, -1, -1, 4};
    QTest::newRow("Delete typed") << QStringList{} << "Delete"
                                  << QList<int>{-1, -1, -1, -1, -1, -1, 4};
    // The trailing blank brings the index back to -1, so a match needs the whole text, not a
    // prefix.
    QTest::newRow("DELETE with a trailing blank")
        << QStringList{} << "DELETE " << QList<int>{-1, -1, -1, -1, -1, -1, 4, -1};
    // A prefix of a method is no match, so DEL leaves -1 after every key.
    QTest::newRow("DEL typed") << QStringList{} << "DEL" << QList<int>{-1, -1, -1, -1};
    QTest::newRow("empty text") << QStringList{} << "" << QList<int>{-1};
    QTest::newRow("POST key by key") << QStringList{} << "POST" << QList<int>{-1, -1, -1, -1, 1};
    QTest::newRow("GET picked again after PUT")
        << QStringList{"PUT", "GET"} << QString() << QList<int>{2, 0};
    QTest::newRow("every other method picked")
        << QStringList{"POST", "PATCH", "HEAD", "CONNECT", "OPTIONS", "TRACE", "CUSTOM"}
        << QString() << QList<int>{1, 3, 5, 6, 7, 8, 9};
    // TRACE gives 8; clearing and typing c, u, s, t, o give -1 six times; m completes custom and
    // gives 9.
    QTest::newRow("typing over a picked method")
        << QStringList{"TRACE"} << "custom" << QList<int>{8, -1, -1, -1, -1, -1, -1, 9};
}

void RestFrameTest::methodMatch() {
    QFETCH(QStringList, picked);
    QFETCH(QString, typed);
    QFETCH(QList<int>, indexes);
    const auto frame = shownFrame();
    QVERIFY(frame != nullptr);
    auto *selector = part<QComboBox>(*frame, "restCommandComboBox_");
    QList<int> seen;
    for (const QString &method : picked) {
        QVERIFY2(pickFromList(selector, method), qPrintable(method));
        QCOMPARE(selector->currentText(), method);
        seen << frame->commandIndex();
    }
    if (!typed.isNull()) {
        // Ctrl+A selects the whole field so that Backspace clears it, and the index after clearing
        // is recorded as an entry of its own.
        QTest::keyClick(selector, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(selector, Qt::Key_Backspace);
        QVERIFY(selector->currentText().isEmpty());
        seen << frame->commandIndex();
        for (const QChar key : typed) {
            // Keys are sent as Latin-1 characters, so typed rows may hold only such text.
            QTest::keyClick(selector, key.toLatin1());
            seen << frame->commandIndex();
        }
        // The field must show exactly what was typed, so the match changes the index and not the
        // text.
        QCOMPARE(selector->currentText(), typed);
    }
    QCOMPARE(seen, indexes);
}

void RestFrameTest::arrowKeysPickMethods() {
    const auto frame = shownFrame();
    QVERIFY(frame != nullptr);
    auto *selector = part<QComboBox>(*frame, "restCommandComboBox_");
    QList<int> seen;
    // From GET at 0, four Down keys reach DELETE at 4 and one Up returns to PATCH at 3; every key
    // changes the index at once, with no list opened.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) {
        QTest::keyClick(selector, key);
        seen << frame->commandIndex();
    }
    QCOMPARE(seen, (QList<int>{1, 2, 3, 4, 3}));
    QCOMPARE(selector->currentText(), QStringLiteral("PATCH"));
}

void RestFrameTest::focusOrder() {
    const auto frame = shownFrame();
    QVERIFY(frame != nullptr);
    // Keyboard focus needs the window to be active, so the test waits for that before setting
    // focus.
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
    QWidget *selector = part<QWidget>(*frame, "restCommandComboBox_");
    selector->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), selector);
    for (const char *next : {"sendToggleBox_", "ToggleBox4", "restApiEdit_"}) {
        // Each Tab goes to the widget that has focus now, so the order walks selector, Send, Save
        // and the address in turn.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), part<QWidget>(*frame, next));
    }
}

void RestFrameTest::splitterResizesOnlyRequestPages_data() {
    QTest::addColumn<int>("delta");
    QTest::newRow("down 40") << 40;
    // A negative delta drags the splitter upward, shrinking the request pages.
    QTest::newRow("up 100") << -100;
}

void RestFrameTest::splitterResizesOnlyRequestPages() {
    QFETCH(int, delta);
    const auto frame = shownFrame();
    QVERIFY(frame != nullptr);
    auto *splitter = part<Splitter>(*frame, "Splitter3");
    const QWidget *requests = part<QWidget>(*frame, "PageControl4");
    const QWidget *responses = part<QWidget>(*frame, "PageControl5");
    // The wait ensures the drag starts from the design layout, with request pages 296 high.
    QTRY_COMPARE(requests->geometry(), QRect(1, 32, 822, 296));
    const QRect bar = part<QWidget>(*frame, "Panel4")->geometry();
    const QRect responsesBefore = responses->geometry();

    dragSplitter(splitter, delta);

    // The request pages grow by delta; for up 100 their height becomes 196 and the splitter's top
    // moves to 228.
    QCOMPARE(requests->geometry(), QRect(1, 32, 822, 296 + delta));
    QCOMPARE(splitter->geometry(), QRect(1, 328 + delta, 822, 5));
    // Only the top edge of the response pages moves by delta; their bottom stays, so they shrink
    // by what the request pages gain.
    QCOMPARE(responses->geometry(), responsesBefore.adjusted(0, delta, 0, 0));
    // The top bar must keep its place and size whatever the drag.
    QCOMPARE(part<QWidget>(*frame, "Panel4")->geometry(), bar);
}

void RestFrameTest::splitterKeepsBothSides() {
    const auto frame = shownFrame();
    QVERIFY(frame != nullptr);
    QTRY_COMPARE(part<QWidget>(*frame, "PageControl4")->height(), 296);
    // farDragFault gives an empty string when nothing is wrong; otherwise its text is what
    // QCOMPARE shows as the failure.
    QCOMPARE(farDragFault(part<Splitter>(*frame, "Splitter3"),
                          part<QWidget>(*frame, "PageControl4"),
                          part<QWidget>(*frame, "PageControl5")),
             QString());
}

void RestFrameTest::viewsAreEditable_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("view");
    QTest::newRow("JSON") << "TabSheet7"
                          << "jsonMemo_";
    QTest::newRow("Raw") << "TabSheet8"
                         << "rawMemo_";
}

void RestFrameTest::viewsAreEditable() {
    QFETCH(QString, page);
    QFETCH(QString, view);
    const auto frame = shownFrame();
    QVERIFY(frame != nullptr);
    // The page is clicked first so its view is visible and can take the mouse and keys.
    clickTab(part<QTabWidget>(*frame, "PageControl5"), page);
    auto *text = qobject_cast<Memo *>(component(frame.get(), view));
    QTRY_VERIFY(text->isVisible());
    // The spy is made after the page switch, so only changes caused by typing are counted.
    QSignalSpy changes(text, &Memo::textChanged);
    QTest::mouseClick(text->viewport(), Qt::LeftButton);
    QTest::keyClicks(text->viewport(), QStringLiteral("{\"a\": 1}"));
    QCOMPARE(text->toPlainText(), QStringLiteral("{\"a\": 1}"));
    // The typed text has eight characters, each key adding one textChanged, hence eight.
    QCOMPARE(changes.count(), 8);
}

QUORIN_TEST_MAIN(RestFrameTest)
#include "RestFrameTest.moc"
