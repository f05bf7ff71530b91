/*
 * Drives HttpClient::get over plain HTTP against a LoopbackServer whose handler lambda builds each
 * response from the request, then checks both the HttpResult and what the server recorded: the
 * requests, their header names in order, and the connection count. Send and save settings are both
 * exercised for headers, charset decoding, status codes, redirects, bad or oversized addresses and
 * broken connections. Transport failures must come back with ok() false, an empty body and a
 * one-line error, while HTTP error statuses still count as results. initTestCase calls
 * HttpClient::initGlobal before any test makes a client, and the last test runs clients on eight
 * threads at once.
 */
#include "platform/http/HttpClient.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/TestSupport.h"

#include <thread>
#include <vector>

// The HTTP client over plain HTTP against a loopback server.
class HttpPlainTest : public QuorinTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void sendSettingsArrive();
    void saveSettingsArrive();
    void bodiesAreDecodedByTheirCharset_data();
    void bodiesAreDecodedByTheirCharset();
    void errorStatusesDeliverTheirBodies_data();
    void errorStatusesDeliverTheirBodies();
    void emptyAndLargeBodies();
    void bodyUntilTheConnectionCloses();
    void redirectsAreFollowed();
    void atMostTenRedirects();
    void redirectToAnotherSchemeFails();
    void badAddressesFailWithoutTraffic_data();
    void badAddressesFailWithoutTraffic();
    void controlCharactersAreRefused_data();
    void controlCharactersAreRefused();
    void longAddressesAreSentWholeOrRefused_data();
    void longAddressesAreSentWholeOrRefused();
    void refusedConnectionFails();
    void cutOffBodyFails();
    void closeWithoutAnswerFails();
    void resetConnectionFails();
    void concurrentCallsShareNothing();
};

namespace {

// Both settings must send exactly this User-Agent, also on a request that follows a redirect.
const QByteArray userAgent =
    "Mozilla/5.0 (Windows NT 6.3; Win64; x64; rv:72.0) Gecko/20100101 Firefox/72.0";
// Only the save settings send this Accept; the send settings must send a different value, which
// the tests do not pin.
const QByteArray browserAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

// A failure is one line a user can read.
bool isOneLine(const QString &error) {
    // A blank error also fails, so a failure must always carry some text.
    return !error.trimmed().isEmpty() && !error.contains(QLatin1Char('\n')) &&
           !error.contains(QLatin1Char('\r'));
}

// The names of the request's headers, in the order sent: no coding is asked for.
QByteArrayList headerNames(const LoopbackRequest &request) {
    // The caller compares the whole list, so any header beyond Host, User-Agent and Accept, or a
    // change in their order, fails the test.
    QByteArrayList names;
    for (const auto &header : request.headers) {
        names.append(header.first);
    }
    return names;
}

} // namespace

void HttpPlainTest::initTestCase() {
    // Runs once before any test creates an HttpClient.
    HttpClient::initGlobal();
}

void HttpPlainTest::sendSettingsArrive() {
    LoopbackServer server([](const LoopbackRequest &) { return LoopbackResponse::text("hi"); });
    // Reports the server's own error if it could not bind, instead of a connection failure further
    // down.
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    const HttpResult result = HttpClient(HttpSettings::forSend()).get(server.url("/send?x=1"));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.body, QStringLiteral("hi"));
    const auto requests = server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("GET"));
    QCOMPARE(requests[0].target, QByteArray("/send?x=1"));
    QCOMPARE(requests[0].header("User-Agent"), userAgent);
    QVERIFY(requests[0].header("Accept") != browserAccept);
    // The query string must reach the server unchanged in the target, checked on the line above.
    QCOMPARE(headerNames(requests[0]), QByteArrayList({"Host", "User-Agent", "Accept"}));
}

void HttpPlainTest::saveSettingsArrive() {
    LoopbackServer server([](const LoopbackRequest &) { return LoopbackResponse::text("hi"); });
    const HttpResult result = HttpClient(HttpSettings::forSave()).get(server.url("/"));
    QVERIFY2(result.ok(), qPrintable(result.error));
    const auto requests = server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].header("User-Agent"), userAgent);
    QCOMPARE(requests[0].header("Accept"), browserAccept);
    QCOMPARE(headerNames(requests[0]), QByteArrayList({"Host", "User-Agent", "Accept"}));
}

void HttpPlainTest::bodiesAreDecodedByTheirCharset_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    // The text mixes two-, three- and four-byte UTF-8 sequences, so a decoder falling back to a
    // single-byte charset would change it.
    const QString mixed = QStringLiteral("Gr\u00fc\u00dfe \u2013 \u20ac \U0001F600");
    QTest::newRow("UTF-8") << QByteArray("text/plain; charset=utf-8") << mixed.toUtf8() << mixed;
    // The charset value is quoted and in capitals; both must still be recognised.
    QTest::newRow("ISO-8859-1") << QByteArray("text/html; charset=\"ISO-8859-1\"")
                                << QByteArray("\xE9t\xE9") << QStringLiteral("\u00e9t\u00e9");
    // The parameter name itself is capitalised, so matching must ignore case.
    QTest::newRow("windows-1252") << QByteArray("text/html; Charset=Windows-1252")
                                  << QByteArray("\x80 \x93q\x94")
                                  << QStringLiteral("\u20ac \u201cq\u201d");
    // The length 6 is needed because the bytes contain NULs. The leading byte order mark sets the
    // byte order and is not part of the text.
    QTest::newRow("UTF-16") << QByteArray("text/plain; charset=utf-16")
                            << QByteArray("\xFF\xFE\x41\x00\xAC\x20", 6)
                            << QStringLiteral("A\u20ac");
    // With no charset, no content type or an unknown charset, the body is read as UTF-8.
    QTest::newRow("no charset") << QByteArray("text/plain") << mixed.toUtf8() << mixed;
    QTest::newRow("no content type") << QByteArray() << mixed.toUtf8() << mixed;
    QTest::newRow("unknown charset")
        << QByteArray("text/plain; charset=x-quorin-unknown") << mixed.toUtf8() << mixed;
    // An invalid byte turns into U+FFFD; the result is still ok().
    QTest::newRow("invalid UTF-8")
        << QByteArray("application/json; charset=UTF-8") << QByteArray("{\"a\":\"\xFF\"}")
        << QStringLiteral("{\"a\":\"\ufffd\"}");
    // A byte with no windows-1252 character also becomes U+FFFD rather than an error.
    QTest::newRow("invalid windows-1252") << QByteArray("text/plain; charset=windows-1252")
                                          << QByteArray("a\x81z") << QStringLiteral("a\ufffdz");
}

void HttpPlainTest::bodiesAreDecodedByTheirCharset() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    LoopbackServer server(
        [&](const LoopbackRequest &) { return LoopbackResponse::text(body, contentType); });
    const HttpResult result = HttpClient(HttpSettings::forSend()).get(server.url("/text"));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.body, text);
}

void HttpPlainTest::errorStatusesDeliverTheirBodies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("statusText");
    // statusText must be the code followed by the reason phrase, e.g. "404 Not Found".
    QTest::newRow("404") << 404 << "404 Not Found";
    QTest::newRow("500") << 500 << "500 Internal Server Error";
    QTest::newRow("403") << 403 << "403 Forbidden";
    QTest::newRow("204") << 204 << "204 No Content";
}

void HttpPlainTest::errorStatusesDeliverTheirBodies() {
    QFETCH(int, status);
    QFETCH(QString, statusText);
    // A 204 response carries no body, so an empty one is served and expected.
    const QByteArray body = status == 204 ? QByteArray() : "page of " + QByteArray::number(status);
    LoopbackServer server([&](const LoopbackRequest &) {
        return LoopbackResponse::text(body, "text/html; charset=utf-8", status);
    });
    // Neither settings may turn an error status into a failure: ok() is true and the body of the
    // error page comes through.
    for (const HttpSettings &settings : {HttpSettings::forSend(), HttpSettings::forSave()}) {
        const HttpResult result = HttpClient(settings).get(server.url("/missing"));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.body, QString::fromUtf8(body));
        QCOMPARE(result.status, status);
        QCOMPARE(result.statusText, statusText);
    }
}

void HttpPlainTest::emptyAndLargeBodies() {
    // 8 MiB + 3 is not a round size; a letter every 1000 bytes that changes with position makes
    // lost, repeated or reordered pieces show in the comparison.
    QByteArray large(8 * 1024 * 1024 + 3, 'x');
    for (qsizetype i = 0; i < large.size(); i += 1000) {
        large[i] = char('a' + (i / 1000) % 26);
    }
    LoopbackServer server([&](const LoopbackRequest &request) {
        // Any target other than /large gets an empty body, which /empty relies on.
        return LoopbackResponse::text(request.target == "/large" ? large : QByteArray());
    });
    const HttpClient client(HttpSettings::forSend());
    const HttpResult empty = client.get(server.url("/empty"));
    QVERIFY2(empty.ok(), qPrintable(empty.error));
    QVERIFY(empty.body.isEmpty());
    const HttpResult big = client.get(server.url("/large"));
    QVERIFY2(big.ok(), qPrintable(big.error));
    QCOMPARE(big.body.size(), large.size());
    // The body is all ASCII, so fromLatin1 gives the same text as the UTF-8 decode.
    QVERIFY(big.body == QString::fromLatin1(large));
}

void HttpPlainTest::bodyUntilTheConnectionCloses() {
    LoopbackServer server([](const LoopbackRequest &) {
        LoopbackResponse response = LoopbackResponse::text("until the end");
        // Without Content-Length the body ends only when the server closes the connection, and the
        // client must still report success.
        response.contentLength = false;
        return response;
    });
    const HttpResult result = HttpClient(HttpSettings::forSend()).get(server.url("/"));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.body, QStringLiteral("until the end"));
}

void HttpPlainTest::redirectsAreFollowed() {
    LoopbackServer server([](const LoopbackRequest &request) {
        if (request.target == "/start") {
            // A 301 followed by a 307: both kinds must be followed, and the third request must
            // still carry the User-Agent.
            return LoopbackResponse::redirect("/middle", 301);
        }
        if (request.target == "/middle") {
            return LoopbackResponse::redirect("/end", 307);
        }
        return LoopbackResponse::text("arrived at " + request.target);
    });
    const HttpResult result = HttpClient(HttpSettings::forSave()).get(server.url("/start"));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.body, QStringLiteral("arrived at /end"));
    const auto requests = server.requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests[2].target, QByteArray("/end"));
    QCOMPARE(requests[2].header("User-Agent"), userAgent);
}

void HttpPlainTest::atMostTenRedirects() {
    // /hop/N redirects to /hop/N-1; /hop/0 answers.
    LoopbackServer server([](const LoopbackRequest &request) {
        // mid(5) skips "/hop/". /hop/10 takes ten redirects and /hop/11 eleven, so the limit is
        // exactly ten.
        const int hop = request.target.mid(5).toInt();
        if (hop > 0) {
            return LoopbackResponse::redirect("/hop/" + QByteArray::number(hop - 1));
        }
        return LoopbackResponse::text("landed");
    });
    const HttpClient client(HttpSettings::forSend());
    const HttpResult ten = client.get(server.url("/hop/10"));
    QVERIFY2(ten.ok(), qPrintable(ten.error));
    QCOMPARE(ten.body, QStringLiteral("landed"));
    const HttpResult eleven = client.get(server.url("/hop/11"));
    QVERIFY(!eleven.ok());
    QVERIFY2(isOneLine(eleven.error), qPrintable(eleven.error));
    QVERIFY2(eleven.error.contains(QLatin1String("redirect"), Qt::CaseInsensitive),
             qPrintable(eleven.error));
}

void HttpPlainTest::redirectToAnotherSchemeFails() {
    // None of these schemes is HTTP, so the server sees only the first request and the client must
    // stop with an error.
    for (const QByteArray &target :
         {QByteArray("ftp://127.0.0.1/file"), QByteArray("file:///etc/passwd"),
          QByteArray("gopher://127.0.0.1/")}) {
        LoopbackServer server(
            [&](const LoopbackRequest &) { return LoopbackResponse::redirect(target); });
        const HttpResult result = HttpClient(HttpSettings::forSend()).get(server.url("/away"));
        QVERIFY2(!result.ok(), target.constData());
        QVERIFY(result.body.isEmpty());
        QVERIFY2(isOneLine(result.error), qPrintable(result.error));
        QCOMPARE(server.requests().size(), 1);
        qInfo("%s: %s", target.constData(), qPrintable(result.error));
    }
}

void HttpPlainTest::badAddressesFailWithoutTraffic_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("blank") << QStringLiteral("   ");
    QTest::newRow("not a url") << QStringLiteral("not a url");
    // %1 is filled with the live server's port, so a connectionCount of 0 shows the client refused
    // these before connecting.
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1:%1/");
    QTest::newRow("FTP") << QStringLiteral("FTP://127.0.0.1:%1/file");
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
    QTest::newRow("scheme missing") << QStringLiteral("127.0.0.1:%1/");
    QTest::newRow("no host") << QStringLiteral("http://");
    QTest::newRow("no host, https") << QStringLiteral("https://:%1/path");
    QTest::newRow("unclosed bracket") << QStringLiteral("http://[::1/");
    // 99999 is past the largest TCP port, 65535.
    QTest::newRow("bad port") << QStringLiteral("http://127.0.0.1:99999/");
    QTest::newRow("space in host") << QStringLiteral("http://127.0.0 .1:%1/");
    // The leading space is not trimmed away; the address must be refused as it is.
    QTest::newRow("leading space") << QStringLiteral(" http://127.0.0.1:%1/");
}

void HttpPlainTest::badAddressesFailWithoutTraffic() {
    QFETCH(QString, address);
    LoopbackServer server([](const LoopbackRequest &) { return LoopbackResponse::text("no"); });
    if (address.contains(QLatin1String("%1"))) {
        address = address.arg(server.port());
    }
    for (const HttpSettings &settings : {HttpSettings::forSend(), HttpSettings::forSave()}) {
        const HttpResult result = HttpClient(settings).get(address);
        QVERIFY(!result.ok());
        QVERIFY(result.body.isEmpty());
        QVERIFY2(isOneLine(result.error), qPrintable(result.error));
        qInfo("\"%s\": %s", qPrintable(address), qPrintable(result.error));
    }
    QCOMPARE(server.connectionCount(), 0);
}

void HttpPlainTest::controlCharactersAreRefused_data() {
    QTest::addColumn<char16_t>("character");
    QTest::addColumn<QString>("code");
    // The code column is the four lowercase hex digits the error message must show.
    QTest::newRow("NUL") << u'\0' << "0000";
    QTest::newRow("CR") << u'\r' << "000d";
    QTest::newRow("LF") << u'\n' << "000a";
    QTest::newRow("TAB") << u'\t' << "0009";
    QTest::newRow("ESC") << u'\x1b' << "001b";
    QTest::newRow("US") << u'\x1f' << "001f";
    QTest::newRow("DEL") << u'\x7f' << "007f";
    QTest::newRow("NEL") << u'\x85' << "0085";
    QTest::newRow("APC") << u'\x9f' << "009f";
}

// What is sent is what the address shows: libcurl would end the address at a NUL, and
// CR or LF would start a header line of their own.
void HttpPlainTest::controlCharactersAreRefused() {
    QFETCH(char16_t, character);
    QFETCH(QString, code);
    LoopbackServer server([](const LoopbackRequest &) { return LoopbackResponse::text("no"); });
    const QString before = server.url("/before");
    // A CR LF header line follows the control character, so sending the address as it stands would
    // add a header; the error must name the first control character.
    const QString address = before + QChar(character) + QStringLiteral("after\r\nX-Injected: 1");
    for (const HttpSettings &settings : {HttpSettings::forSend(), HttpSettings::forSave()}) {
        const HttpResult result = HttpClient(settings).get(address);
        // The position counts from 1: the character sits at index before.size(), so an address
        // prefix of 30 characters gives position 31.
        QCOMPARE(result.error, QStringLiteral("The address contains a control character (U+%1) "
                                              "at position %2; it cannot be sent.")
                                   .arg(code)
                                   .arg(before.size() + 1));
        QVERIFY(result.body.isEmpty());
    }
    QCOMPARE(server.connectionCount(), 0);
}

void HttpPlainTest::longAddressesAreSentWholeOrRefused_data() {
    QTest::addColumn<qsizetype>("length");
    // Lengths are in characters of the whole address, server part included.
    QTest::addColumn<QString>("error"); // empty: the address arrives whole
    QTest::newRow("64 KiB") << qsizetype(64 * 1024) << QString();
    QTest::newRow("900 KB") << qsizetype(900 * 1000) << QString();
    // Past libcurl's limit for a request; the connection is made, nothing is sent.
    QTest::newRow("1 MiB") << qsizetype(1024 * 1024)
                           << "The request is too large to send (the address is 1048576 bytes "
                              "long).";
    // Past libcurl's limit for any text it is given.
    QTest::newRow("9 MiB") << qsizetype(9 * 1024 * 1024)
                           << "Malformed address: Malformed input to a URL function (the address "
                              "is 9437184 bytes long).";
}

void HttpPlainTest::longAddressesAreSentWholeOrRefused() {
    QFETCH(qsizetype, length);
    QFETCH(QString, error);
    LoopbackServer server([](const LoopbackRequest &) { return LoopbackResponse::text("whole"); });
    QString address = server.url("/");
    const QString pattern = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789-._~");
    // The pattern has 40 unreserved characters, picked by position, so the padding needs no
    // percent-encoding and a cut-off address would not match.
    while (address.size() < length) {
        address += pattern.at(address.size() % pattern.size());
    }
    const HttpResult result = HttpClient(HttpSettings::forSend()).get(address);
    if (error.isEmpty()) {
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.body, QStringLiteral("whole"));
        QCOMPARE(server.requests().size(), 1);
        // server.url rebuilds the full address from the received target, so a shortened or altered
        // target fails this comparison.
        QVERIFY(server.url(QString::fromLatin1(server.requests()[0].target)) == address);
    } else {
        QCOMPARE(result.error, error);
        // In both error rows no request reaches the server, even where the connection itself is
        // made.
        QVERIFY(server.requests().isEmpty());
    }
}

void HttpPlainTest::refusedConnectionFails() {
    // A port with nothing accepting; a non-zero port shows it was set up.
    const RefusingPort refusing;
    QVERIFY(refusing.port() != 0);
    const HttpResult result = HttpClient(HttpSettings::forSend()).get(refusing.url());
    QVERIFY(!result.ok());
    QVERIFY2(isOneLine(result.error), qPrintable(result.error));
    QVERIFY2(result.error.contains(QLatin1String("connect"), Qt::CaseInsensitive),
             qPrintable(result.error));
    // The error must name the failed action and the host it tried.
    QVERIFY2(result.error.contains(QLatin1String("127.0.0.1")), qPrintable(result.error));
    qInfo("%s", qPrintable(result.error));
}

void HttpPlainTest::cutOffBodyFails() {
    LoopbackServer server([](const LoopbackRequest &) {
        LoopbackResponse response = LoopbackResponse::text(QByteArray(100000, 'b'));
        // Only 50000 of the 100000 bytes arrive, so the partial body must be dropped and the
        // result must fail.
        response.cutAfter = 50000;
        return response;
    });
    const HttpResult result = HttpClient(HttpSettings::forSend()).get(server.url("/cut"));
    QVERIFY(!result.ok());
    QVERIFY(result.body.isEmpty());
    QVERIFY2(isOneLine(result.error), qPrintable(result.error));
    qInfo("%s", qPrintable(result.error));
}

void HttpPlainTest::closeWithoutAnswerFails() {
    LoopbackServer server([](const LoopbackRequest &) {
        LoopbackResponse response;
        // The server reads the request and closes without any status line.
        response.noAnswer = true;
        return response;
    });
    const HttpResult result = HttpClient(HttpSettings::forSend()).get(server.url("/"));
    QVERIFY(!result.ok());
    QVERIFY2(isOneLine(result.error), qPrintable(result.error));
    qInfo("%s", qPrintable(result.error));
}

void HttpPlainTest::resetConnectionFails() {
    LoopbackServer server([](const LoopbackRequest &request) {
        LoopbackResponse response = LoopbackResponse::text(QByteArray(200000, 'r'));
        if (request.target == "/silent") {
            response.noAnswer = true;
        } else {
            response.cutAfter = 1000;
        }
        // Both paths end in a reset: /silent before any answer, /midway after 1000 body bytes.
        response.reset = true;
        return response;
    });
    for (const char *path : {"/silent", "/midway"}) {
        const HttpResult result = HttpClient(HttpSettings::forSend()).get(server.url(path));
        QVERIFY2(!result.ok(), path);
        QVERIFY2(isOneLine(result.error), qPrintable(result.error));
        qInfo("%s: %s", path, qPrintable(result.error));
    }
}

void HttpPlainTest::concurrentCallsShareNothing() {
    LoopbackServer server([](const LoopbackRequest &request) {
        return LoopbackResponse::text("echo " + request.target);
    });
    // 8 threads of 6 calls each, so the server must see 48 requests at the end.
    constexpr int threads = 8;
    constexpr int callsEach = 6;
    // Each thread appends only to its own inner vector, which exists before the threads start, so
    // no two threads write the same container.
    std::vector<std::vector<HttpResult>> results(threads);
    std::vector<std::thread> workers;
    const HttpClient shared(HttpSettings::forSend());
    for (int t = 0; t < threads; ++t) {
        // t is captured by value, since the loop variable changes while the threads run.
        workers.emplace_back([&, t] {
            // Half the threads use their own client, half one shared client object.
            const HttpClient own(HttpSettings::forSend());
            // Even threads use their own client, odd ones the shared const client concurrently.
            const HttpClient &client = t % 2 == 0 ? own : shared;
            for (int i = 0; i < callsEach; ++i) {
                results[t].push_back(
                    client.get(server.url(QStringLiteral("/%1/%2").arg(t).arg(i))));
            }
        });
    }
    for (auto &worker : workers) {
        worker.join();
    }
    for (int t = 0; t < threads; ++t) {
        QCOMPARE(int(results[t].size()), callsEach);
        for (int i = 0; i < callsEach; ++i) {
            QVERIFY2(results[t][i].ok(), qPrintable(results[t][i].error));
            // Each body echoes its own path, so a response delivered to the wrong call or thread
            // fails here.
            QCOMPARE(results[t][i].body, QStringLiteral("echo /%1/%2").arg(t).arg(i));
        }
    }
    QCOMPARE(server.requests().size(), threads * callsEach);
}

QUORIN_TEST_MAIN(HttpPlainTest)
#include "HttpPlainTest.moc"
