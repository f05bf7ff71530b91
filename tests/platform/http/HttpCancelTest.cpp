#include "platform/http/HttpClient.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

// HttpCancel ends one transfer, from another thread or from the idle callback, and
// leaves every other transfer alone. The server never answers, so a call that comes
// back at all was ended by its cancel; how fast is measured by a benchmark.
class HttpCancelTest : public QuorinTest {
    Q_OBJECT
private slots:
    void initTestCase() { HttpClient::initGlobal(); }
    void cancelFromAnotherThreadEndsOnlyThatTransfer();
    void cancelFromTheIdleCallback();
    void cancelBeforeTheStartSendsNothing();
};

namespace {

LoopbackResponse neverAnswer(const LoopbackRequest &request) {
    if (request.target == "/quick") {
        return LoopbackResponse::text("quick");
    }
    LoopbackResponse response = LoopbackResponse::text("never");
    response.delay = std::chrono::hours(1);
    return response;
}

} // namespace

void HttpCancelTest::cancelFromAnotherThreadEndsOnlyThatTransfer() {
    LoopbackServer server(&neverAnswer);
    HttpCancel cancel;
    HttpCancel other;
    HttpResult cancelled;
    HttpResult left;
    std::thread first(
        [&] { cancelled = HttpClient(HttpSettings::forSend()).get(server.url("/hang"), &cancel); });
    std::thread second(
        [&] { left = HttpClient(HttpSettings::forSend()).get(server.url("/hang"), &other); });
    QVERIFY(server.waitForRequests(2));

    cancel.cancel();
    first.join();
    QVERIFY(!cancelled.ok());
    QVERIFY(cancelled.cancelled);
    QVERIFY(cancelled.body.isEmpty());

    // The other transfer still waits; a quick one next to it succeeds.
    QVERIFY(HttpClient(HttpSettings::forSend()).get(server.url("/quick")).ok());
    other.cancel();
    second.join();
    QVERIFY(left.cancelled);
}

void HttpCancelTest::cancelFromTheIdleCallback() {
    LoopbackServer server(&neverAnswer);
    HttpCancel cancel;
    const HttpResult result = HttpClient(HttpSettings::forSave())
                                  .get(
                                      server.url("/hang"),
                                      [&] {
                                          if (server.requests().size() == 1) {
                                              cancel.cancel();
                                          }
                                      },
                                      100ms, &cancel);
    QVERIFY(result.cancelled);
    QVERIFY(!result.error.isEmpty());
}

void HttpCancelTest::cancelBeforeTheStartSendsNothing() {
    LoopbackServer server(&neverAnswer);
    HttpCancel cancel;
    cancel.cancel();
    const HttpResult result =
        HttpClient(HttpSettings::forSend()).get(server.url("/quick"), &cancel);
    QVERIFY(result.cancelled);
    QCOMPARE(server.connectionCount(), 0);
}

QUORIN_TEST_MAIN(HttpCancelTest)
#include "HttpCancelTest.moc"
