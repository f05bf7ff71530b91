#include "platform/http/HttpClient.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// HttpClient::abortAll() ends every running transfer at once. It is sticky for the
// process (later calls fail too), so this executable holds nothing else.
class HttpAbortTest : public QuorinTest {
    Q_OBJECT
private slots:
    void initTestCase() { HttpClient::initGlobal(); }
    void abortEndsBlockedCallsPromptly();
};

void HttpAbortTest::abortEndsBlockedCallsPromptly() {
    // A server that takes every request and never answers (until it stops).
    LoopbackServer server([](const LoopbackRequest &) {
        LoopbackResponse response = LoopbackResponse::text("never");
        response.delay = std::chrono::hours(1);
        return response;
    });
    constexpr int workers = 4;
    std::vector<HttpResult> results(workers);
    std::vector<qint64> returnedAt(workers, -1);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        threads.emplace_back([&, i] {
            results[i] = HttpClient(HttpSettings::forSend()).get(server.url("/hang"));
            returnedAt[i] = clock.elapsed();
        });
    }

    // The UI thread waits too, through the idle variant, and aborts from its idle
    // callback once every request has reached the server (as if the window closed).
    qint64 abortedAt = -1;
    std::thread aborter;
    const HttpResult own = HttpClient(HttpSettings::forSave())
                               .get(
                                   server.url("/ui"),
                                   [&] {
                                       QCoreApplication::processEvents();
                                       // Every call is blocked a while before the abort.
                                       if (abortedAt < 0 && clock.elapsed() >= 300 &&
                                           server.requests().size() == workers + 1) {
                                           abortedAt = clock.elapsed();
                                           aborter = std::thread([] { HttpClient::abortAll(); });
                                       }
                                   },
                                   250ms);
    const qint64 ownReturnedAt = clock.elapsed();
    for (auto &thread : threads) {
        thread.join();
    }
    aborter.join();

    QVERIFY(abortedAt >= 0);
    QVERIFY(!own.ok());
    qInfo("abort at %lld ms; UI call back at %lld ms", qlonglong(abortedAt),
          qlonglong(ownReturnedAt));
    QVERIFY(ownReturnedAt - abortedAt < 1000);
    for (int i = 0; i < workers; ++i) {
        QVERIFY(!results[i].ok());
        QVERIFY(results[i].body.isEmpty());
        QVERIFY(!results[i].error.contains(QLatin1Char('\n')));
        qInfo("worker %d back at %lld ms: %s", i, qlonglong(returnedAt[i]),
              qPrintable(results[i].error));
        QVERIFY(returnedAt[i] - abortedAt < 1000);
    }

    // Later calls fail at once, without traffic.
    const int connections = server.connectionCount();
    const HttpResult later = HttpClient(HttpSettings::forSend()).get(server.url("/later"));
    QVERIFY(!later.ok());
    QCOMPARE(server.connectionCount(), connections);
}

QUORIN_TEST_MAIN(HttpAbortTest)
#include "HttpAbortTest.moc"
