/*
 * Qt Test cases for RequestSection, the tab handling of the main window's REST, GraphQL and
 * Realtime sections. Tests show a section's page and click its "+" and close buttons as a user
 * would. They then check the section against the expected panel names in tab order and the
 * expected pool of free names. verifySection and verifyPlacement hold every rule that must hold
 * between any two events, and a seeded random walk checks them against a plain model.
 * FailingSectionHost builds a separate section whose panel factory throws on demand, to show that
 * a failed add changes nothing.
 */
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "platform/runtime/ErrorReport.h"
#include "platform/widgets/Frame.h"
#include "platform/widgets/ImageButton.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/PageControl.h"
#include "platform/widgets/TabSheet.h"
#include "tests/support/MainFormDriverUnit.h"
#include "tests/support/TestSupport.h"

#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>

#include <new>
#include <stdexcept>

namespace {

// The values index the prefixes table and the random test's model array.
enum SectionId { Rest, Graphql, Realtime };

// Any id other than Rest or Graphql gives the Realtime section.
RequestSection &section(int id) {
    switch (id) {
    case Rest:
        return mainForm->restSection();
    case Graphql:
        return mainForm->graphqlSection();
    default:
        return mainForm->realtimeSection();
    }
}

// Joins the section's prefix and the number: nameOf(Graphql, 3) gives "graphqlFrameName3". The id
// must be 0, 1 or 2, as it indexes the table unchecked.
QString nameOf(int id, int number) {
    static const char *const prefixes[] = {"restFrameName", "graphqlFrameName", "realFrameName"};
    return QString::fromLatin1(prefixes[id]) + QString::number(number);
}

QStringList namesOf(int id, std::initializer_list<int> numbers) {
    QStringList names;
    for (int number : numbers) {
        names << nameOf(id, number);
    }
    return names;
}

QStringList panelNames(const RequestSection &s) {
    QStringList names;
    // Names come in the order frames() returns them, which the tests treat as tab order.
    for (const Frame *panel : s.frames()) {
        names << panel->objectName();
    }
    return names;
}

// Shows the section's page, as a user who wants to click in it would.
void showSection(const RequestSection &s) {
    auto *strip = mainForm->findChild<PageControl *>(QStringLiteral("PageControl1"));
    // The page is only switched when needed, and processEvents lets its layout and visibility
    // settle before the clicks land.
    if (strip->currentWidget() != s.controls().sectionPage) {
        strip->setCurrentWidget(s.controls().sectionPage);
        QApplication::processEvents();
    }
}

void clickAdd(const RequestSection &s) {
    showSection(s);
    QTest::mouseClick(s.controls().addButton, Qt::LeftButton);
}

void clickClose(const RequestSection &s, int position) {
    showSection(s);
    // The position must be below maxTabs, as it indexes removeButtons directly.
    ImageButton *button = s.removeButtons()[static_cast<size_t>(position)];
    QVERIFY(button->isVisible());
    // Clicked where the user sees it: the button must be the topmost control there.
    const QPoint centre = button->geometry().center();
    // The button is a child of the section page, so its geometry centre is in page coordinates,
    // and childAt finds the button only if nothing covers it there.
    QCOMPARE(s.controls().sectionPage->childAt(centre), button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void addTabs(const RequestSection &s, int count) {
    for (int i = 0; i < count; ++i) {
        clickAdd(s);
    }
}

// Checks every rule that holds between any two events against the expected names
// of the panels in tab order and of the pool.
void verifySection(const RequestSection &s, const QStringList &panels, const QStringList &pool) {
    const int n = static_cast<int>(panels.size());
    const PageControl *tabs = s.controls().tabControl;
    QCOMPARE(tabs->count(), n);
    QCOMPARE(panelNames(s), panels);
    QCOMPARE(s.frameNames(), pool);
    for (int k = 0; k < n; ++k) {
        // Panel k must sit on tab page k and carry Tag k, so the tags are renumbered after every
        // close.
        QCOMPARE(s.frames()[k]->parentWidget(), tabs->widget(k));
        QCOMPARE(s.frames()[k]->property("Tag").toInt(), k);
    }
    for (int k = 0; k < RequestSection::maxTabs; ++k) {
        const ImageButton *button = s.removeButtons()[static_cast<size_t>(k)];
        // Every one of the maxTabs buttons keeps Tag tagBase + k, whatever the tab count.
        QCOMPARE(button->property("Tag").toInt(), s.values().tagBase + k);
        // Close buttons show only with at least two tabs, and only for existing tabs: three tabs
        // show buttons 0 to 2, one tab shows none.
        QCOMPARE(button->isVisibleTo(s.controls().sectionPage), n >= 2 && k < n);
    }
    // The "+" is enabled only while there are fewer than maxTabs tabs.
    QCOMPARE(s.controls().addButton->isEnabled(), n < RequestSection::maxTabs);
}

void verifyPlacement(const RequestSection &s) {
    const int n = s.controls().tabControl->count();
    const int width = s.values().tabWidth;
    // With REST's tab width of 70 and three tabs, the "+" stands at x = 230 and the tab control
    // needs at least 280 pixels.
    QCOMPARE(s.controls().addButton->x(), n * width + 20);
    QCOMPARE(s.controls().tabControl->minimumWidth(), n * width + 70);
}

// A request section of its own, outside the main window, whose panel factory fails
// on demand as a failed allocation or a missing layout would.
struct FailingSectionHost {
    FailingSectionHost() {
        // Lays the controls out as on a section page: a 795-pixel tab control with one page and
        // 70-pixel tabs, and the "+" at (720, 1).
        tabs->setGeometry(0, 0, 795, 400);
        tabs->addTab(firstPage, QString());
        tabs->setTabWidth(70);
        add->setGeometry(720, 1, 25, 20);
        const auto ignore = [](QObject *) {};
        section.setUp(&images, &sectionPage, ignore, ignore, ignore);
        // Each click adds a tab and then applies the control rule, so the buttons and the "+"
        // reflect the new count.
        QObject::connect(add, &QPushButton::clicked, &sectionPage, [this] {
            section.addTab();
            section.applyControlRule();
        });
        // The page is shown at 900 by 400, so mouse clicks can reach the "+".
        sectionPage.resize(900, 400);
        sectionPage.show();
    }

    // Reads failure at every add: one value throws std::bad_alloc, another throws a runtime_error,
    // and anything else yields a new Frame.
    Frame *createPanel() const {
        if (failure == "out of memory") {
            throw std::bad_alloc();
        }
        if (failure == "other error") {
            throw std::runtime_error("no layout for the panel");
        }
        return new Frame();
    }

    // Everything a user or a later close could see of the section.
    QStringList state() const {
        // The window count catches a panel that was left behind as a window of its own.
        QStringList lines{QStringLiteral("current %1").arg(tabs->currentIndex()),
                          QStringLiteral("pool %1").arg(section.frameNames().join(u' ')),
                          QStringLiteral("+ at %1 enabled %2, minimum width %3")
                              .arg(add->x())
                              .arg(add->isEnabled())
                              .arg(tabs->minimumWidth()),
                          QStringLiteral("windows %1").arg(QApplication::topLevelWidgets().size())};
        for (int k = 0; k < tabs->count(); ++k) {
            // Page and parent addresses are recorded, so a page that was replaced by a new one
            // shows up even when it looks the same.
            lines << QStringLiteral("page %1 '%2' %3")
                         .arg(k)
                         .arg(tabs->tabText(k))
                         .arg(reinterpret_cast<quintptr>(tabs->widget(k)));
        }
        for (const Frame *panel : section.frames()) {
            lines << QStringLiteral("panel %1 tag %2 on %3")
                         .arg(panel->objectName())
                         .arg(panel->tag())
                         .arg(reinterpret_cast<quintptr>(panel->parentWidget()));
        }
        for (const ImageButton *button : section.removeButtons()) {
            lines << QStringLiteral("close %1 shown %2")
                         .arg(button->tag())
                         .arg(button->isVisibleTo(&sectionPage));
        }
        return lines;
    }

    QString failure;
    QWidget sectionPage;
    PageControl *tabs = new PageControl(&sectionPage);
    TabSheet *firstPage = new TabSheet();
    QPushButton *add = new QPushButton(QStringLiteral("+"), &sectionPage);
    ImageList images;
    // The factory lambda calls createPanel, so a change to failure takes effect at the next add.
    RequestSection section{{tabs, add, &sectionPage, firstPage},
                           {QStringLiteral("hostFrameName"), 0, 70, 48},
                           [this] { return createPanel(); }};
};

} // namespace

// Each slot runs on the sections of the window shown by init, and the _data slots that call
// sections_data run a case once per section.
class RequestSectionTest : public QuorinTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sections_data();
    void setUpGivesEachSectionOneTab_data() { sections_data(); }
    void setUpGivesEachSectionOneTab();
    void setUpPlacesOnlyTheRestAddButton();
    void addingFillsTheSectionUpToTwenty_data() { sections_data(); }
    void addingFillsTheSectionUpToTwenty();
    void closing_data();
    void closing();
    void namesAreReusedFirstInFirstOut_data() { sections_data(); }
    void namesAreReusedFirstInFirstOut();
    void closeButtonsStandOverTheRightEndOfTheirTabs_data() { sections_data(); }
    void closeButtonsStandOverTheRightEndOfTheirTabs();
    void hoverHighlightsTheCloseButton();
    void aResizeWithoutNewTabsMovesNothing();
    void changesInOneSectionLeaveTheOthersAlone();
    void randomAddsAndClosesKeepEveryRule();
    void aFailedAddLeavesTheSectionAsItWas_data();
    void aFailedAddLeavesTheSectionAsItWas();
};

void RequestSectionTest::init() {
    QuorinTest::init();
    QVERIFY(mainFormDriver::showNewMainForm());
}

void RequestSectionTest::cleanup() {
    destroyMainForm();
}

void RequestSectionTest::sections_data() {
    QTest::addColumn<int>("id");
    QTest::newRow("REST") << int(Rest);
    QTest::newRow("GraphQL") << int(Graphql);
    QTest::newRow("Realtime") << int(Realtime);
}

void RequestSectionTest::setUpGivesEachSectionOneTab() {
    QFETCH(int, id);
    const RequestSection &s = section(id);
    // A new section has one tab named after 0 and a pool of 1 to 19 in order.
    verifySection(s, namesOf(id, {0}),
                  namesOf(id, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    // REST tabs are 70 pixels wide and the other sections' tabs 80.
    QCOMPARE(s.controls().tabControl->tabWidth(), id == Rest ? 70 : 80);
    QCOMPARE(s.frames()[0]->parentWidget(), s.controls().firstTabPage);
    for (int k = 0; k < RequestSection::maxTabs; ++k) {
        const ImageButton *button = s.removeButtons()[static_cast<size_t>(k)];
        QCOMPARE(button->parentWidget(), s.controls().sectionPage);
        // Every close button lies on the section page at k * tabWidth + closeButtonOffset, 5
        // pixels down and 16 pixels square, and is not highlighted.
        QCOMPARE(button->geometry(),
                 QRect(k * s.values().tabWidth + s.values().closeButtonOffset, 5, 16, 16));
        QCOMPARE(button->imageIndex(), 0);
    }
}

void RequestSectionTest::setUpPlacesOnlyTheRestAddButton() {
    // Drops the window that init showed and creates one without the driver's show step, so the
    // positions are checked as set up.
    destroyMainForm();
    createMainForm();
    // REST's "+" follows its single tab: 1 * 70 + 20 = 90. The other sections' buttons stay at
    // 720.
    QCOMPARE(mainForm->restSection().controls().addButton->pos(), QPoint(90, 1));
    QCOMPARE(mainForm->graphqlSection().controls().addButton->pos(), QPoint(720, 1));
    QCOMPARE(mainForm->realtimeSection().controls().addButton->pos(), QPoint(720, 1));
    // The first Realtime panel lies below the splitter of its page.
    QCOMPARE(mainForm->realtimeSection().frames()[0]->y(), 8);
}

void RequestSectionTest::addingFillsTheSectionUpToTwenty() {
    QFETCH(int, id);
    const RequestSection &s = section(id);
    QStringList panels = namesOf(id, {0});
    QStringList pool = s.frameNames();
    for (int n = 2; n <= RequestSection::maxTabs; ++n) {
        clickAdd(s);
        // Each add takes the first name of the pool, moves to the new tab and captions it with a
        // single space.
        panels << pool.takeFirst();
        verifySection(s, panels, pool);
        verifyPlacement(s);
        QCOMPARE(s.controls().tabControl->currentIndex(), n - 1);
        QCOMPARE(s.controls().tabControl->tabText(n - 1), QStringLiteral(" "));
    }
    // A click at twenty tabs hits a disabled "+" and changes nothing, and the pool stays empty.
    clickAdd(s);
    verifySection(s, panels, {});
}

void RequestSectionTest::closing_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<int>>("remaining");
    // Each row gives the section, the number of tabs to reach, the position to close and the
    // numbers of the names that must remain.
    QTest::newRow("REST last of three") << int(Rest) << 3 << 2 << QList<int>{0, 1};
    QTest::newRow("GraphQL first of three") << int(Graphql) << 3 << 0 << QList<int>{1, 2};
    QTest::newRow("Realtime middle of three") << int(Realtime) << 3 << 1 << QList<int>{0, 2};
    QTest::newRow("REST one of two") << int(Rest) << 2 << 1 << QList<int>{0};
    QTest::newRow("GraphQL first of two") << int(Graphql) << 2 << 0 << QList<int>{1};
    QTest::newRow("REST one of twenty")
        << int(Rest) << 20 << 7
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
}

void RequestSectionTest::closing() {
    QFETCH(int, id);
    QFETCH(int, tabs);
    QFETCH(int, position);
    QFETCH(QList<int>, remaining);
    const RequestSection &s = section(id);
    // The section starts with one tab, so tabs - 1 adds are needed.
    addTabs(s, tabs - 1);
    QStringList pool = s.frameNames();
    const QString closedName = s.frames()[position]->objectName();
    QPointer<Frame> closedPanel = s.frames()[position];
    QPointer<QWidget> closedPage = s.controls().tabControl->widget(position);

    clickClose(s, position);

    QStringList panels;
    for (int number : remaining) {
        panels << nameOf(id, number);
    }
    // The closed panel's name goes to the end of the pool.
    pool << closedName;
    verifySection(s, panels, pool);
    verifyPlacement(s);
    // The QPointers are null only if the panel and its page were destroyed by the time the click
    // returned, not merely hidden.
    QVERIFY(closedPanel.isNull());
    QVERIFY(closedPage.isNull());
}

void RequestSectionTest::namesAreReusedFirstInFirstOut() {
    QFETCH(int, id);
    const RequestSection &s = section(id);
    // After two adds the panels are 0, 1, 2. Closing position 1 sends name 1 to the end of the
    // pool, and the next add takes 3, not 1.
    addTabs(s, 2);
    clickClose(s, 1);
    clickAdd(s);
    verifySection(s, namesOf(id, {0, 2, 3}),
                  namesOf(id, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 1}));
    clickClose(s, 0);
    // After position 0 closes, the panel moved into its place is renumbered to Tag 0, and name 0
    // becomes the pool's last name.
    QCOMPARE(s.frames()[0]->property("Tag").toInt(), 0);
    QCOMPARE(s.frameNames().last(), nameOf(id, 0));
}

void RequestSectionTest::closeButtonsStandOverTheRightEndOfTheirTabs() {
    QFETCH(int, id);
    const RequestSection &s = section(id);
    showSection(s);
    // The "+" stands in front of the tab row, right of the last tab.
    QPushButton *add = s.controls().addButton;
    QCOMPARE(s.controls().sectionPage->childAt(
                 add->mapTo(s.controls().sectionPage, add->rect().center())),
             add);
    addTabs(s, RequestSection::maxTabs - 1);
    const QTabBar *bar = s.controls().tabControl->tabBar();
    QWidget *page = s.controls().sectionPage;
    const int width = s.values().tabWidth;
    for (int k = 0; k < RequestSection::maxTabs; ++k) {
        // The tab's rectangle is mapped into page coordinates, to match the close buttons'
        // geometry.
        const QRect tab(bar->mapTo(page, bar->tabRect(k).topLeft()), bar->tabRect(k).size());
        QCOMPARE(tab.left(), k * width);
        QCOMPARE(tab.width(), width);
        const QRect button = s.removeButtons()[static_cast<size_t>(k)]->geometry();
        QVERIFY(tab.contains(button));
        // With REST's 70-pixel tabs, tab 2 spans x 140 to 209, so its button's right edge must be
        // at 203.
        QCOMPARE(tab.right() - button.right(), 6);
        // Tabs past the window's edge are clipped with the tab control.
        if (page->rect().contains(button)) {
            QCOMPARE(page->childAt(button.center()), s.removeButtons()[static_cast<size_t>(k)]);
        }
    }
}

void RequestSectionTest::hoverHighlightsTheCloseButton() {
    const RequestSection &s = section(Rest);
    addTabs(s, 2);
    ImageButton *button = s.removeButtons()[1];
    QTest::mouseMove(button);
    // Image 1 is the highlight while the mouse is over the button, and image 0 returns once it
    // leaves.
    QTRY_COMPARE(button->imageIndex(), 1);
    QTest::mouseMove(s.frames()[0], QPoint(300, 300));
    QTRY_COMPARE(button->imageIndex(), 0);
    QTest::mouseMove(button);
    QTRY_COMPARE(button->imageIndex(), 1);
    // After the close the button stands over the tab that moved into its place and
    // keeps its highlight until the mouse leaves it.
    QTest::mouseClick(button, Qt::LeftButton);
    // Closing tab 1 of three leaves two tabs.
    QCOMPARE(s.controls().tabControl->count(), 2);
    QCOMPARE(button->imageIndex(), 1);
}

void RequestSectionTest::aResizeWithoutNewTabsMovesNothing() {
    const RequestSection &s = section(Rest);
    addTabs(s, 2);
    // A bigger window must not move the "+" or change the minimum width, and the tab control stays
    // 795 pixels wide.
    mainForm->resize(1500, 900);
    QApplication::processEvents();
    verifyPlacement(s);
    QCOMPARE(s.controls().tabControl->width(), 795);
}

void RequestSectionTest::changesInOneSectionLeaveTheOthersAlone() {
    // GraphQL gets four tabs first, and the later REST changes must leave both its panels and its
    // "+" where they were.
    addTabs(section(Graphql), 3);
    const QPoint graphqlAdd = section(Graphql).controls().addButton->pos();
    addTabs(section(Rest), 4);
    clickClose(section(Rest), 2);
    verifySection(section(Graphql), namesOf(Graphql, {0, 1, 2, 3}),
                  namesOf(Graphql, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    QCOMPARE(section(Graphql).controls().addButton->pos(), graphqlAdd);
    // Realtime still has its single tab and its own pool.
    verifySection(section(Realtime), namesOf(Realtime, {0}), section(Realtime).frameNames());
}

void RequestSectionTest::randomAddsAndClosesKeepEveryRule() {
    // A plain model of the three sections: the panels' names in tab order and the pool.
    struct Model {
        QStringList panels;
        QStringList pool;
    };
    // Wide enough for twenty tabs in every section, so that every button can be clicked.
    mainForm->resize(1900, 900);
    std::array<Model, 3> model;
    for (int id : {Rest, Graphql, Realtime}) {
        model[id] = {panelNames(section(id)), section(id).frameNames()};
    }
    // A fixed seed makes a failure repeat at the same step.
    QRandomGenerator random(20261212);
    for (int step = 0; step < 2500; ++step) {
        const int id = static_cast<int>(random.bounded(3));
        const RequestSection &s = section(id);
        Model &m = model[id];
        if (random.bounded(2) == 0) {
            clickAdd(s);
            // An add at twenty tabs clicks a disabled "+", so the model does not change either.
            if (m.panels.size() < RequestSection::maxTabs) {
                m.panels << m.pool.takeFirst();
            }
        } else if (m.panels.size() > 1) {
            const int position = static_cast<int>(random.bounded(m.panels.size()));
            clickClose(s, position);
            m.pool << m.panels.takeAt(position);
        } else {
            continue;
        }
        // All three sections are checked after every step, so a change that leaks into another
        // section is caught at once.
        for (int other : {Rest, Graphql, Realtime}) {
            verifySection(section(other), model[other].panels, model[other].pool);
        }
        verifyPlacement(s);
        // The walk stops at the first failure and names its step.
        if (QTest::currentTestFailed()) {
            qWarning("failed at step %d", step);
            return;
        }
    }
}

void RequestSectionTest::aFailedAddLeavesTheSectionAsItWas_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("report");
    // Each row gives the failure to raise and the single report it must produce.
    QTest::newRow("out of memory") << "out of memory"
                                   << "quorin: std::bad_alloc";
    QTest::newRow("other error") << "other error"
                                 << "quorin: no layout for the panel";
}

void RequestSectionTest::aFailedAddLeavesTheSectionAsItWas() {
    QFETCH(QString, failure);
    QFETCH(QString, report);
    FailingSectionHost host;
    QVERIFY(QTest::qWaitForWindowExposed(&host.sectionPage));
    // Two clicks make three tabs, named 0 to 2, leaving 3 to 19 in the pool. The current tab is
    // then set back to 0, so a failed add that moved it would show in state.
    QTest::mouseClick(host.add, Qt::LeftButton);
    QTest::mouseClick(host.add, Qt::LeftButton);
    host.tabs->setCurrentIndex(0);
    const QStringList before = host.state();

    QStringList reports;
    const auto previous =
        ErrorReport::setPresenter([&reports](const QString &caption, const QString &text) {
            reports << caption + ": " + text;
        });
    host.failure = failure;
    // This click throws inside the panel factory, and the presenter must get exactly one report
    // while state stays as it was.
    QTest::mouseClick(host.add, Qt::LeftButton);
    ErrorReport::setPresenter(previous);
    QCOMPARE(reports, QStringList{report});
    QCOMPARE(host.state(), before);

    // The section goes on as if the click had not been: the next add takes the next
    // name, and closes free the right panels.
    host.failure.clear();
    // The next add takes hostFrameName3, leaving a pool of 4 to 19.
    QTest::mouseClick(host.add, Qt::LeftButton);
    const RequestSection &s = host.section;
    QStringList pool;
    for (int number = 4; number < RequestSection::maxTabs; ++number) {
        pool << QStringLiteral("hostFrameName%1").arg(number);
    }
    QCOMPARE(s.frameNames(), pool);
    // closeTab(1) closes hostFrameName1, leaving 0, 2, 3, and closeTab(2) then closes
    // hostFrameName3. Names 1 and 3 go to the end of the pool in that order.
    QVERIFY(host.section.closeTab(1));
    QVERIFY(host.section.closeTab(2));
    // applyControlRule is called here by hand, as the click handler does after an add, before
    // verifySection checks the buttons.
    host.section.applyControlRule();
    verifySection(
        s, {QStringLiteral("hostFrameName0"), QStringLiteral("hostFrameName2")},
        pool + QStringList{QStringLiteral("hostFrameName1"), QStringLiteral("hostFrameName3")});
}

QUORIN_TEST_MAIN(RequestSectionTest)
#include "RequestSectionTest.moc"
