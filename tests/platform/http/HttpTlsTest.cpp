/*
 * Runs the HTTP client's HTTPS GETs against loopback servers that present certificates generated
 * once in initTestCase, and checks which chains, host names and TLS version ranges succeed. Most
 * tests try both the Send and Save profiles. send() and save() build these from HttpSettings and
 * add the test CA file, and only that CA makes the test certificates trusted. The server records
 * each request that got past the handshake, with its negotiated TLS version, and counts
 * connections separately, so a failed handshake shows up as connections without requests. Every
 * failure must report a single non-blank error line.
 */
#include "platform/http/HttpClient.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/TestCertificatesUnit.h"
#include "tests/support/TestSupport.h"

#include <memory>

// The HTTP client over HTTPS against loopback servers with certificates made by the test.
class HttpTlsTest : public QuorinTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void trustedChainGivesTheBody();
    void localhostMatchesToo();
    void sendOffersTls12Only();
    void saveSpeaksTheNewestVersion();
    void untrustedCertificatesFail_data();
    void untrustedCertificatesFail();
    void testCaIsNotInTheSystemStore();
    void tls13OnlyServerFailsSendServesSave();
    void tls11OnlyServerFailsBoth();
    void tls12OnlyServerServesBoth();
    void redirectFromHttpsToHttpIsFollowed();

private:
    // Both helpers take a profile's defaults and set caFile to the test CA, so certificates_ must
    // already exist when they are called.
    HttpSettings send() const;
    HttpSettings save() const;
    // Created once in initTestCase and shared by every test, so all servers in a run present
    // certificates from the same CA.
    std::unique_ptr<TestCertificates> certificates_;
};

namespace {

// Sends the same text for every request and declares it Latin-1, so a body equal to helloText
// shows that the client decoded the bytes by the declared charset.
LoopbackResponse hello(const LoopbackRequest &) {
    return LoopbackResponse::text("secret \u00e9", "text/plain; charset=iso-8859-1");
}

const QString helloText = QStringLiteral("secret \u00c3\u00a9"); // UTF-8 bytes read as Latin-1

// Requires a non-blank error with no line break, so an empty error also fails the check.
bool isOneLine(const QString &error) {
    return !error.trimmed().isEmpty() && !error.contains(QLatin1Char('\n'));
}

} // namespace

void HttpTlsTest::initTestCase() {
    // Runs once, before any test builds an HttpClient.
    HttpClient::initGlobal();
    certificates_ = std::make_unique<TestCertificates>();
    // A failure here fails initTestCase, and QtTest then skips every test function, so none of
    // them runs against missing certificates.
    QVERIFY2(certificates_->ok(), qPrintable(certificates_->error()));
}

HttpSettings HttpTlsTest::send() const {
    HttpSettings settings = HttpSettings::forSend();
    settings.caFile = certificates_->caFile();
    return settings;
}

HttpSettings HttpTlsTest::save() const {
    HttpSettings settings = HttpSettings::forSave();
    settings.caFile = certificates_->caFile();
    return settings;
}

void HttpTlsTest::trustedChainGivesTheBody() {
    LoopbackServer server(hello, TestCertificates::tls(certificates_->trusted()));
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    QVERIFY(server.url().startsWith(QLatin1String("https://127.0.0.1:")));
    // Both profiles hit the same server, so it records two requests: the Send one first, then the
    // Save one.
    for (const HttpSettings &settings : {send(), save()}) {
        const HttpResult result = HttpClient(settings).get(server.url("/secret"));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.body, helloText);
    }
    const auto requests = server.requests();
    QCOMPARE(requests.size(), 2);
    // Only requests[1], made with the Save settings, is checked for this browser-style Accept
    // list.
    QCOMPARE(requests[1].header("Accept"),
             QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
}

void HttpTlsTest::localhostMatchesToo() {
    LoopbackServer server(hello, TestCertificates::tls(certificates_->trusted()));
    // The same certificate must also match the name localhost, not just 127.0.0.1.
    const HttpResult result = HttpClient(send()).get(server.url("/", QStringLiteral("localhost")));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.body, helloText);
}

void HttpTlsTest::sendOffersTls12Only() {
    // The server would speak 1.2 and 1.3; the Send settings offer 1.2 only.
    LoopbackServer server(hello, TestCertificates::tls(certificates_->trusted(),
                                                       LoopbackTlsVersion::Tls1_0,
                                                       LoopbackTlsVersion::Tls1_3));
    const HttpResult result = HttpClient(send()).get(server.url());
    QVERIFY2(result.ok(), qPrintable(result.error));
    // value(0) yields an empty request if none was recorded, so a missing request fails the
    // comparison instead of crashing.
    QCOMPARE(server.requests().value(0).tlsVersion, QByteArray("TLSv1.2"));
}

void HttpTlsTest::saveSpeaksTheNewestVersion() {
    LoopbackServer server(hello, TestCertificates::tls(certificates_->trusted()));
    const HttpResult result = HttpClient(save()).get(server.url());
    QVERIFY2(result.ok(), qPrintable(result.error));
    // With the server's default range, the Save settings negotiate the newest version, 1.3.
    QCOMPARE(server.requests().value(0).tlsVersion, QByteArray("TLSv1.3"));
}

void HttpTlsTest::untrustedCertificatesFail_data() {
    QTest::addColumn<QString>("which");
    QTest::newRow("self-signed") << QStringLiteral("self-signed");
    QTest::newRow("wrong host") << QStringLiteral("wrong host");
    QTest::newRow("expired") << QStringLiteral("expired");
}

void HttpTlsTest::untrustedCertificatesFail() {
    QFETCH(QString, which);
    // Any value other than the first two picks the expired pair.
    const TestCertificates::Pair pair =
        which == QLatin1String("self-signed")  ? certificates_->selfSigned()
        : which == QLatin1String("wrong host") ? certificates_->wrongHost()
                                               : certificates_->expired();
    LoopbackServer server(hello, TestCertificates::tls(pair));
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    for (const HttpSettings &settings : {send(), save()}) {
        const HttpResult result = HttpClient(settings).get(server.url("/secret"));
        QVERIFY(!result.ok());
        QVERIFY(result.body.isEmpty());
        QVERIFY2(isOneLine(result.error), qPrintable(result.error));
        qInfo("%s: %s", qPrintable(which), qPrintable(result.error));
    }
    // At least one connection per profile reached the server, yet the handshake stopped every
    // request.
    QVERIFY(server.connectionCount() >= 2);
    QCOMPARE(server.requests().size(), 0); // no request passed the handshake
}

void HttpTlsTest::testCaIsNotInTheSystemStore() {
    // Without the code-level CA file the system's store is used, which does not know
    // the test CA: the same trusted chain fails.
    LoopbackServer server(hello, TestCertificates::tls(certificates_->trusted()));
    const HttpResult result = HttpClient(HttpSettings::forSend()).get(server.url());
    QVERIFY(!result.ok());
    QVERIFY2(isOneLine(result.error), qPrintable(result.error));
    QCOMPARE(server.requests().size(), 0);
}

void HttpTlsTest::tls13OnlyServerFailsSendServesSave() {
    LoopbackServer server(hello, TestCertificates::tls(certificates_->trusted(),
                                                       LoopbackTlsVersion::Tls1_3,
                                                       LoopbackTlsVersion::Tls1_3));
    // The Send settings offer only TLS 1.2, so the handshake fails against this 1.3-only server,
    // while Save succeeds and is the single recorded request.
    const HttpResult sent = HttpClient(send()).get(server.url());
    QVERIFY(!sent.ok());
    QVERIFY2(isOneLine(sent.error), qPrintable(sent.error));
    qInfo("Send against TLS 1.3 only: %s", qPrintable(sent.error));
    const HttpResult saved = HttpClient(save()).get(server.url());
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    QCOMPARE(saved.body, helloText);
    QCOMPARE(server.requests().size(), 1);
}

void HttpTlsTest::tls11OnlyServerFailsBoth() {
    LoopbackServer server(hello, TestCertificates::tls(certificates_->trusted(),
                                                       LoopbackTlsVersion::Tls1_1,
                                                       LoopbackTlsVersion::Tls1_1));
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    for (const HttpSettings &settings : {send(), save()}) {
        const HttpResult result = HttpClient(settings).get(server.url());
        QVERIFY(!result.ok());
        QVERIFY2(isOneLine(result.error), qPrintable(result.error));
        qInfo("against TLS 1.1 only: %s", qPrintable(result.error));
    }
    // Exactly one connection per profile: a failed handshake is not retried.
    QCOMPARE(server.connectionCount(), 2);
    QCOMPARE(server.requests().size(), 0);
}

void HttpTlsTest::tls12OnlyServerServesBoth() {
    LoopbackServer server(hello, TestCertificates::tls(certificates_->trusted(),
                                                       LoopbackTlsVersion::Tls1_2,
                                                       LoopbackTlsVersion::Tls1_2));
    // TLS 1.2 lies inside the range both profiles accept.
    for (const HttpSettings &settings : {send(), save()}) {
        const HttpResult result = HttpClient(settings).get(server.url());
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.body, helloText);
    }
}

void HttpTlsTest::redirectFromHttpsToHttpIsFollowed() {
    LoopbackServer plain([](const LoopbackRequest &) { return LoopbackResponse::text("plain"); });
    // The target is built before the secure server because its handler captures it by reference,
    // so it must outlive that server.
    const QByteArray target = plain.url("/landing").toUtf8();
    LoopbackServer secure(
        [&](const LoopbackRequest &) { return LoopbackResponse::redirect(target); },
        TestCertificates::tls(certificates_->trusted()));
    // The Send settings follow a redirect from the HTTPS server to the plain HTTP one, and the
    // body comes from the second server.
    const HttpResult result = HttpClient(send()).get(secure.url("/go"));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.body, QStringLiteral("plain"));
}

QUORIN_TEST_MAIN(HttpTlsTest)
#include "HttpTlsTest.moc"
