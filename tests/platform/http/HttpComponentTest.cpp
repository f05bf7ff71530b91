#include "platform/http/HttpComponent.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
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
    void cancelEndsTheRunningGetAtOnce();
};

void HttpComponentTest::connectedIsToldOncePerGetBeforeTheAnswer() {
    LoopbackServer server([](const LoopbackRequest &) {
        LoopbackResponse response = LoopbackResponse::text("answer");
        response.delay = 300ms;
        return response;
    });
    HttpComponent component(HttpSettings::forSave());
    QSignalSpy connected(&component, &HttpComponent::connected);
    bool toldWhileWaiting = false;
    const HttpResult result = component.get(
        server.url(QStringLiteral("/")),
        [&] { toldWhileWaiting = toldWhileWaiting || connected.count() == 1; }, 40ms);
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
    quint16 closedPort = 0;
    {
        LoopbackServer gone([](const LoopbackRequest &) { return LoopbackResponse::text(""); });
        closedPort = gone.port();
    }
    HttpComponent component(HttpSettings::forSave());
    QSignalSpy connected(&component, &HttpComponent::connected);
    const HttpResult result = component.get(
        QStringLiteral("http://127.0.0.1:%1/").arg(closedPort), [] {}, 40ms);
    QVERIFY(!result.ok());
    QVERIFY(!result.cancelled);
    QCOMPARE(connected.count(), 0);
}

void HttpComponentTest::cancelEndsTheRunningGetAtOnce() {
    LoopbackServer server([](const LoopbackRequest &) {
        LoopbackResponse response = LoopbackResponse::text("never");
        response.delay = std::chrono::hours(1);
        return response;
    });
    HttpComponent component(HttpSettings::forSave());
    component.cancel(); // nothing runs: the next GET is not affected by it
    QVERIFY(!component.isBusy());
    QElapsedTimer sinceCancel;
    bool busyWhileWaiting = false;
    const HttpResult result = component.get(
        server.url(QStringLiteral("/hang")),
        [&] {
            busyWhileWaiting = component.isBusy();
            if (!server.requests().isEmpty() && !sinceCancel.isValid()) {
                sinceCancel.start();
                component.cancel();
            }
        },
        40ms);
    QVERIFY(sinceCancel.isValid());
    QVERIFY(sinceCancel.elapsed() < 1000);
    QVERIFY(result.cancelled);
    QVERIFY(busyWhileWaiting);
    QVERIFY(!component.isBusy());
}

QUORIN_TEST_MAIN(HttpComponentTest)
#include "HttpComponentTest.moc"
