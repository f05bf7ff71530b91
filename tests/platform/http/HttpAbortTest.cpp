#include "platform/http/HttpClient.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// HttpClient::abortAll() ends every running transfer. It is sticky for the process
// (later calls fail too), so this executable holds nothing else. The server never
// answers, so every call that comes back was ended by the abort; how fast is measured
// by a benchmark.
class HttpAbortTest : public QuorinTest {
    Q_OBJECT
private slots:
    void initTestCase() { HttpClient::initGlobal(); }
    void abortEndsEveryBlockedCall();
};

void HttpAbortTest::abortEndsEveryBlockedCall() {
    // A server that takes every request and never answers (until it stops).
    LoopbackServer server([](const LoopbackRequest &) {
        LoopbackResponse response = LoopbackResponse::text("never");
        response.delay = std::chrono::hours(1);
        return response;
    });
    constexpr int workers = 4;
    std::vector<HttpResult> results(workers);
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        threads.emplace_back(
            [&, i] { results[i] = HttpClient(HttpSettings::forSend()).get(server.url("/hang")); });
    }

    // The UI thread waits too, through the idle variant, and aborts from its idle
    // callback once every request has reached the server (as if the window closed).
    bool aborted = false;
    std::thread aborter;
    const HttpResult own = HttpClient(HttpSettings::forSave())
                               .get(
                                   server.url("/ui"),
                                   [&] {
                                       QCoreApplication::processEvents();
                                       if (!aborted && server.requests().size() == workers + 1) {
                                           aborted = true;
                                           aborter = std::thread([] { HttpClient::abortAll(); });
                                       }
                                   },
                                   250ms);
    for (auto &thread : threads) {
        thread.join();
    }
    aborter.join();

    QVERIFY(aborted);
    QVERIFY(!own.ok());
    QVERIFY(!own.cancelled);
    for (int i = 0; i < workers; ++i) {
        QVERIFY(!results[i].ok());
        QVERIFY(results[i].body.isEmpty());
        QVERIFY(!results[i].error.contains(QLatin1Char('\n')));
        QCOMPARE(results[i].error, own.error);
    }

    // Later calls fail at once, without traffic.
    const int connections = server.connectionCount();
    const HttpResult later = HttpClient(HttpSettings::forSend()).get(server.url("/later"));
    QVERIFY(!later.ok());
    QCOMPARE(server.connectionCount(), connections);
}

QUORIN_TEST_MAIN(HttpAbortTest)
#include "HttpAbortTest.moc"
