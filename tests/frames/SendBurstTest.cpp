#include "app/ProgramUnit.h"
#include "frames/RestFrameUnit.h"
#include "platform/runtime/Thread.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/MainFormDriverUnit.h"
#include "tests/support/SilentServerUnit.h"
#include "tests/support/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

using namespace mainFormDriver;

namespace {

constexpr int burstClicks = 1100;
constexpr rlim_t usualDescriptorLimit = 1024;

QPushButton *toggle(int position, const char *name) {
    return restPanel(position)->findChild<QPushButton *>(QString::fromLatin1(name));
}

void setAddress(int position, const QString &address) {
    restPanel(position)->findChild<QLineEdit *>(QStringLiteral("restApiEdit_"))->setText(address);
}

rlim_t openDescriptors() {
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return rlim_t(std::distance(begin(entries), end(entries))) - 1; // the listing's own
}

// Lowers the soft limit on open files for as long as it lives.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = std::min(soft, previous_.rlim_max);
        ok_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &previous_); }
    DescriptorLimit(const DescriptorLimit &) = delete;
    DescriptorLimit &operator=(const DescriptorLimit &) = delete;

    bool ok() const { return ok_; }

private:
    rlimit previous_{};
    bool ok_ = false;
};

// A pending send leaves the views as they were; a failed one shows one line.
bool pendingOrOneLineError(int position, const QString &before) {
    const QString shown = restJsonText(position);
    const bool oneLineError =
        shown.startsWith(QStringLiteral("Error: ")) && !shown.contains(QLatin1Char('\n'));
    return (shown == before || oneLineError) && restRawText(position) == shown;
}

} // namespace

class SendBurstTest : public QuorinTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void aBurstOfSendsKeepsOneTransferPerTab_data();
    void aBurstOfSendsKeepsOneTransferPerTab();
};

void SendBurstTest::init() {
    QuorinTest::init();
    QVERIFY(mainFormDriver::showNewMainForm());
}

void SendBurstTest::cleanup() {
    destroyMainForm();
    QTRY_VERIFY_WITH_TIMEOUT(Thread::runningCount() == 0, 20000);
}

void SendBurstTest::aBurstOfSendsKeepsOneTransferPerTab_data() {
    QTest::addColumn<bool>("descriptorsToSpare");
    QTest::newRow("the usual limit") << true;
    QTest::newRow("no descriptor to spare") << false;
}

// Clicks on "Send" far beyond what the process could hold as transfers, at a server
// that never answers: each click ends the tab's older transfer, so one worker and one
// connection stay. Where no descriptor can be spared, the send fails with one line.
// Either way the program goes on: another tab sends and "Save" fetches as usual.
void SendBurstTest::aBurstOfSendsKeepsOneTransferPerTab() {
    QFETCH(bool, descriptorsToSpare);
    SilentServer silent;
    QVERIFY(silent.isListening());
    LoopbackServer echo([](const LoopbackRequest &request) {
        return LoopbackResponse::text("body of " + request.target);
    });
    QVERIFY(echo.isListening());
    addRestTabs(2);
    const QString before = QStringLiteral("before the burst");
    setRestViews(0, before);
    setAddress(0, silent.url(QStringLiteral("/burst")));
    {
        // Tight: what is open now and less than a transfer's reserve.
        const DescriptorLimit limit(descriptorsToSpare ? usualDescriptorLimit
                                                       : openDescriptors() + 32);
        QVERIFY(limit.ok());
        int mostWorkers = 0;
        for (int click = 0; click < burstClicks; ++click) {
            QTest::mouseClick(toggle(0, "sendToggleBox_"), Qt::LeftButton);
            mostWorkers = std::max(mostWorkers, Thread::runningCount());
        }
        QCOMPARE(mostWorkers, 1);
        if (descriptorsToSpare) {
            QTRY_COMPARE_WITH_TIMEOUT(silent.openConnectionCount(), 1, 20000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(restJsonText(0).startsWith(QStringLiteral("Error: ")), 20000);
            QVERIFY2(restJsonText(0).contains(QStringLiteral("Too many open files")),
                     qPrintable(restJsonText(0)));
            QCOMPARE(silent.connectionCount(), 0);
        }
        QVERIFY2(pendingOrOneLineError(0, before), qPrintable(restJsonText(0)));
        QVERIFY(Thread::runningCount() <= 1);
    }

    setAddress(1, echo.url(QStringLiteral("/after")));
    QTest::mouseClick(toggle(1, "sendToggleBox_"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(restJsonText(1), QStringLiteral("body of /after"), 20000);
    TrestFrame::setSaveAddress(echo.url(QStringLiteral("/saved")));
    QTest::mouseClick(toggle(2, "ToggleBox4"), Qt::LeftButton);
    QCOMPARE(restRawText(2), QStringLiteral("body of /saved"));
    // The first click's transfer may have connected before the next ended it; every
    // later click but the last was replaced before its transfer started.
    QVERIFY(silent.connectionCount() <= 2);
}

QUORIN_TEST_MAIN(SendBurstTest)
#include "SendBurstTest.moc"
