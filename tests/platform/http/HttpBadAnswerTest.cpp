/*
 * Checks that malformed or oversized HTTP answers from a loopback server make HttpClient::get fail
 * with an error that starts with a fixed text naming the cause. Each data row pairs the raw bytes
 * the server sends with that expected start. The test function sends one GET per settings preset
 * and checks four things: the call fails, the prefix matches, the error is a single line and the
 * body is empty.
 */
#include "platform/http/HttpClient.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/TestSupport.h"

// Answers that are not valid HTTP, or that pass libcurl's limits, fail with a text that
// names what the server did: libcurl reports several of them under codes that name
// other causes (running out of memory, a redirect to a foreign scheme).
class HttpBadAnswerTest : public QuorinTest {
    Q_OBJECT
private slots:
    void initTestCase() { HttpClient::initGlobal(); }
    void failureNamesTheCause_data();
    void failureNamesTheCause();
};

namespace {

// Wraps a status line and headers into a full answer whose Content-Length matches the body, e.g.
// answer("HTTP/1.1 200 OK") gives "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok".
QByteArray answer(const QByteArray &head, const QByteArray &body = "ok") {
    return head + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

void HttpBadAnswerTest::failureNamesTheCause_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("cause"); // the error starts with it

    const QString longLine = QStringLiteral("The server sent a header line longer than 100 KiB");
    const QString notHttp = QStringLiteral("The server's answer is not valid HTTP");
    // 101 KiB is just past the 100 KiB that the expected message names.
    QTest::newRow("header line over 100 KiB")
        << answer("HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(101 * 1024, 'h')) << longLine;
    QTest::newRow("Location of 1 MB")
        << answer("HTTP/1.1 302 Found\r\nLocation: /" + QByteArray(1024 * 1024, 'l')) << longLine;
    QTest::newRow("status line over 100 KiB")
        << answer("HTTP/1.1 200 " + QByteArray(101 * 1024, 's')) << longLine;
    QTest::newRow("garbage status line") << answer("garbage here") << notHttp;
    QTest::newRow("no status line (HTTP/0.9)") << QByteArray("just a body\n") << notHttp;
    QTest::newRow("status line of no HTTP version") << answer("HTTP/1.1 abc Nonsense") << notHttp;
    QTest::newRow("header line without colon")
        << answer("HTTP/1.1 200 OK\r\nno colon here") << notHttp;
    // The explicit length makes the NUL part of the array, where a plain C string would end.
    QTest::newRow("NUL in a header line")
        << answer(QByteArray("HTTP/1.1 200 OK\r\nX-Nul: a\0b", 26)) << notHttp;
    // Built by hand, not with answer(), because answer() would add a valid Content-Length of its
    // own.
    QTest::newRow("Content-Length not a number")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: many\r\n\r\nok") << notHttp;
    QTest::newRow("interim status, then the body without a status")
        << QByteArray("HTTP/1.1 150 Whatever\r\n\r\nbody") << notHttp;
    QTest::newRow("interim status as the last answer")
        << QByteArray("HTTP/1.1 150 Whatever\r\n\r\n")
        << QStringLiteral("The server closed the connection after an interim answer (150 "
                          "Whatever) without the final one");
    // 6000 lines of roughly 67 bytes each come to about 390 KiB in total, while each line stays
    // far under the 100 KiB limit on a single line.
    QByteArray manyHeaders = "HTTP/1.1 200 OK";
    for (int i = 0; i < 6000; ++i) {
        manyHeaders += "\r\nX-Header-" + QByteArray::number(i) + ": " + QByteArray(50, 'v');
    }
    QTest::newRow("headers over 300 KiB together")
        << answer(manyHeaders) << QStringLiteral("Receiving the answer failed: Too large");
    // "zz" is no hexadecimal chunk size; only the prefix is fixed, since the detail after it comes
    // from libcurl.
    QTest::newRow("broken chunked encoding")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nok\r\n0\r\n\r\n")
        << QStringLiteral("Receiving the answer failed: ");
    // An empty body, since the redirect carries none.
    QTest::newRow("redirect to ftp")
        << answer("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/file", {})
        << QStringLiteral("Redirected to an address that is not http:// or https://");
}

void HttpBadAnswerTest::failureNamesTheCause() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, cause);
    // Every request gets the row's bytes verbatim, whatever its target.
    LoopbackServer server([&](const LoopbackRequest &) {
        LoopbackResponse response;
        response.raw = raw;
        return response;
    });
    for (const HttpSettings &settings : {HttpSettings::forSend(), HttpSettings::forSave()}) {
        const HttpResult result = HttpClient(settings).get(server.url("/"));
        QVERIFY(!result.ok());
        // Only the start is compared, so detail appended after the cause does not break the row.
        QVERIFY2(result.error.startsWith(cause), qPrintable(result.error));
        QVERIFY2(!result.error.contains(QLatin1Char('\n')), qPrintable(result.error));
        QVERIFY(result.body.isEmpty());
        // Prints the full text so the messages can be read in the test log.
        qInfo("%s", qPrintable(result.error));
    }
}

QUORIN_TEST_MAIN(HttpBadAnswerTest)
#include "HttpBadAnswerTest.moc"
