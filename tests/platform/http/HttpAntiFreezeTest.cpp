#include "platform/http/HttpClient.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

// The "Save" fetch's waiting GET: while it waits on the UI thread, idle() keeps the
// event loop going. The server holds each answer until the test has seen what it
// needs happen meanwhile, so no case depends on how fast the machine is.
class HttpAntiFreezeTest : public QuorinTest {
    Q_OBJECT
private slots:
    void initTestCase() { HttpClient::initGlobal(); }
    void windowEventsRunWhileTheAnswerIsHeld();
    void idleIsCalledAgainAndAgainWhileWaiting();
    void fastAnswerNeedsNoIdle();
    void failureWhileWaitingComesBackToo();
};

namespace {

const QByteArray gate = "answer";
// Turns of the event loop, or idle calls, seen while the server holds the answer
// before the test lets it go.
constexpr int enough = 5;

// Held until the test releases it; the bound only ends a hung case.
LoopbackResponse held(const LoopbackRequest &) {
    LoopbackResponse response =
        LoopbackResponse::text("<html>slow</html>", "text/html; charset=utf-8");
    response.gate = gate;
    response.delay = hangBound;
    return response;
}

// Counts calls once the server holds the request, and releases the answer at the
// count that is enough; true from then on.
class ReleaseAfterEnough {
public:
    explicit ReleaseAfterEnough(LoopbackServer &server) : server_(server) {}

    void count() {
        if (released_ || server_.requests().isEmpty()) {
            return;
        }
        if (++whileHeld_ == enough) {
            released_ = true;
            server_.release(gate);
        }
    }
    bool released() const { return released_; }

private:
    LoopbackServer &server_;
    int whileHeld_ = 0;
    bool released_ = false;
};

} // namespace

// A timer of the window fires again and again during the fetch: the answer comes
// only because it did (else the bound would end the hold and the check below fails).
void HttpAntiFreezeTest::windowEventsRunWhileTheAnswerIsHeld() {
    LoopbackServer server(held);
    ReleaseAfterEnough release(server);
    QTimer everyTurn;
    everyTurn.setInterval(0);
    connect(&everyTurn, &QTimer::timeout, this, [&release] { release.count(); });
    everyTurn.start();
    const HttpResult result =
        HttpClient(HttpSettings::forSave())
            .get(
                server.url("/"), [] { QCoreApplication::processEvents(); }, 250ms);
    everyTurn.stop();
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.body, QStringLiteral("<html>slow</html>"));
    QVERIFY(release.released());
}

void HttpAntiFreezeTest::idleIsCalledAgainAndAgainWhileWaiting() {
    LoopbackServer server(held);
    ReleaseAfterEnough release(server);
    const HttpResult result = HttpClient(HttpSettings::forSave())
                                  .get(
                                      server.url("/"), [&release] { release.count(); }, 20ms);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY(release.released());
}

// Idle acts only while a call waits: an answer that comes before the first period has
// passed calls it not at all. The period is far beyond any loopback answer.
void HttpAntiFreezeTest::fastAnswerNeedsNoIdle() {
    LoopbackServer server([](const LoopbackRequest &) { return LoopbackResponse::text("quick"); });
    int idles = 0;
    const HttpResult result = HttpClient(HttpSettings::forSave())
                                  .get(
                                      server.url("/"), [&idles] { ++idles; }, hangBound);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.body, QStringLiteral("quick"));
    QCOMPARE(idles, 0);
}

// The server takes the request, keeps it while idle runs, then closes without an
// answer: the failure comes back through the waiting GET as one line.
void HttpAntiFreezeTest::failureWhileWaitingComesBackToo() {
    LoopbackServer server([](const LoopbackRequest &request) {
        LoopbackResponse response = held(request);
        response.noAnswer = true;
        return response;
    });
    ReleaseAfterEnough release(server);
    const HttpResult result = HttpClient(HttpSettings::forSave())
                                  .get(
                                      server.url("/"), [&release] { release.count(); }, 20ms);
    QVERIFY(release.released());
    QVERIFY(!result.ok());
    QVERIFY(!result.cancelled);
    QVERIFY(!result.error.trimmed().isEmpty());
    QVERIFY(!result.error.contains(QLatin1Char('\n')));
    QVERIFY(result.body.isEmpty());
}

QUORIN_TEST_MAIN(HttpAntiFreezeTest)
#include "HttpAntiFreezeTest.moc"
