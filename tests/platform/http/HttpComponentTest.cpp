#include "platform/http/HttpComponent.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

// The client as a component: it tells when the connection stands, before the answer
// comes, and its running GET can be ended from the idle callback.
class HttpComponentTest : public QuorinTest {
    Q_OBJECT
private slots:
    void initTestCase() { HttpClient::initGlobal(); }
    void connectedIsToldOncePerGetBeforeTheAnswer();
    void aRefusedConnectionTellsNothing();
    void cancelEndsTheRunningGet();
};

void HttpComponentTest::connectedIsToldOncePerGetBeforeTheAnswer() {
    // The first answer waits until the test has seen the connection told; the bound
    // only ends a hung case (and then the check of toldWhileWaiting fails).
    LoopbackServer server([](const LoopbackRequest &request) {
        LoopbackResponse response = LoopbackResponse::text("answer");
        if (request.target == "/") {
            response.gate = "answer";
            response.delay = hangBound;
        }
        return response;
    });
    HttpComponent component(HttpSettings::forSave());
    QSignalSpy connected(&component, &HttpComponent::connected);
    bool toldWhileWaiting = false;
    const HttpResult result = component.get(
        server.url(QStringLiteral("/")),
        [&] {
            if (!toldWhileWaiting && connected.count() == 1) {
                toldWhileWaiting = true;
                server.release("answer");
            }
        },
        40ms);
    QVERIFY(result.ok());
    QCOMPARE(result.body, QStringLiteral("answer"));
    QVERIFY(toldWhileWaiting);
    QCOMPARE(connected.count(), 1);

    QVERIFY(component
                .get(
                    server.url(QStringLiteral("/again")), [] {}, 40ms)
                .ok());
    QCOMPARE(connected.count(), 2);
}

void HttpComponentTest::aRefusedConnectionTellsNothing() {
    const RefusingPort refusing;
    QVERIFY(refusing.port() != 0);
    HttpComponent component(HttpSettings::forSave());
    QSignalSpy connected(&component, &HttpComponent::connected);
    const HttpResult result = component.get(
        refusing.url(), [] {}, 40ms);
    QVERIFY(!result.ok());
    QVERIFY(!result.cancelled);
    QCOMPARE(connected.count(), 0);
}

void HttpComponentTest::cancelEndsTheRunningGet() {
    LoopbackServer server([](const LoopbackRequest &) {
        LoopbackResponse response = LoopbackResponse::text("never");
        response.delay = std::chrono::hours(1);
        return response;
    });
    HttpComponent component(HttpSettings::forSave());
    component.cancel(); // nothing runs: the next GET is not affected by it
    QVERIFY(!component.isBusy());
    bool cancelled = false;
    bool busyWhileWaiting = false;
    // The server never answers: the GET comes back only because of the cancel.
    const HttpResult result = component.get(
        server.url(QStringLiteral("/hang")),
        [&] {
            busyWhileWaiting = component.isBusy();
            if (!server.requests().isEmpty() && !cancelled) {
                cancelled = true;
                component.cancel();
            }
        },
        40ms);
    QVERIFY(cancelled);
    QVERIFY(result.cancelled);
    QVERIFY(busyWhileWaiting);
    QVERIFY(!component.isBusy());
}

QUORIN_TEST_MAIN(HttpComponentTest)
#include "HttpComponentTest.moc"
