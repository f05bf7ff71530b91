/*
 * Qt Test cases for the main window that mainFormDriver::showNewMainForm builds. They check
 * component names, classes and captions, and the section strip's captions, pages, images and tab
 * heights. They also check the starting sizes, the menu contents, how Exit and the close box end
 * the event loop, page switching, splitter drags and how an exception thrown in a handler is
 * reported. init gives every test a freshly shown window and cleanup destroys it, so no test sees
 * another's changes. Components are looked up by object name through find, which passes over
 * anything inside a Frame.
 */
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "platform/runtime/ErrorReport.h"
#include "platform/widgets/Frame.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/PageControl.h"
#include "platform/widgets/Panel.h"
#include "tests/frames/FrameProbeUnit.h"
#include "tests/support/MainFormDriverUnit.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>

namespace {

// Walks from object itself up the parent chain and answers true as soon as any link is a Frame, so
// a widget inside a request panel counts. A null object gives false.
bool insideRequestPanel(const QObject *object) {
    for (; object != nullptr; object = object->parent()) {
        if (qobject_cast<const Frame *>(object) != nullptr) {
            return true;
        }
    }
    return false;
}

// The window's own component of that name; the request panels reuse some names.
template <typename T = QWidget> T *find(const char *name) {
    // findChildren searches every level below mainForm, and the first match outside a Frame wins.
    // When all matches lie in panels, or none exist, the result is null after a warning.
    for (T *candidate : mainForm->findChildren<T *>(QString::fromLatin1(name))) {
        if (!insideRequestPanel(candidate)) {
            return candidate;
        }
    }
    qWarning("no component named %s", name);
    return nullptr;
}

// Compares the two icons only as 16 by 16 images, so icons that render the same at that size count
// as equal.
bool sameImage(const QIcon &a, const QIcon &b) {
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

} // namespace

// Each slot runs against the window shown by init, and _data slots feed one row per case to the
// slot of the same name.
class MainWindowTest : public QuorinTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void componentsCarryTheirNamesAndCaptions_data();
    void componentsCarryTheirNamesAndCaptions();
    void sectionStripShowsItsImagesOnTheLeft();
    void startsWithTheGivenPagesShownAndTheGivenSize();
    void menuHoldsEveryItem();
    void menuItemsOtherThanExitChangeNothing();
    void exitAndCloseBoxEndTheLoopWithCodeZero_data();
    void exitAndCloseBoxEndTheLoopWithCodeZero();
    void switchingSectionsOnlyChangesThePageShown();
    void aWideTabControlNeverEnlargesTheWindow();
    void splittersKeepBothSides_data();
    void splittersKeepBothSides();
    void anErrorInAHandlerIsReportedAndTheProgramGoesOn();
};

void MainWindowTest::init() {
    QuorinTest::init();
    // QVERIFY returns from init on failure, so the test body is not run against a missing window.
    QVERIFY(mainFormDriver::showNewMainForm());
}

void MainWindowTest::cleanup() {
    destroyMainForm();
}

void MainWindowTest::componentsCarryTheirNamesAndCaptions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    // The data tag is the component name. The text defaults to empty, so rows without a caption
    // expect empty text on buttons, line edits and Panels.
    const auto row = [](const char *name, const char *className, const char *text = "") {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(className)
                            << QString::fromLatin1(text);
    };
    row("StatusBar1", "QStatusBar");
    row("PageControl1", "PageControl");
    row("restPageControl_", "PageControl");
    row("graphqlPageControl_", "PageControl");
    row("realtimePageControl_", "PageControl");
    row("PageControl3", "PageControl");
    row("PageControl5", "PageControl");
    row("restFrameAddButton_", "QPushButton", "+");
    row("graphqlFrameAddButton_", "QPushButton", "+");
    row("realtimeFrameAddButton_", "QPushButton", "+");
    row("Splitter1", "Splitter");
    row("Splitter2", "Splitter");
    row("Splitter3", "Splitter");
    row("Splitter4", "Splitter");
    row("Splitter5", "Splitter");
    row("Panel5", "Panel", "Panel5");
    row("Panel6", "Panel", "Panel6");
    row("Panel7", "Panel", "Panel7");
    row("Panel12", "Panel", "Panel12");
    row("Panel13", "Panel", "Panel13");
    row("Button1", "QPushButton", "Button1");
    row("Edit1", "QLineEdit", "Edit1");
    row("TreeView1", "QTreeWidget");
    row("TreeView2", "QTreeWidget");
    row("TreeView3", "QTreeWidget");
    row("ListView1", "QListWidget");
    row("ListView2", "QListWidget");
    row("ToolBar2", "ToolBar");
    row("ToolBar3", "ToolBar");
    // Tool buttons are QAbstractButtons, so these rows also require empty button text.
    for (const char *button : {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4",
                               "ToolButton5", "ToolButton6"}) {
        row(button, "QToolButton");
    }
    // These Panels are expected to have an empty caption.
    for (const char *panel :
         {"Panel1", "Panel2", "Panel3", "Panel4", "Panel8", "Panel9", "Panel10", "Panel11"}) {
        row(panel, "Panel");
    }
}

void MainWindowTest::componentsCarryTheirNamesAndCaptions() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QWidget *widget = find(qPrintable(name));
    QVERIFY2(widget != nullptr, qPrintable(name));
    // inherits goes by the meta-object, so a subclass of className passes, and on failure the
    // message shows the real class.
    QVERIFY2(widget->inherits(qPrintable(className)), widget->metaObject()->className());
    // Only buttons, line edits and Panels have their text compared, and the other classes ignore
    // the text column.
    if (auto *button = qobject_cast<QAbstractButton *>(widget); button != nullptr) {
        QCOMPARE(button->text(), text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(widget); edit != nullptr) {
        QCOMPARE(edit->text(), text);
    } else if (auto *panel = qobject_cast<Panel *>(widget); panel != nullptr) {
        QCOMPARE(panel->caption(), text);
    }
}

void MainWindowTest::sectionStripShowsItsImagesOnTheLeft() {
    auto *strip = find<PageControl>("PageControl1");
    const ImageList *images = find<ImageList>("iconImageList");
    QVERIFY(images != nullptr);
    // Tab i shows image i + 2, so the five tabs use images 2 to 6. For example, the REST tab uses
    // image 2.
    QCOMPARE(images->count(), 8);
    QCOMPARE(strip->tabPosition(), QTabWidget::West);
    const QStringList captions{QStringLiteral("  REST  "), QStringLiteral("GraphQL "),
                               QStringLiteral("Realtime"), QStringLiteral("  Docs  "),
                               QStringLiteral("Setting")};
    const QStringList pages{QStringLiteral("restTabSheet"), QStringLiteral("graphQLTabSheet"),
                            QStringLiteral("realtimeTabSheet"), QStringLiteral("docsTabSheet"),
                            QStringLiteral("settingTabSheet")};
    QCOMPARE(strip->count(), 5);
    for (int i = 0; i < strip->count(); ++i) {
        QCOMPARE(strip->tabText(i), captions[i]);
        QCOMPARE(strip->widget(i)->objectName(), pages[i]);
        QVERIFY2(sameImage(strip->tabIcon(i), images->icon(i + 2)), qPrintable(captions[i]));
        // With the strip on the west side, each tab is 64 pixels high.
        QCOMPARE(strip->tabBar()->tabRect(i).height(), 64);
    }
}

void MainWindowTest::startsWithTheGivenPagesShownAndTheGivenSize() {
    QCOMPARE(mainForm->size(), QSize(1316, 856));
    // The client area is what the menu bar leaves: the section strip and the status bar.
    QCOMPARE(find("allMainMenu_")->height(), 20);
    const QRect strip = mainForm->centralWidget()->geometry();
    // The strip and the status bar together fill everything below the 20-pixel menu bar: 856 - 20
    // = 836 pixels high, starting at y = 20.
    QCOMPARE(strip.united(find("StatusBar1")->geometry()), QRect(0, 20, 1316, 836));
    QCOMPARE(find<PageControl>("PageControl1")->currentWidget()->objectName(),
             QStringLiteral("restTabSheet"));
    QCOMPARE(find<PageControl>("PageControl3")->currentWidget()->objectName(),
             QStringLiteral("TabSheet12"));
    QCOMPARE(find<PageControl>("PageControl5")->currentWidget()->objectName(),
             QStringLiteral("TabSheet5"));
    QCOMPARE(find("restPageControl_")->width(), 795);
    QCOMPARE(find("StatusBar1")->height(), 22);
    QCOMPARE(find("Panel5")->height(), 48);
    QCOMPARE(find("Panel8")->height(), 468);
    QCOMPARE(find("Panel3")->width(), 755);
    QCOMPARE(find("Edit1")->geometry(), QRect(14, 393, 49, 23));
    QCOMPARE(find("Button1")->geometry(), QRect(37, 10, 256, 53));
    QCOMPARE(find<PageControl>("restPageControl_")->tabsClosable(), false);
}

void MainWindowTest::menuHoldsEveryItem() {
    const QList<QPair<QString, QStringList>> expected{
        {QStringLiteral("File"),
         {QStringLiteral("New"), QStringLiteral("Open"), QStringLiteral("Save"),
          QStringLiteral("Save As"), QString(), QStringLiteral("Exit")}},
        {QStringLiteral("Tool"),
         {QStringLiteral("Start Auto Test"), QStringLiteral("Stop Auto Test")}},
        {QStringLiteral("Help"), {QStringLiteral("Help"), QString(), QStringLiteral("About")}},
    };
    // The menu bar's actions are its top-level menus, in order.
    const QList<QAction *> menus = find<QMenuBar>("allMainMenu_")->actions();
    QCOMPARE(menus.size(), expected.size());
    for (int m = 0; m < menus.size(); ++m) {
        QCOMPARE(menus[m]->text(), expected[m].first);
        const QList<QAction *> items = menus[m]->menu()->actions();
        QCOMPARE(items.size(), expected[m].second.size());
        for (int i = 0; i < items.size(); ++i) {
            // An empty expected entry stands for a separator, whose text must also be empty.
            QCOMPARE(items[i]->isSeparator(), expected[m].second[i].isEmpty());
            QCOMPARE(items[i]->text(), expected[m].second[i]);
        }
    }
}

void MainWindowTest::menuItemsOtherThanExitChangeNothing() {
    auto *file = find<QMenu>("MenuItem1");
    // The File menu is popped up once and closed before any of its items are triggered.
    file->popup(QPoint(0, 0));
    QTRY_VERIFY(file->isVisible());
    file->close();
    // Every item but MenuItem12 is triggered directly, and each time the window must stay visible.
    for (const char *item : {"MenuItem3", "MenuItem9", "MenuItem10", "MenuItem11", "MenuItem13",
                             "MenuItem15", "MenuItem7", "MenuItem8"}) {
        find<QAction>(item)->trigger();
        QVERIFY2(mainForm->isVisible(), item);
    }
    // No item may switch the section strip away from its first page.
    QCOMPARE(find<PageControl>("PageControl1")->currentIndex(), 0);
}

void MainWindowTest::exitAndCloseBoxEndTheLoopWithCodeZero_data() {
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("File > Exit") << true;
    QTest::newRow("close box") << false;
}

void MainWindowTest::exitAndCloseBoxEndTheLoopWithCodeZero() {
    QFETCH(bool, byMenu);
    // The single-shot timer runs the action only after exec has started the loop, so the close
    // ends a running loop. Closing beforehand would leave exec nothing to end it.
    QTimer::singleShot(0, mainForm, [byMenu] {
        if (byMenu) {
            find<QAction>("MenuItem12")->trigger();
        } else {
            mainForm->close();
        }
    });
    // The exit code of the loop must be 0 in both cases.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!mainForm->isVisible());
}

void MainWindowTest::switchingSectionsOnlyChangesThePageShown() {
    auto *strip = find<PageControl>("PageControl1");
    auto *address = find<QLineEdit>("Edit1");
    // Text typed before the switches must survive them, giving "Edit1typed".
    QTest::keyClicks(address, QStringLiteral("typed"));
    // Tabs are clicked at their centres in the order 1, 2, 3, 4 and back to 0.
    for (int i : {1, 2, 3, 4, 0}) {
        QTest::mouseClick(strip->tabBar(), Qt::LeftButton, {},
                          strip->tabBar()->tabRect(i).center());
        QCOMPARE(strip->currentIndex(), i);
    }
    QCOMPARE(address->text(), QStringLiteral("Edit1typed"));
    QCOMPARE(find<PageControl>("PageControl3")->currentWidget()->objectName(),
             QStringLiteral("TabSheet12"));
}

void MainWindowTest::aWideTabControlNeverEnlargesTheWindow() {
    const QSize before = mainForm->size();
    const QSize minimumBefore = mainForm->minimumSizeHint();
    auto *tabs = find<PageControl>("graphqlPageControl_");
    // 1670 is wider than the 1316-pixel window, and processEvents lets the layout react before the
    // sizes are compared.
    tabs->setMinimumWidth(1670);
    QApplication::processEvents();
    QCOMPARE(mainForm->size(), before);
    QCOMPARE(mainForm->minimumSizeHint(), minimumBefore);
    // The tab control keeps the full width, while the window's size and minimum size hint do not
    // grow.
    QCOMPARE(tabs->width(), 1670);
}

void MainWindowTest::splittersKeepBothSides_data() {
    // Each row gives the strip page to show, the splitter, the widget it sizes and the widget on
    // its other side.
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("splitter");
    QTest::addColumn<QString>("sized");
    QTest::addColumn<QString>("rest");
    QTest::newRow("REST, tabs and side pane") << 0 << "Splitter2"
                                              << "restPageControl_"
                                              << "PageControl3";
    QTest::newRow("Docs, left and right") << 3 << "Splitter3"
                                          << "Panel3"
                                          << "Panel4";
    QTest::newRow("Docs, upper and lower") << 3 << "Splitter5"
                                           << "Panel8"
                                           << "Panel9";
}

void MainWindowTest::splittersKeepBothSides() {
    QFETCH(int, section);
    QFETCH(QString, splitter);
    QFETCH(QString, sized);
    QFETCH(QString, rest);
    // The page is switched first, and QTRY waits for the far side to be shown before the drag.
    find<PageControl>("PageControl1")->setCurrentIndex(section);
    QWidget *remainder = find(qPrintable(rest));
    QTRY_VERIFY(remainder->isVisible());
    // The test passes only when farDragFault returns an empty string.
    QCOMPARE(
        frameProbe::farDragFault(find(qPrintable(splitter)), find(qPrintable(sized)), remainder),
        QString());
}

void MainWindowTest::anErrorInAHandlerIsReportedAndTheProgramGoesOn() {
    QStringList reports;
    // The collecting presenter records "caption: text" and stays in place until the previous one
    // is restored.
    const auto previous =
        ErrorReport::setPresenter([&reports](const QString &caption, const QString &text) {
            reports << caption + ": " + text;
        });
    for (int i = 0; i < 2; ++i) {
        // Two throws are queued, so the second report shows the loop went on after the first.
        QTimer::singleShot(0, mainForm, [] { throw std::runtime_error("disk on fire"); });
    }
    QTRY_COMPARE(reports.size(), 2);
    ErrorReport::setPresenter(previous);
    // Both reports carry the caption "quorin" and the exception's message.
    QCOMPARE(reports, QStringList(2, QStringLiteral("quorin: disk on fire")));
    QVERIFY(mainForm->isVisible());
}

QUORIN_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
