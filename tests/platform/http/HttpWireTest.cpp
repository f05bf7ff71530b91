/*
 * Feeds hand-built HTTP/1.1 responses from a loopback server to the client and checks how the
 * response is parsed. A header or trailer line that starts with "HTTP/" must not be taken as a new
 * status line. Interim 1xx answers and a redirect are passed over until the final 200, and a
 * trailer without a colon is an error. Bodies in gzip, deflate, br and zstd, alone or stacked, are
 * decoded though the request has no Accept-Encoding. A compressed zero bomb stops with the same
 * size-limit error as any oversized body.
 */
#include "platform/http/HttpClient.h"
#include "tests/support/CodedBodyUnit.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/TestSupport.h"

// What comes over the wire around a body: lines of a head or of a chunked body's
// trailer that merely begin like a status line, answers before the final one, and
// bodies in content codings, which are decoded though no request asks for them.
class HttpWireTest : public QuorinTest {
    Q_OBJECT
private slots:
    void initTestCase() { HttpClient::initGlobal(); }
    void onlyAStatusLineStartsAResponse_data();
    void onlyAStatusLineStartsAResponse();
    void codedBodiesAreDecoded_data();
    void codedBodiesAreDecoded();
    void aBombEndsAtTheLimit_data();
    void aBombEndsAtTheLimit();
};

namespace {

const QByteArray utf16Type = "Content-Type: text/plain; charset=utf-16le";
// The explicit length of 4 keeps the embedded NUL bytes, and under the UTF-16LE type these bytes
// decode to "ab".
const QByteArray utf16Body("a\0b\0", 4);

// A whole answer: the head's lines and the body with its length.
QByteArray answer(const QByteArray &head, const QByteArray &body) {
    // The head carries no trailing CRLF; for example answer("HTTP/1.1 200 OK", "hello") appends
    // "\r\nContent-Length: 5\r\n\r\nhello".
    return head + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A whole answer with a chunked body (one chunk unless it is empty) and the trailer.
QByteArray chunkedAnswer(const QByteArray &head, const QByteArray &body,
                         const QByteArray &trailer) {
    QByteArray raw = head + "\r\nTransfer-Encoding: chunked\r\n\r\n";
    if (!body.isEmpty()) {
        // Chunk sizes are hexadecimal, so a 17-byte body gets "11". An empty body gets no chunk,
        // because a zero-size chunk would read as the last chunk.
        raw += QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n";
    }
    // "0\r\n" is the last chunk; the trailer's last line then needs its own CRLF, and a blank line
    // ends the trailer section.
    return raw + "0\r\n" + trailer + "\r\n\r\n";
}

LoopbackResponse rawResponse(const QByteArray &raw) {
    LoopbackResponse response;
    // Fills only the raw field and leaves every other field at its default.
    response.raw = raw;
    return response;
}

} // namespace

void HttpWireTest::onlyAStatusLineStartsAResponse_data() {
    QTest::addColumn<QByteArray>("raw");  // the answer to "/"; "/final" answers "final"
    QTest::addColumn<QString>("body");    // the text of a final "200 OK"
    QTest::addColumn<QString>("failure"); // empty: it succeeds; else its error starts so

    const QByteArray ok = "HTTP/1.1 200 OK";
    const QString malformedTrailer =
        QStringLiteral("The server sent a malformed trailer field after the body");
    // Each row's raw is served for "/"; the failing rows expect an error that starts with the
    // malformed-trailer text.
    QTest::newRow("trailer HTTP/x after a chunked body")
        << chunkedAnswer(ok, "hello", "HTTP/x: 1") << QStringLiteral("hello") << QString();
    QTest::newRow("trailer HTTP/x after an empty chunked body")
        << chunkedAnswer(ok, {}, "HTTP/x: 1") << QString() << QString();
    // Trailer fields must not override the head, so the body still decodes as UTF-16LE, and the
    // Content-Length of 1 cuts nothing.
    QTest::newRow("trailers Content-Type and Content-Length change nothing")
        << chunkedAnswer(ok + "\r\n" + utf16Type, utf16Body,
                         "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 1")
        << QStringLiteral("ab") << QString();
    QTest::newRow("header HTTP/x after Content-Type")
        << answer(ok + "\r\n" + utf16Type + "\r\nHTTP/x: 1", utf16Body) << QStringLiteral("ab")
        << QString();
    QTest::newRow("header HTTP/1.1 before Content-Type")
        << answer(ok + "\r\nHTTP/1.1: 200 OK\r\n" + utf16Type, utf16Body) << QStringLiteral("ab")
        << QString();
    QTest::newRow("an interim answer, then the final one")
        << "HTTP/1.1 100 Continue\r\n\r\n" + answer(ok + "\r\nHTTP/x: 1", "final")
        << QStringLiteral("final") << QString();
    QTest::newRow("two interim answers, then the final one")
        << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" +
               chunkedAnswer(ok, "final", "HTTP/x: 1")
        << QStringLiteral("final") << QString();
    // The client follows the Location to "/final", which the server answers with the chunked
    // "final" body and its "HTTP/x" trailer.
    QTest::newRow("a redirect, then a chunked body with a trailer")
        << answer("HTTP/1.1 302 Found\r\nLocation: /final", "moved") << QStringLiteral("final")
        << QString();
    // A status line has no colon, so as a trailer it is as malformed as "garbage".
    QTest::newRow("status line as a trailer")
        << chunkedAnswer(ok, "hello", "HTTP/1.1 200 OK") << QString() << malformedTrailer;
    QTest::newRow("trailer without a colon")
        << chunkedAnswer(ok, "hello", "garbage") << QString() << malformedTrailer;
}

void HttpWireTest::onlyAStatusLineStartsAResponse() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, body);
    QFETCH(QString, failure);
    // The handler reads the row's raw by reference. Only the exact target "/final" gets the fixed
    // chunked answer.
    LoopbackServer server([&](const LoopbackRequest &request) {
        return rawResponse(request.target == "/final"
                               ? chunkedAnswer("HTTP/1.1 200 OK", "final", "HTTP/x: 1")
                               : raw);
    });
    // Every row must behave the same under both profiles.
    for (const HttpSettings &settings : {HttpSettings::forSend(), HttpSettings::forSave()}) {
        const HttpResult result = HttpClient(settings).get(server.url("/"));
        if (failure.isEmpty()) {
            QVERIFY2(result.ok(), qPrintable(result.error));
            QCOMPARE(result.body, body);
            QCOMPARE(result.status, 200);
            QCOMPARE(result.statusText, QStringLiteral("200 OK"));
        } else {
            // Only the prefix is fixed; details after it may vary but must stay on one line.
            QVERIFY2(result.error.startsWith(failure), qPrintable(result.error));
            QVERIFY(!result.error.contains(QLatin1Char('\n')));
            QVERIFY(result.body.isEmpty());
        }
    }
}

void HttpWireTest::codedBodiesAreDecoded_data() {
    QTest::addColumn<QByteArray>("coding");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("coded");
    QTest::addColumn<bool>("announced"); // a Content-Length, or the body ends at the close
    QTest::addColumn<QString>("result"); // the body, or what the error starts with

    const QString text = QStringLiteral("Gr\u00fc\u00dfe \u2013 \u20ac {\"coded\": true}\n");
    const QByteArray utf8 = text.toUtf8();
    // Takes the raw bytes of the string's 16-bit code units, two bytes per unit.
    const QByteArray utf16 =
        QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const QByteArray utf8Type = "text/plain; charset=utf-8";
    // 17 bytes repeated 200000 times makes 3,400,000 bytes, about 3 MB.
    const QByteArray large = QByteArray("0123456789abcdef\n").repeated(200000);
    QTest::newRow("gzip, UTF-16LE") << QByteArray("gzip")
                                    << QByteArray("text/plain; "
                                                  "charset=utf-16le")
                                    << codedBody::encode("gzip", utf16) << true << text;
    QTest::newRow("deflate until the close")
        << QByteArray("deflate") << utf8Type << codedBody::encode("deflate", utf8) << false << text;
    QTest::newRow("br, 3 MB") << QByteArray("br") << utf8Type << codedBody::encode("br", large)
                              << true << QString::fromLatin1(large);
    // Even empty input encodes to a non-empty zstd frame, which the check on coded requires.
    QTest::newRow("zstd, empty") << QByteArray("zstd") << utf8Type << codedBody::encode("zstd", {})
                                 << true << QString();
    // Content-Encoding lists codings in the order they were applied, so the client must undo gzip
    // first and br last.
    QTest::newRow("br, then gzip") << QByteArray("br, gzip") << utf8Type
                                   << codedBody::encode("br, gzip", utf8) << true << text;
    // The coding name is matched without regard to case: the header says GZIP while the body is
    // plain gzip.
    QTest::newRow("GZIP in capitals")
        << QByteArray("GZIP") << utf8Type << codedBody::encode("gzip", utf8) << true << text;
    QTest::newRow("identity") << QByteArray("identity") << utf8Type << utf8 << true << text;
    QTest::newRow("gzip that is not gzip")
        << QByteArray("gzip") << utf8Type << utf8 << true
        << QStringLiteral("The response's content coding \"gzip\" could not be decoded: ");
    QTest::newRow("an unknown coding")
        << QByteArray("x-bogus") << utf8Type << utf8 << true
        << QStringLiteral("The response's content coding \"x-bogus\" could not be decoded: ");
}

void HttpWireTest::codedBodiesAreDecoded() {
    QFETCH(QByteArray, coding);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, coded);
    QFETCH(bool, announced);
    QFETCH(QString, result);
    QVERIFY(!coded.isEmpty());
    LoopbackServer server([&](const LoopbackRequest &) {
        LoopbackResponse response = LoopbackResponse::text(coded, contentType);
        response.headers.append({"Content-Encoding", coding});
        // Without a Content-Length the client must read the body until the server closes the
        // connection.
        response.contentLength = announced;
        return response;
    });
    const HttpResult got = HttpClient(HttpSettings::forSend()).get(server.url("/"));
    // Only the error rows end in ": "; every expected body here ends otherwise or is empty.
    if (result.endsWith(QStringLiteral(": "))) {
        QVERIFY2(got.error.startsWith(result), qPrintable(got.error));
        QVERIFY(!got.error.contains(QLatin1Char('\n')));
        QVERIFY(got.body.isEmpty());
    } else {
        QVERIFY2(got.ok(), qPrintable(got.error));
        QCOMPARE(got.body, result);
    }
    // The request carries no Accept-Encoding header at all, yet every coded body above is still
    // decoded.
    QCOMPARE(server.requests().value(0).header("Accept-Encoding"), QByteArray());
}

void HttpWireTest::aBombEndsAtTheLimit_data() {
    QTest::addColumn<QByteArray>("coding");
    QTest::newRow("gzip") << QByteArray("gzip");
    QTest::newRow("deflate") << QByteArray("deflate");
    QTest::newRow("zstd") << QByteArray("zstd");
}

// A few megabytes that would inflate to 10 GiB end, like any body, at the size limit.
void HttpWireTest::aBombEndsAtTheLimit() {
    QFETCH(QByteArray, coding);
    // Asks for output that would inflate to 10 × 1024³ = 10,737,418,240 zero bytes.
    const QByteArray bomb = codedBody::zeroBomb(coding, qint64(10) * 1024 * 1024 * 1024);
    QVERIFY(!bomb.isEmpty());
    // The coded form must stay under 16 MiB (16,777,216 bytes), so the limit is hit while
    // decoding, not while receiving.
    QVERIFY(bomb.size() < 16 * 1024 * 1024);
    LoopbackServer server([&](const LoopbackRequest &) {
        LoopbackResponse response = LoopbackResponse::text(bomb, "text/plain");
        response.headers.append({"Content-Encoding", coding});
        return response;
    });
    const HttpResult result = HttpClient(HttpSettings::forSend()).get(server.url("/"));
    // The error must match the client's body-too-large text exactly, with no coding-specific
    // wording.
    QCOMPARE(result.error, HttpClient::bodyTooLargeText());
    QVERIFY(result.body.isEmpty());
}

QUORIN_TEST_MAIN(HttpWireTest)
#include "HttpWireTest.moc"
