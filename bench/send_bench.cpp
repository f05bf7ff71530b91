// Request workers under load: 20 REST tabs, each sending 5 times in quick succession
// (100 workers at once) to a loopback server that answers every tab's address with a
// body of its own, from 1 KB for the first tab to 1 MB for the last (sizes growing
// geometrically). While the answers come in, a 1 ms timer on the UI thread measures
// the longest gap between its ticks: the longest stall of the window. Prints the
// deliveries seen, whether every tab ended showing its own body, the longest stall and
// the time from the first click to the last delivery. Exits non-zero when a delivery
// is missing or wrong.
//
//     send_bench [timeout seconds]

#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "platform/http/HttpClient.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Thread.h"
#include "platform/widgets/Frame.h"
#include "tests/support/LoopbackServerUnit.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int tabs = RequestSection::maxTabs;
constexpr int sendsPerTab = 5;
constexpr qsizetype smallestBody = 1024;
constexpr qsizetype largestBody = 1024 * 1024;

// Tab k's body: JSON lines that name the tab, cut to its size. Sizes grow
// geometrically from the smallest to the largest, so every tab's size differs.
QByteArray bodyOfTab(int tab) {
    const double growth = std::pow(double(largestBody) / double(smallestBody), 1.0 / (tabs - 1));
    const auto size = qsizetype(std::llround(double(smallestBody) * std::pow(growth, tab)));
    QByteArray body;
    body.reserve(size + 128);
    for (int line = 0; body.size() < size; ++line) {
        body += QByteArray::number(line).prepend("{\"tab\": " + QByteArray::number(tab) +
                                                 ", \"line\": ") +
                ", \"payload\": \"abcdefghijklmnopqrstuvwxyz0123456789\"}\n";
    }
    body.truncate(size);
    return body;
}

QWidget *viewOf(int tab, const char *name) {
    return mainForm->restSection().frames()[tab]->findChild<QWidget *>(QString::fromLatin1(name));
}

// Counts what reaches one tab: the "Raw" view is written last by every delivery.
class DeliveryCounter : public QObject {
    Q_OBJECT
public:
    explicit DeliveryCounter(QWidget *rawView) {
        connect(rawView, SIGNAL(textChanged()), this, SLOT(onTextChanged()));
    }
    int count = 0;
signals:
    void delivered();
private slots:
    void onTextChanged() {
        ++count;
        emit delivered();
    }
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

bool showsExactly(int tab, const QString &expected) {
    return viewOf(tab, "jsonMemo_")->property("plainText").toString() == expected &&
           viewOf(tab, "rawMemo_")->property("plainText").toString() == expected;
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

    createMainForm();
    mainForm->show();
    if (!QTest::qWaitForWindowExposed(mainForm)) {
        std::fprintf(stderr, "the main window did not show\n");
        return 1;
    }
    for (int tab = 1; tab < tabs; ++tab) {
        QTest::mouseClick(mainForm->restSection().controls().addButton, Qt::LeftButton);
    }
    if (mainForm->restSection().frames().size() != tabs) {
        std::fprintf(stderr, "%lld REST tabs instead of %d\n",
                     qlonglong(mainForm->restSection().frames().size()), tabs);
        return 1;
    }

    std::vector<std::unique_ptr<DeliveryCounter>> counters;
    QEventLoop loop;
    QElapsedTimer sinceFirstClick;
    qint64 lastDeliveryNs = -1;
    int deliveries = 0;
    for (int tab = 0; tab < tabs; ++tab) {
        Frame *panel = mainForm->restSection().frames()[tab];
        panel->findChild<QLineEdit *>(QStringLiteral("restApiEdit_"))
            ->setText(server.url(QStringLiteral("/tab/%1").arg(tab)));
        counters.push_back(std::make_unique<DeliveryCounter>(viewOf(tab, "rawMemo_")));
        QObject::connect(counters.back().get(), &DeliveryCounter::delivered, &loop, [&] {
            lastDeliveryNs = sinceFirstClick.nsecsElapsed();
            if (++deliveries == tabs * sendsPerTab) {
                loop.quit();
            }
        });
    }

    StallMeter stalls;
    sinceFirstClick.start();
    for (int tab = 0; tab < tabs; ++tab) {
        auto *send = mainForm->restSection().frames()[tab]->findChild<QPushButton *>(
            QStringLiteral("sendToggleBox_"));
        for (int click = 0; click < sendsPerTab; ++click) {
            QTest::mouseClick(send, Qt::LeftButton);
        }
    }
    const double clicksMs = double(sinceFirstClick.nsecsElapsed()) / 1e6;
    stalls.start();
    QTimer::singleShot(timeoutSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    stalls.stop();

    bool allCorrect = deliveries == tabs * sendsPerTab;
    for (int tab = 0; tab < tabs; ++tab) {
        const bool countRight = counters[size_t(tab)]->count == sendsPerTab;
        const bool textRight = showsExactly(tab, QString::fromUtf8(bodies[size_t(tab)]));
        if (!countRight || !textRight) {
            std::fprintf(stderr, "tab %d: %d deliveries, %s\n", tab, counters[size_t(tab)]->count,
                         textRight ? "its own body" : "NOT its own body");
            allCorrect = false;
        }
    }

    std::printf("%d REST tabs x %d sends, bodies %lld B to %lld B, %d sends clicked in %.1f ms\n",
                tabs, sendsPerTab, qlonglong(bodies.front().size()),
                qlonglong(bodies.back().size()), tabs * sendsPerTab, clicksMs);
    std::printf("deliveries seen:          %d of %d\n", deliveries, tabs * sendsPerTab);
    std::printf("all correct:              %s\n", allCorrect ? "yes" : "no");
    std::printf("longest UI-thread stall:  %.1f ms\n", stalls.longestMs());
    std::printf("time to last delivery:    %.1f ms\n",
                lastDeliveryNs < 0 ? -1.0 : double(lastDeliveryNs) / 1e6);
    std::fflush(stdout);

    finishProgram();
    server.stop();
    return allCorrect ? 0 : 1;
}

#include "send_bench.moc"
