#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "frames/RestFrameUnit.h"
#include "platform/http/HttpComponent.h"
#include "platform/runtime/ErrorReport.h"
#include "platform/widgets/ImageButton.h"
#include "platform/widgets/PageControl.h"
#include "tests/support/ExitProbeRunUnit.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/MainFormDriverUnit.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

using namespace mainFormDriver;

namespace {

QPushButton *saveToggle(int position) {
    return restPanel(position)->findChild<QPushButton *>(QStringLiteral("ToggleBox4"));
}

// The "Save" fetch's server. "/" answers with its number, so a test can tell the
// fetches apart; "/held" answers so too, once the test releases heldGate; "/status/N"
// answers with that status; "/silent" never answers; "/endless" sends a body without end.
const QByteArray heldGate = "held";

class Site {
public:
    Site() : server_([this](const LoopbackRequest &request) { return answer(request); }) {}

    LoopbackServer &server() { return server_; }

private:
    LoopbackResponse answer(const LoopbackRequest &request) {
        if (request.target.startsWith("/status/")) {
            return LoopbackResponse::text("error page", "text/html", request.target.mid(8).toInt());
        }
        LoopbackResponse response =
            LoopbackResponse::text("page " + QByteArray::number(++served_), "text/html");
        if (request.target == "/held") {
            response.gate = heldGate;
        } else if (request.target == "/silent") {
            response.delay = std::chrono::hours(1);
        } else if (request.target == "/endless") {
            response.body = QByteArray(16 * 1024, 'x');
            response.endless = true;
            response.repeatEvery = std::chrono::milliseconds(5);
        }
        return response;
    }

    std::atomic<int> served_{0};
    LoopbackServer server_;
};

// Records the error reports instead of showing them, while it lives.
class ReportRecorder {
public:
    ReportRecorder()
        : previous_(ErrorReport::setPresenter([this](const QString &caption, const QString &text) {
              reports << caption << text;
          })) {}
    ~ReportRecorder() { ErrorReport::setPresenter(previous_); }

    QStringList reports;

private:
    ErrorReport::Presenter previous_;
};

// Should the fetches not end as they must, the server ends them once the hang bound
// has passed, so that the test fails instead of waiting for ever.
void stopLater(Site &site) {
    QTimer::singleShot(hangBound, mainForm, [&site] { site.server().stop(); });
}

// Runs the action from the event loop, and so from inside a fetch that waits, once the
// condition holds; or once the hang bound has passed, so that the test fails on its
// checks instead of hanging.
void whenTrue(const std::function<bool()> &condition, const std::function<void()> &action) {
    auto *poll = new QTimer(mainForm);
    const QDeadlineTimer deadline(hangBound);
    QObject::connect(poll, &QTimer::timeout, mainForm, [poll, deadline, condition, action] {
        if (!condition() && !deadline.hasExpired()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        action();
    });
    poll->start(0);
}

void whenRequested(Site &site, int count, const std::function<void()> &action) {
    whenTrue([&site, count] { return site.server().requests().size() >= count; }, action);
}

QList<QPointer<TrestFrame>> restPanels() {
    QList<QPointer<TrestFrame>> panels;
    for (Frame *panel : mainForm->restSection().frames()) {
        panels.append(static_cast<TrestFrame *>(panel));
    }
    return panels;
}

// The indexes of the panels that are still alive.
QList<int> alive(const QList<QPointer<TrestFrame>> &panels) {
    QList<int> indexes;
    for (int i = 0; i < panels.size(); ++i) {
        if (!panels[i].isNull()) {
            indexes.append(i);
        }
    }
    return indexes;
}

// What a close leaves behind in the REST section: each panel's Tag is its position,
// the names of the panels and the pool are the 20 names, and exactly the close
// buttons of the tabs there are show (none for a single tab).
bool sectionIsWhole() {
    const RequestSection &section = mainForm->restSection();
    QStringList names = section.frameNames();
    for (int position = 0; position < section.frames().size(); ++position) {
        if (section.frames()[position]->tag() != position) {
            return false;
        }
        names.append(section.frames()[position]->objectName());
    }
    if (QSet<QString>(names.begin(), names.end()).size() != RequestSection::maxTabs ||
        names.size() != RequestSection::maxTabs) {
        return false;
    }
    const qsizetype count = section.frames().size();
    for (int k = 0; k < RequestSection::maxTabs; ++k) {
        if (section.removeButtons()[size_t(k)]->isVisible() != (count > 1 && k < count)) {
            return false;
        }
    }
    return section.controls().tabControl->count() == count;
}

} // namespace

class SaveFetchTest : public QuorinTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyChangeOfTheToggleFetchesIntoTheRawViewOnly();
    void aFailedFetchIsReportedAndChangesNoView();
    void errorStatusesEndTheFetchAsAFailure_data();
    void errorStatusesEndTheFetchAsAFailure();
    void aSecondChangeDuringTheFetchStartsNoSecondFetch();
    void closingATabEndsItsFetchAndThenClosesIt_data();
    void closingATabEndsItsFetchAndThenClosesIt();
    void nestedFetchesTabsCloseOnceTheirFetchHasReturned_data();
    void nestedFetchesTabsCloseOnceTheirFetchHasReturned();
    void closingTheWindowEndsEveryFetchWithoutReport();
    void exitDuringFetchesEndsTheProgram_data();
    void exitDuringFetchesEndsTheProgram();

private:
    QString originalAddress_;
};

void SaveFetchTest::init() {
    QuorinTest::init();
    originalAddress_ = TrestFrame::saveAddress();
    QVERIFY(mainFormDriver::showNewMainForm());
}

void SaveFetchTest::cleanup() {
    destroyMainForm();
    TrestFrame::setSaveAddress(originalAddress_);
}

void SaveFetchTest::everyChangeOfTheToggleFetchesIntoTheRawViewOnly() {
    QVERIFY(originalAddress_.startsWith(QStringLiteral("https://")));
    Site site;
    TrestFrame::setSaveAddress(site.server().url(QStringLiteral("/")));
    setRestViews(0, QStringLiteral("typed by the user"));
    QVERIFY(!saveToggle(0)->isChecked());
    // The fetches run through the panel's own client.
    QSignalSpy connected(restPanel(0)->findChild<HttpComponent *>(QStringLiteral("IdHTTP1")),
                         &HttpComponent::connected);

    QTest::mouseClick(saveToggle(0), Qt::LeftButton);
    QCOMPARE(restRawText(0), QStringLiteral("page 1"));
    QVERIFY(saveToggle(0)->isChecked());
    QTest::mouseClick(saveToggle(0), Qt::LeftButton);
    QCOMPARE(restRawText(0), QStringLiteral("page 2"));
    QVERIFY(!saveToggle(0)->isChecked());

    QCOMPARE(restJsonText(0), QStringLiteral("typed by the user"));
    QCOMPARE(connected.count(), 2);
    const QList<LoopbackRequest> requests = site.server().requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].header("Accept"),
             QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
    QCOMPARE(requests[0].header("User-Agent"),
             QByteArray("Mozilla/5.0 (Windows NT 6.3; Win64; x64; rv:72.0) Gecko/20100101 "
                        "Firefox/72.0"));
}

void SaveFetchTest::aFailedFetchIsReportedAndChangesNoView() {
    const RefusingPort refusing;
    QVERIFY(refusing.port() != 0);
    TrestFrame::setSaveAddress(refusing.url());
    setRestViews(0, QStringLiteral("kept"));
    ReportRecorder recorder;
    QTest::mouseClick(saveToggle(0), Qt::LeftButton);

    QCOMPARE(recorder.reports.size(), 2);
    QCOMPARE(recorder.reports[0], QStringLiteral("quorin"));
    QVERIFY2(recorder.reports[1].contains(QStringLiteral("127.0.0.1")),
             qPrintable(recorder.reports[1]));
    QCOMPARE(restRawText(0), QStringLiteral("kept"));
    QCOMPARE(restJsonText(0), QStringLiteral("kept"));
    QVERIFY(saveToggle(0)->isChecked());
}

void SaveFetchTest::errorStatusesEndTheFetchAsAFailure_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("named"); // what the report names; null: the body is shown
    QTest::newRow("200") << 200 << QString();
    QTest::newRow("399") << 399 << QString();
    QTest::newRow("400") << 400 << QStringLiteral("400 Bad Request");
    QTest::newRow("403") << 403 << QStringLiteral("403 Forbidden");
    QTest::newRow("404") << 404 << QStringLiteral("404 Not Found");
    QTest::newRow("500") << 500 << QStringLiteral("500 Internal Server Error");
    QTest::newRow("503") << 503 << QStringLiteral("503 Service Unavailable");
    QTest::newRow("599") << 599 << QStringLiteral("599 Status");
}

void SaveFetchTest::errorStatusesEndTheFetchAsAFailure() {
    QFETCH(int, status);
    QFETCH(QString, named);
    Site site;
    TrestFrame::setSaveAddress(site.server().url(QStringLiteral("/status/%1").arg(status)));
    setRestViews(0, QStringLiteral("kept"));
    ReportRecorder recorder;
    QTest::mouseClick(saveToggle(0), Qt::LeftButton);

    QVERIFY(saveToggle(0)->isChecked());
    QCOMPARE(restJsonText(0), QStringLiteral("kept"));
    if (named.isNull()) {
        QCOMPARE(recorder.reports, QStringList());
        QCOMPARE(restRawText(0), QStringLiteral("error page"));
        return;
    }
    QCOMPARE(recorder.reports.size(), 2);
    QCOMPARE(recorder.reports[0], QStringLiteral("quorin"));
    QVERIFY2(recorder.reports[1].contains(named), qPrintable(recorder.reports[1]));
    QCOMPARE(restRawText(0), QStringLiteral("kept"));
}

void SaveFetchTest::aSecondChangeDuringTheFetchStartsNoSecondFetch() {
    Site site;
    TrestFrame::setSaveAddress(site.server().url(QStringLiteral("/held")));
    stopLater(site);
    // The second click comes while the server holds the first fetch's answer, through
    // the anti-freeze; then the answer goes.
    bool clickedWhileHeld = false;
    whenRequested(site, 1, [&] {
        QTest::mouseClick(saveToggle(0), Qt::LeftButton);
        clickedWhileHeld = true;
        site.server().release(heldGate);
    });
    QTest::mouseClick(saveToggle(0), Qt::LeftButton);
    QVERIFY(clickedWhileHeld);
    QCOMPARE(restRawText(0), QStringLiteral("page 1"));
    QCOMPARE(site.server().requests().size(), 1);
    QVERIFY(!saveToggle(0)->isChecked());
}

void SaveFetchTest::closingATabEndsItsFetchAndThenClosesIt_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("server never answers") << QStringLiteral("/silent");
    QTest::newRow("body without end") << QStringLiteral("/endless");
}

// The close click comes while the fetch waits, from inside it: the fetch ends without
// a report, and the tab closes as any other once the handler has returned.
void SaveFetchTest::closingATabEndsItsFetchAndThenClosesIt() {
    QFETCH(QString, path);
    addRestTabs(2);
    Site site;
    TrestFrame::setSaveAddress(site.server().url(path));
    stopLater(site);
    setRestViews(2, QStringLiteral("kept"));
    QPointer<TrestFrame> fetching = restPanel(1);
    TrestFrame *last = restPanel(2);
    bool closed = false;
    whenRequested(site, 1, [&closed] {
        closed = true;
        closeRestTab(1);
    });
    QTest::mouseClick(saveToggle(1), Qt::LeftButton);
    QVERIFY(closed);
    QTRY_VERIFY_WITH_TIMEOUT(fetching.isNull(), hangBoundMs);

    QCOMPARE(mainForm->restSection().frames().size(), 2);
    QCOMPARE(restPanel(1), last);
    QCOMPARE(restRawText(1), QStringLiteral("kept"));
    QCOMPARE(mainForm->restSection().frameNames().last(), QStringLiteral("restFrameName1"));
    QVERIFY(sectionIsWhole());
    QCOMPARE(mainForm->restSection().controls().addButton->x(), 2 * 70 + 20);
    QCOMPARE(site.server().requests().size(), 1);
}

void SaveFetchTest::nestedFetchesTabsCloseOnceTheirFetchHasReturned_data() {
    // Four tabs; the fetch of tab 2 starts while that of tab 1 waits, so it runs
    // inside it. clicks: the close buttons clicked in turn while both wait; aliveBefore:
    // which of the four first panels live just before each click (each click waits for
    // it); left: which at the end.
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QList<QList<int>>>("aliveBefore");
    QTest::addColumn<QList<int>>("left");
    QTest::newRow("inner tab first: it goes while the outer fetch waits")
        << QList<int>{2, 1} << QList<QList<int>>{{0, 1, 2, 3}, {0, 1, 3}} << QList<int>{0, 3};
    QTest::newRow("outer tab first: it waits for the inner fetch")
        << QList<int>{1, 2} << QList<QList<int>>{{0, 1, 2, 3}, {0, 1, 2, 3}} << QList<int>{0, 3};
    QTest::newRow("outer tab, then a tab before it: it closes where it has moved")
        << QList<int>{1, 0, 1} << QList<QList<int>>{{0, 1, 2, 3}, {0, 1, 2, 3}, {1, 2, 3}}
        << QList<int>{3};
}

void SaveFetchTest::nestedFetchesTabsCloseOnceTheirFetchHasReturned() {
    QFETCH(QList<int>, clicks);
    QFETCH(QList<QList<int>>, aliveBefore);
    QFETCH(QList<int>, left);
    addRestTabs(3);
    Site site;
    TrestFrame::setSaveAddress(site.server().url(QStringLiteral("/silent")));
    stopLater(site);
    const QList<QPointer<TrestFrame>> panels = restPanels();
    whenRequested(site, 1, [] { QTest::mouseClick(saveToggle(2), Qt::LeftButton); });
    QList<QList<int>> seen;
    std::function<void(int)> clickFrom = [&](int i) {
        if (i == clicks.size()) {
            return;
        }
        whenTrue([&, i] { return alive(panels) == aliveBefore[i]; },
                 [&, i] {
                     seen.append(alive(panels));
                     closeRestTab(clicks[i]);
                     clickFrom(i + 1);
                 });
    };
    whenRequested(site, 2, [&clickFrom] { clickFrom(0); });
    QTest::mouseClick(saveToggle(1), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(alive(panels), left, hangBoundMs);
    QCOMPARE(seen, aliveBefore);
    QVERIFY(sectionIsWhole());
    QCOMPARE(site.server().requests().size(), 2);
}

void SaveFetchTest::closingTheWindowEndsEveryFetchWithoutReport() {
    addRestTabs(1);
    Site site;
    TrestFrame::setSaveAddress(site.server().url(QStringLiteral("/silent")));
    stopLater(site);
    setRestViews(0, QStringLiteral("kept"));
    whenRequested(site, 1, [] { QTest::mouseClick(saveToggle(1), Qt::LeftButton); });
    bool closed = false;
    whenRequested(site, 2, [&closed] {
        closed = true;
        mainForm->close();
    });
    QTest::mouseClick(saveToggle(0), Qt::LeftButton);
    QVERIFY(closed);
    QCOMPARE(site.server().requests().size(), 2);
    QCOMPARE(restRawText(0), QStringLiteral("kept"));
    QVERIFY(!restPanel(0)->isBusy());
    QVERIFY(!restPanel(1)->isBusy());
}

void SaveFetchTest::exitDuringFetchesEndsTheProgram_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("tabs"); // fetching at once, each inside the one before
    QTest::newRow("server never answers") << QStringLiteral("/silent") << 1;
    QTest::newRow("body without end") << QStringLiteral("/endless") << 1;
    QTest::newRow("three tabs inside one another") << QStringLiteral("/silent") << 3;
}

// The program itself, in a process of its own: File > Exit comes once every "Save"
// fetch waits at the server, and the process ends with code 0, leaving nothing behind.
// How long the end takes is measured by a benchmark.
void SaveFetchTest::exitDuringFetchesEndsTheProgram() {
    QFETCH(QString, path);
    QFETCH(int, tabs);
    Site site;
    const ExitProbeRun run =
        runExitProbe(QStringLiteral(QUORIN_EXIT_PROBE),
                     {site.server().url(QStringLiteral("/unused")), QStringLiteral("0"),
                      site.server().url(path), QString::number(tabs)},
                     site.server(), tabs);
    QVERIFY(run.ended);
    QCOMPARE(run.status, QProcess::NormalExit);
    QVERIFY2(run.code == 0, run.errors.constData());
    QVERIFY2(!run.errors.contains("Sanitizer") && !run.errors.contains("report:"),
             run.errors.constData());
    QCOMPARE(site.server().requests().size(), tabs);
    QVERIFY2(run.output.contains("views empty"), run.output.constData());
}

QUORIN_TEST_MAIN(SaveFetchTest)
#include "SaveFetchTest.moc"
