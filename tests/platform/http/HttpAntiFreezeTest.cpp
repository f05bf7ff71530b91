#include "platform/http/HttpClient.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

// The "Save" fetch's waiting GET: while it waits on the UI thread, idle() keeps the
// event loop going.
class HttpAntiFreezeTest : public QuorinTest {
    Q_OBJECT
private slots:
    void initTestCase() { HttpClient::initGlobal(); }
    void timerKeepsFiringWhileWaiting();
    void idleIsCalledAtLeastEveryPeriod();
    void fastAnswerNeedsNoIdle();
    void failureComesBackToo();
};

namespace {

LoopbackResponse slow(const LoopbackRequest &) {
    LoopbackResponse response =
        LoopbackResponse::text("<html>slow</html>", "text/html; charset=utf-8");
    response.delay = 1500ms;
    return response;
}

} // namespace

void HttpAntiFreezeTest::timerKeepsFiringWhileWaiting() {
    LoopbackServer server(slow);
    QElapsedTimer clock;
    QList<qint64> ticks;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] { ticks.append(clock.elapsed()); });
    clock.start();
    timer.start();
    const HttpResult result =
        HttpClient(HttpSettings::forSave())
            .get(
                server.url("/"), [] { QCoreApplication::processEvents(); }, 250ms);
    const qint64 end = clock.elapsed();
    timer.stop();
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.body, QStringLiteral("<html>slow</html>"));
    QVERIFY2(end >= 1400, qPrintable(QString::number(end)));
    QVERIFY(ticks.size() >= 5);
    qint64 gap = ticks.first();
    for (qsizetype i = 1; i < ticks.size(); ++i) {
        gap = std::max(gap, ticks[i] - ticks[i - 1]);
    }
    gap = std::max(gap, end - ticks.last());
    qInfo("%lld timer ticks in %lld ms, largest gap %lld ms", qlonglong(ticks.size()),
          qlonglong(end), qlonglong(gap));
    QVERIFY2(gap <= 300, qPrintable(QStringLiteral("gap of %1 ms").arg(gap)));
}

void HttpAntiFreezeTest::idleIsCalledAtLeastEveryPeriod() {
    LoopbackServer server(slow);
    QElapsedTimer clock;
    QList<qint64> calls;
    clock.start();
    const HttpResult result =
        HttpClient(HttpSettings::forSave())
            .get(
                server.url("/"), [&] { calls.append(clock.elapsed()); }, 100ms);
    const qint64 end = clock.elapsed();
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY(!calls.isEmpty());
    qint64 gap = calls.first();
    for (qsizetype i = 1; i < calls.size(); ++i) {
        gap = std::max(gap, calls[i] - calls[i - 1]);
    }
    gap = std::max(gap, end - calls.last());
    qInfo("%lld idle calls, largest gap %lld ms", qlonglong(calls.size()), qlonglong(gap));
    QVERIFY2(gap <= 150, qPrintable(QStringLiteral("gap of %1 ms").arg(gap)));
}

void HttpAntiFreezeTest::fastAnswerNeedsNoIdle() {
    LoopbackServer server([](const LoopbackRequest &) { return LoopbackResponse::text("quick"); });
    const HttpResult result =
        HttpClient(HttpSettings::forSave())
            .get(
                server.url("/"), [] { QCoreApplication::processEvents(); }, 250ms);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.body, QStringLiteral("quick"));
}

void HttpAntiFreezeTest::failureComesBackToo() {
    int idles = 0;
    const HttpResult result = HttpClient(HttpSettings::forSave())
                                  .get(
                                      QStringLiteral("ftp://127.0.0.1/"), [&] { ++idles; }, 250ms);
    QVERIFY(!result.ok());
    QVERIFY(!result.error.isEmpty());
}

QUORIN_TEST_MAIN(HttpAntiFreezeTest)
#include "HttpAntiFreezeTest.moc"
