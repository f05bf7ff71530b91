// How long the program's waits take, against loopback servers that hold their answers:
//
// - the "Save" fetch's anti-freeze: while an answer is held 1.5 s, the largest gap
//   between idle calls (asked for every 100 ms) and between the ticks of a 20 ms window
//   timer (the window's idle runs every 250 ms);
// - a cancel: from HttpCancel::cancel() on another thread, and from the idle callback
//   of the waiting GET, to the GET's return (worst of several rounds);
// - closing a REST tab whose "Save" fetch waits: from the click on its close button to
//   the panel's end;
// - File > Exit with 20 sends in flight and three "Save" fetches waiting one inside the
//   other: from the choice of Exit to the end of the program's closing steps (which
//   abort every transfer, so this comes last).
//
// The tests check that each of these ends; the figures are measured here only.
//
//     wait_bench

#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "frames/RestFrameUnit.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpComponent.h"
#include "platform/runtime/Application.h"
#include "platform/widgets/ImageButton.h"
#include "tests/support/LoopbackServerUnit.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int rounds = 5;
constexpr int sends = 20;
constexpr int nestedFetches = 3;

// Answers "/slow" after 1.5 s and never answers anything else (until it stops).
LoopbackResponse slowOrNever(const LoopbackRequest &request) {
    LoopbackResponse response = LoopbackResponse::text("slow");
    if (request.target == "/slow") {
        response.delay = 1500ms;
    } else {
        response.gate = "never";
    }
    return response;
}

// The largest gap between the moments, counting from the start and to the end.
qint64 largestGap(const QList<qint64> &moments, qint64 end) {
    qint64 gap = moments.isEmpty() ? end : moments.first();
    for (qsizetype i = 1; i < moments.size(); ++i) {
        gap = std::max(gap, moments[i] - moments[i - 1]);
    }
    return moments.isEmpty() ? gap : std::max(gap, end - moments.last());
}

void measureIdleGaps(const LoopbackServer &server) {
    QElapsedTimer clock;
    QList<qint64> calls;
    clock.start();
    HttpClient(HttpSettings::forSave())
        .get(
            server.url("/slow"), [&] { calls.append(clock.elapsed()); }, 100ms);
    std::printf("anti-freeze: %lld idle calls (every 100 ms asked), largest gap %lld ms\n",
                qlonglong(calls.size()), qlonglong(largestGap(calls, clock.elapsed())));
}

void measureTimerGaps(const LoopbackServer &server) {
    QElapsedTimer clock;
    QList<qint64> ticks;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] { ticks.append(clock.elapsed()); });
    clock.start();
    timer.start();
    HttpClient(HttpSettings::forSave())
        .get(
            server.url("/slow"), [] { QCoreApplication::processEvents(); }, 250ms);
    std::printf("anti-freeze: %lld ticks of a 20 ms timer, largest gap %lld ms\n",
                qlonglong(ticks.size()), qlonglong(largestGap(ticks, clock.elapsed())));
}

void measureCancelFromAnotherThread(LoopbackServer &server) {
    qint64 worst = 0;
    for (int round = 0; round < rounds; ++round) {
        const int before = int(server.requests().size());
        HttpCancel cancel;
        std::thread waiting(
            [&] { HttpClient(HttpSettings::forSend()).get(server.url("/never"), &cancel); });
        server.waitForRequests(before + 1);
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        cancel.cancel();
        waiting.join();
        worst = std::max(worst, sinceCancel.elapsed());
    }
    std::printf("cancel from another thread: worst %lld ms of %d\n", qlonglong(worst), rounds);
}

void measureCancelFromIdle(LoopbackServer &server) {
    qint64 worst = 0;
    for (int round = 0; round < rounds; ++round) {
        const qsizetype before = server.requests().size();
        HttpComponent component(HttpSettings::forSave());
        QElapsedTimer sinceCancel;
        component.get(
            server.url("/never"),
            [&] {
                if (server.requests().size() > before && !sinceCancel.isValid()) {
                    sinceCancel.start();
                    component.cancel();
                }
            },
            40ms);
        worst = std::max(worst, sinceCancel.elapsed());
    }
    std::printf("cancel from the idle callback: worst %lld ms of %d\n", qlonglong(worst), rounds);
}

// Runs the action from the event loop once the condition holds.
void whenTrue(const std::function<bool()> &condition, const std::function<void()> &action) {
    auto *poll = new QTimer(mainForm);
    QObject::connect(poll, &QTimer::timeout, mainForm, [poll, condition, action] {
        if (condition()) {
            poll->stop();
            poll->deleteLater();
            action();
        }
    });
    poll->start(0);
}

TrestFrame *restPanel(int position) {
    return static_cast<TrestFrame *>(mainForm->restSection().frames()[position]);
}

void clickNamed(QWidget *panel, const char *name) {
    QTest::mouseClick(panel->findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
}

void addRestTabs(int count) {
    for (int i = 0; i < count; ++i) {
        QTest::mouseClick(mainForm->restSection().controls().addButton, Qt::LeftButton);
    }
}

void measureTabClose(const LoopbackServer &server) {
    addRestTabs(1);
    TrestFrame::setSaveAddress(server.url("/never"));
    const qsizetype before = server.requests().size();
    QPointer<TrestFrame> fetching = restPanel(1);
    QElapsedTimer sinceClose;
    QEventLoop loop;
    whenTrue([&] { return server.requests().size() > before; },
             [&] {
                 sinceClose.start();
                 QTest::mouseClick(mainForm->restSection().removeButtons()[1], Qt::LeftButton);
                 whenTrue([&fetching] { return fetching.isNull(); },
                          [&] {
                              std::printf("closing a tab whose fetch waits: %lld ms\n",
                                          qlonglong(sinceClose.elapsed()));
                              loop.quit();
                          });
             });
    QMetaObject::invokeMethod(
        mainForm, [&fetching] { clickNamed(fetching, "ToggleBox4"); }, Qt::QueuedConnection);
    loop.exec();
}

// Queued before the click that starts a fetch, so that the fetch's anti-freeze runs it
// while that fetch waits: each fetch starts inside the one before.
void startSaveFetch(int position) {
    if (position == nestedFetches) {
        return;
    }
    QMetaObject::invokeMethod(
        mainForm, [position] { startSaveFetch(position + 1); }, Qt::QueuedConnection);
    clickNamed(restPanel(position), "ToggleBox4");
}

void measureExit(const LoopbackServer &server) {
    const qsizetype before = server.requests().size();
    restPanel(0)
        ->findChild<QLineEdit *>(QStringLiteral("restApiEdit_"))
        ->setText(server.url("/never"));
    for (int i = 0; i < sends; ++i) {
        clickNamed(restPanel(0), "sendToggleBox_");
    }
    addRestTabs(nestedFetches - int(mainForm->restSection().frames().size()));
    TrestFrame::setSaveAddress(server.url("/never"));
    QElapsedTimer sinceExit;
    whenTrue([&] { return server.requests().size() >= before + sends + nestedFetches; },
             [&sinceExit] {
                 sinceExit.start();
                 mainForm->findChild<QAction *>(QStringLiteral("MenuItem12"))->trigger();
             });
    QMetaObject::invokeMethod(
        mainForm, [] { startSaveFetch(0); }, Qt::QueuedConnection);
    Application::exec();
    finishProgram();
    std::printf("exit with %d sends and %d fetches waiting: %lld ms\n", sends, nestedFetches,
                qlonglong(sinceExit.elapsed()));
}

} // namespace

int main(int argc, char **argv) {
    // Headless whatever the environment holds: the figures are those of the program's
    // own waits, not of a display's.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    HttpClient::initGlobal();
    Application application(argc, argv);
    LoopbackServer server(&slowOrNever);
    if (!server.isListening()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    measureIdleGaps(server);
    measureTimerGaps(server);
    measureCancelFromAnotherThread(server);
    measureCancelFromIdle(server);
    createMainForm();
    mainForm->show();
    measureTabClose(server);
    measureExit(server);
    server.stop();
    return 0;
}
