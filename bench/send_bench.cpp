// Request workers under load: 20 REST tabs, each sending 5 times in quick succession
// (100 workers at once) to a loopback server that answers every tab's address with a
// body of its own, from 1 KB for the first tab to 1 MB for the last (sizes growing
// geometrically). While the answers come in, a 1 ms timer on the UI thread measures
// the longest gap between its ticks: the longest stall of the window.
//
// Two runs, each on a fresh window: in the first every tab stays; in the second five
// tabs close one by one while the answers arrive. Each prints the answers shown, the
// answers that reached a tab other than their sender, whether every remaining tab
// ended showing its own body, the longest stall and the time from the first click to
// the last delivery. A panel shows only the newest of its answers, so an answer that
// comes after a later one of the same tab is dropped and fewer than 100 are shown.
// Exits non-zero when an answer went astray or a remaining tab does not show its own.
//
//     send_bench [timeout seconds]

#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "platform/http/HttpClient.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Thread.h"
#include "platform/widgets/Frame.h"
#include "platform/widgets/ImageButton.h"
#include "tests/support/LoopbackServerUnit.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int tabs = RequestSection::maxTabs;
constexpr int sendsPerTab = 5;
constexpr qsizetype smallestBody = 1024;
constexpr qsizetype largestBody = 1024 * 1024;
// The second run closes these tabs (by their first positions), one after each of
// these numbers of answers shown.
constexpr std::array<int, 5> closedTabs = {2, 6, 10, 14, 18};
constexpr std::array<int, 5> closeAfterAnswers = {1, 4, 7, 10, 13};

QByteArray tabPrefix(int tab) {
    return "{\"tab\": " + QByteArray::number(tab) + ", ";
}

// Tab k's body: JSON lines that name the tab, cut to its size. Sizes grow
// geometrically from the smallest to the largest, so every tab's size differs.
QByteArray bodyOfTab(int tab) {
    const double growth = std::pow(double(largestBody) / double(smallestBody), 1.0 / (tabs - 1));
    const auto size = qsizetype(std::llround(double(smallestBody) * std::pow(growth, tab)));
    QByteArray body;
    body.reserve(size + 128);
    for (int line = 0; body.size() < size; ++line) {
        body += tabPrefix(tab) + "\"line\": " + QByteArray::number(line) +
                ", \"payload\": \"abcdefghijklmnopqrstuvwxyz0123456789\"}\n";
    }
    body.truncate(size);
    return body;
}

QWidget *viewOf(const Frame *panel, const char *name) {
    return panel->findChild<QWidget *>(QString::fromLatin1(name));
}

// Watches what reaches one tab: the "Raw" view is written last by every delivery. An
// answer is the tab's own when it starts as the tab's body does and is as long.
class TabWatch : public QObject {
    Q_OBJECT
public:
    TabWatch(QWidget *rawView, int tab, qsizetype bodySize)
        : rawView_(rawView), prefix_(QString::fromUtf8(tabPrefix(tab))), bodySize_(bodySize) {
        connect(rawView, SIGNAL(textChanged()), this, SLOT(onTextChanged()));
    }
    int count = 0;
    int astray = 0;
signals:
    void delivered();
private slots:
    void onTextChanged() {
        const QString text = rawView_->property("plainText").toString();
        ++count;
        if (!text.startsWith(prefix_) || text.size() != bodySize_) {
            ++astray;
        }
        emit delivered();
    }

private:
    QWidget *rawView_;
    QString prefix_;
    qsizetype bodySize_;
};

// The longest gap between the ticks of a timer that wants to tick every millisecond.
class StallMeter : public QObject {
    Q_OBJECT
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, &StallMeter::tick);
    }
    void start() {
        clock_.start();
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double longestMs() const { return double(longestNs_) / 1e6; }

private slots:
    void tick() {
        longestNs_ = std::max(longestNs_, clock_.nsecsElapsed());
        clock_.restart();
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longestNs_ = 0;
};

bool showsExactly(const Frame *panel, const QString &expected) {
    return viewOf(panel, "jsonMemo_")->property("plainText").toString() == expected &&
           viewOf(panel, "rawMemo_")->property("plainText").toString() == expected;
}

void closeTabOf(const Frame *panel) {
    const RequestSection &section = mainForm->restSection();
    const auto position = size_t(section.frames().indexOf(panel));
    QTest::mouseClick(section.removeButtons()[position], Qt::LeftButton);
}

// One run of 100 sends on a fresh window, with or without closing tabs meanwhile.
class SendRun {
public:
    SendRun(const LoopbackServer &server, const std::vector<QByteArray> &bodies, bool closeTabs)
        : server_(server), bodies_(bodies), closeTabs_(closeTabs) {}

    // False when the window could not be set up.
    bool setUp();
    // Runs until every worker has ended or the time is up; returns whether all was right.
    bool run(int timeoutSeconds);

private:
    void onDelivered();
    void closeNextTab();
    bool checkTabs() const;
    bool wasClosed(int tab) const;
    void report(bool allCorrect) const;

    const LoopbackServer &server_;
    const std::vector<QByteArray> &bodies_;
    const bool closeTabs_;
    std::vector<Frame *> panels_;
    std::vector<std::unique_ptr<TabWatch>> watches_;
    QEventLoop loop_;
    QElapsedTimer sinceFirstClick_;
    StallMeter stalls_;
    double clicksMs_ = 0;
    qint64 lastDeliveryNs_ = -1;
    int deliveries_ = 0;
    size_t closesDone_ = 0;
};

bool SendRun::setUp() {
    createMainForm();
    mainForm->show();
    if (!QTest::qWaitForWindowExposed(mainForm)) {
        std::fprintf(stderr, "the main window did not show\n");
        return false;
    }
    for (int tab = 1; tab < tabs; ++tab) {
        QTest::mouseClick(mainForm->restSection().controls().addButton, Qt::LeftButton);
    }
    if (mainForm->restSection().frames().size() != tabs) {
        std::fprintf(stderr, "%lld REST tabs instead of %d\n",
                     qlonglong(mainForm->restSection().frames().size()), tabs);
        return false;
    }
    for (int tab = 0; tab < tabs; ++tab) {
        Frame *panel = mainForm->restSection().frames()[tab];
        panels_.push_back(panel);
        panel->findChild<QLineEdit *>(QStringLiteral("restApiEdit_"))
            ->setText(server_.url(QStringLiteral("/tab/%1").arg(tab)));
        watches_.push_back(std::make_unique<TabWatch>(viewOf(panel, "rawMemo_"), tab,
                                                      bodies_[size_t(tab)].size()));
        QObject::connect(watches_.back().get(), &TabWatch::delivered, &loop_,
                         [this] { onDelivered(); });
    }
    return true;
}

void SendRun::onDelivered() {
    lastDeliveryNs_ = sinceFirstClick_.nsecsElapsed();
    ++deliveries_;
    if (closeTabs_ && closesDone_ < closedTabs.size() &&
        deliveries_ == closeAfterAnswers[closesDone_]) {
        // Not from inside the view's own signal: the view may belong to the tab.
        QTimer::singleShot(0, &loop_, [this] { closeNextTab(); });
    }
}

void SendRun::closeNextTab() {
    closeTabOf(panels_[size_t(closedTabs[closesDone_])]);
    ++closesDone_;
}

bool SendRun::wasClosed(int tab) const {
    const auto closed = closedTabs.begin() + std::ptrdiff_t(closesDone_);
    return std::find(closedTabs.begin(), closed, tab) != closed;
}

bool SendRun::run(int timeoutSeconds) {
    sinceFirstClick_.start();
    for (Frame *panel : panels_) {
        auto *send = panel->findChild<QPushButton *>(QStringLiteral("sendToggleBox_"));
        for (int click = 0; click < sendsPerTab; ++click) {
            QTest::mouseClick(send, Qt::LeftButton);
        }
    }
    clicksMs_ = double(sinceFirstClick_.nsecsElapsed()) / 1e6;
    QTimer allEnded;
    QObject::connect(&allEnded, &QTimer::timeout, &loop_, [this] {
        if (Thread::runningCount() == 0 && (!closeTabs_ || closesDone_ == closedTabs.size())) {
            loop_.quit();
        }
    });
    allEnded.start(5);
    stalls_.start();
    QTimer::singleShot(timeoutSeconds * 1000, &loop_, &QEventLoop::quit);
    loop_.exec();
    stalls_.stop();
    const bool allCorrect = checkTabs();
    report(allCorrect);
    watches_.clear();
    destroyMainForm();
    return allCorrect;
}

bool SendRun::checkTabs() const {
    bool allCorrect = Thread::runningCount() == 0;
    for (int tab = 0; tab < tabs; ++tab) {
        const TabWatch &watch = *watches_[size_t(tab)];
        if (watch.astray > 0) {
            std::fprintf(stderr, "tab %d: %d answers of other tabs\n", tab, watch.astray);
            allCorrect = false;
        }
        if (wasClosed(tab)) {
            continue;
        }
        const bool textRight =
            showsExactly(panels_[size_t(tab)], QString::fromUtf8(bodies_[size_t(tab)]));
        if (watch.count == 0 || !textRight) {
            std::fprintf(stderr, "tab %d: %d deliveries, %s\n", tab, watch.count,
                         textRight ? "its own body" : "NOT its own body");
            allCorrect = false;
        }
    }
    return allCorrect;
}

void SendRun::report(bool allCorrect) const {
    int astray = 0;
    for (const auto &watch : watches_) {
        astray += watch->astray;
    }
    std::printf("%s\n",
                closeTabs_ ? "-- 5 tabs closed while the answers arrive" : "-- every tab stays");
    std::printf("%d REST tabs x %d sends, bodies %lld B to %lld B, %d sends clicked in %.1f ms\n",
                tabs, sendsPerTab, qlonglong(bodies_.front().size()),
                qlonglong(bodies_.back().size()), tabs * sendsPerTab, clicksMs_);
    std::printf("answers shown:            %d of %d (the rest older than one shown%s)\n",
                deliveries_, tabs * sendsPerTab, closeTabs_ ? ", or of closed tabs" : "");
    std::printf("answers in another tab:   %d\n", astray);
    std::printf("all correct:              %s\n", allCorrect ? "yes" : "no");
    std::printf("longest UI-thread stall:  %.1f ms\n", stalls_.longestMs());
    std::printf("time to last delivery:    %.1f ms\n",
                lastDeliveryNs_ < 0 ? -1.0 : double(lastDeliveryNs_) / 1e6);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    HttpClient::initGlobal();
    Application application(argc, argv);
    const int timeoutSeconds = argc > 1 ? QByteArray(argv[1]).toInt() : 120;

    std::vector<QByteArray> bodies;
    for (int tab = 0; tab < tabs; ++tab) {
        bodies.push_back(bodyOfTab(tab));
    }
    LoopbackServer server([&bodies](const LoopbackRequest &request) {
        const int tab = request.target.mid(int(sizeof("/tab/")) - 1).toInt();
        if (!request.target.startsWith("/tab/") || tab < 0 || tab >= tabs) {
            return LoopbackResponse::text("no such tab", "text/plain", 404);
        }
        return LoopbackResponse::text(bodies[size_t(tab)], "application/json; charset=utf-8");
    });
    if (!server.isListening()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.errorString()));
        return 1;
    }

    bool allCorrect = true;
    for (const bool closeTabs : {false, true}) {
        SendRun run(server, bodies, closeTabs);
        allCorrect = run.setUp() && run.run(timeoutSeconds) && allCorrect;
    }
    finishProgram();
    server.stop();
    return allCorrect ? 0 : 1;
}

#include "send_bench.moc"
