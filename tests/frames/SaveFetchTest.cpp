#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "frames/RestFrameUnit.h"
#include "platform/runtime/ErrorReport.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/MainFormDriverUnit.h"
#include "tests/support/TestSupport.h"

#include <QPushButton>
#include <QTimer>

using namespace mainFormDriver;

namespace {

QPushButton *saveToggle(int position) {
    return restPanel(position)->findChild<QPushButton *>(QStringLiteral("ToggleBox4"));
}

// Every answer carries its number, so a test can tell the fetches apart.
class CountingSite {
public:
    explicit CountingSite(std::chrono::milliseconds delay = {})
        : server_([this, delay](const LoopbackRequest &) {
              LoopbackResponse response =
                  LoopbackResponse::text("page " + QByteArray::number(++served_), "text/html");
              response.delay = delay;
              return response;
          }) {}

    LoopbackServer &server() { return server_; }

private:
    std::atomic<int> served_{0};
    LoopbackServer server_;
};

} // namespace

class SaveFetchTest : public QuorinTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyChangeOfTheToggleFetchesIntoTheRawViewOnly();
    void aFailedFetchIsReportedAndChangesNoView();
    void aSecondChangeDuringTheFetchStartsNoSecondFetch();
    void aTabCannotBeClosedUnderItsFetch();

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
    CountingSite site;
    TrestFrame::setSaveAddress(site.server().url(QStringLiteral("/")));
    setRestViews(0, QStringLiteral("typed by the user"));
    QVERIFY(!saveToggle(0)->isChecked());

    QTest::mouseClick(saveToggle(0), Qt::LeftButton);
    QCOMPARE(restRawText(0), QStringLiteral("page 1"));
    QVERIFY(saveToggle(0)->isChecked());
    QTest::mouseClick(saveToggle(0), Qt::LeftButton);
    QCOMPARE(restRawText(0), QStringLiteral("page 2"));
    QVERIFY(!saveToggle(0)->isChecked());

    QCOMPARE(restJsonText(0), QStringLiteral("typed by the user"));
    const QList<LoopbackRequest> requests = site.server().requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].header("Accept"),
             QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
    QCOMPARE(requests[0].header("User-Agent"),
             QByteArray("Mozilla/5.0 (Windows NT 6.3; Win64; x64; rv:72.0) Gecko/20100101 "
                        "Firefox/72.0"));
}

void SaveFetchTest::aFailedFetchIsReportedAndChangesNoView() {
    quint16 closedPort = 0;
    {
        CountingSite gone;
        closedPort = gone.server().port();
    }
    TrestFrame::setSaveAddress(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
    setRestViews(0, QStringLiteral("kept"));
    QStringList reports;
    const auto previous = ErrorReport::setPresenter(
        [&reports](const QString &caption, const QString &text) { reports << caption << text; });
    QTest::mouseClick(saveToggle(0), Qt::LeftButton);
    ErrorReport::setPresenter(previous);

    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports[0], QStringLiteral("quorin"));
    QVERIFY2(reports[1].contains(QStringLiteral("127.0.0.1")), qPrintable(reports[1]));
    QCOMPARE(restRawText(0), QStringLiteral("kept"));
    QCOMPARE(restJsonText(0), QStringLiteral("kept"));
    QVERIFY(saveToggle(0)->isChecked());
}

void SaveFetchTest::aSecondChangeDuringTheFetchStartsNoSecondFetch() {
    CountingSite slowSite(std::chrono::milliseconds(600));
    TrestFrame::setSaveAddress(slowSite.server().url(QStringLiteral("/")));
    // The second click comes while the first fetch waits, through the anti-freeze.
    QTimer::singleShot(150, mainForm, [] { QTest::mouseClick(saveToggle(0), Qt::LeftButton); });
    QTest::mouseClick(saveToggle(0), Qt::LeftButton);
    QCOMPARE(restRawText(0), QStringLiteral("page 1"));
    QCOMPARE(slowSite.server().requests().size(), 1);
    QVERIFY(!saveToggle(0)->isChecked());
}

void SaveFetchTest::aTabCannotBeClosedUnderItsFetch() {
    addRestTabs(1);
    CountingSite slowSite(std::chrono::milliseconds(600));
    TrestFrame::setSaveAddress(slowSite.server().url(QStringLiteral("/")));
    QPointer<TrestFrame> fetching = restPanel(1);
    bool closeTried = false;
    QTimer::singleShot(150, mainForm, [&closeTried] {
        closeRestTab(1);
        closeTried = true;
    });
    QTest::mouseClick(saveToggle(1), Qt::LeftButton);
    QVERIFY(closeTried);
    QVERIFY(!fetching.isNull());
    QCOMPARE(restRawText(1), QStringLiteral("page 1"));
    QCOMPARE(mainForm->restSection().frames().size(), 2);
    // Once the fetch is over, the tab closes as any other.
    closeRestTab(1);
    QVERIFY(fetching.isNull());
    QCOMPARE(mainForm->restSection().frames().size(), 1);
}

QUORIN_TEST_MAIN(SaveFetchTest)
#include "SaveFetchTest.moc"
