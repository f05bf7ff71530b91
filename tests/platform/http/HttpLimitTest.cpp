#include "platform/http/HttpBodyDecoder.h"
#include "platform/http/HttpClient.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

// No response can exhaust memory: a body past HttpClient::maxBodyBytes ends its
// transfer with one error, and during any transfer the process holds at most twice
// the body bytes received so far plus a fixed 64 MiB, whatever the server announces.
// Memory is the resident set read from /proc, against the level before the transfer.
class HttpLimitTest : public QuorinTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void bodiesAtAndPastTheLimit_data();
    void bodiesAtAndPastTheLimit();
    void announcedLengthCostsNoMemory_data();
    void announcedLengthCostsNoMemory();
    void textBoundInEveryCharset_data();
    void textBoundInEveryCharset();
};

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 fixedAllowance = 64 * MiB;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers keep freed memory in quarantine and add shadow memory of their own, so
// the resident set says nothing about the client's bound there.
constexpr bool residentSetMeasurable = false;
#else
constexpr bool residentSetMeasurable = true;
#endif

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 if it cannot be read.
qint64 statusBytes(const QByteArray &field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    return -1;
}

// Starts VmHWM again from the current resident set; false where the kernel does not let.
bool resetPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// The two roads of the program: the request worker's plain GET, and the "Save"
// fetch's GET that keeps the event loop going while it waits.
enum class Road { Send, Save };

HttpResult getBy(Road road, const QString &url) {
    if (road == Road::Send) {
        return HttpClient(HttpSettings::forSend()).get(url);
    }
    return HttpClient(HttpSettings::forSave())
        .get(
            url, [] { QCoreApplication::processEvents(); }, 250ms);
}

// The GET of the address while another thread samples the resident set; the worst
// excess over the bound seen, in bytes (<= 0 when the bound held). The bound allows
// allowedPerByte bytes for every body byte received, and those are at most the bytes
// the server has sent, read after each sample.
struct Measured {
    HttpResult result;
    qint64 worstExcess = 0;
    qint64 samples = 0;
};

Measured measureGet(Road road, const LoopbackServer &server, const QString &url,
                    qint64 allowedPerByte = 2) {
    Measured measured;
    const qint64 baseline = statusBytes("VmRSS");
    const qint64 sentBefore = server.bodyBytesSent();
    auto excessNow = [&] {
        const qint64 resident = statusBytes("VmRSS");
        const qint64 received = server.bodyBytesSent() - sentBefore;
        return resident - baseline - (allowedPerByte * received + fixedAllowance);
    };
    const bool peakReset = resetPeak();
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done.load()) {
            measured.worstExcess = std::max(measured.worstExcess, excessNow());
            ++measured.samples;
            std::this_thread::sleep_for(10ms);
        }
    });
    measured.result = getBy(road, url);
    done.store(true);
    sampler.join();
    if (peakReset) {
        // The peak between samples and at the end, against everything that came.
        const qint64 received = server.bodyBytesSent() - sentBefore;
        measured.worstExcess =
            std::max(measured.worstExcess, statusBytes("VmHWM") - baseline -
                                               (allowedPerByte * received + fixedAllowance));
    }
    return measured;
}

void verifyBound(const Measured &measured) {
    if (!residentSetMeasurable) {
        qInfo("resident set not checked under a sanitizer");
        return;
    }
    QVERIFY2(measured.worstExcess <= 0,
             qPrintable(QStringLiteral("%1 MiB over the bound (%2 samples)")
                            .arg(double(measured.worstExcess) / MiB)
                            .arg(measured.samples)));
}

QByteArray asciiBlock(qsizetype size) {
    QByteArray block(size, 'x');
    for (qsizetype i = 0; i < size; i += 64) {
        block[i] = '\n';
    }
    return block;
}

enum class Body { Endless, Exact, OneByteMore };

} // namespace

Q_DECLARE_METATYPE(Body)
Q_DECLARE_METATYPE(Road)

void HttpLimitTest::initTestCase() {
    HttpClient::initGlobal();
    QVERIFY(statusBytes("VmRSS") > 0);
}

void HttpLimitTest::bodiesAtAndPastTheLimit_data() {
    QTest::addColumn<Body>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<Road>("road");
    // Without a length the text grows with the body on the transfer's thread; with one
    // large enough UTF-8 and ISO-8859-1 are decoded on helpers, other charsets by iconv.
    QTest::newRow("endless, UTF-8, Send")
        << Body::Endless << QByteArray("text/plain") << Road::Send;
    QTest::newRow("endless, UTF-8, Save")
        << Body::Endless << QByteArray("text/plain") << Road::Save;
    QTest::newRow("endless, windows-1252")
        << Body::Endless << QByteArray("text/plain; charset=windows-1252") << Road::Send;
    QTest::newRow("the limit exactly, announced")
        << Body::Exact << QByteArray("application/json; charset=utf-8") << Road::Send;
    QTest::newRow("the limit exactly, announced, ISO-8859-1")
        << Body::Exact << QByteArray("text/plain; charset=iso-8859-1") << Road::Send;
    QTest::newRow("the limit exactly, announced, windows-1252")
        << Body::Exact << QByteArray("text/plain; charset=windows-1252") << Road::Send;
    QTest::newRow("one byte more, not announced")
        << Body::OneByteMore << QByteArray("text/plain") << Road::Send;
}

void HttpLimitTest::bodiesAtAndPastTheLimit() {
    QFETCH(Body, body);
    QFETCH(QByteArray, contentType);
    QFETCH(Road, road);
    const qint64 size = body == Body::Exact         ? HttpClient::maxBodyBytes
                        : body == Body::OneByteMore ? HttpClient::maxBodyBytes + 1
                                                    : MiB;
    const QByteArray bytes = asciiBlock(size);
    LoopbackServer server([&](const LoopbackRequest &) {
        LoopbackResponse response = LoopbackResponse::text(bytes, contentType);
        response.endless = body == Body::Endless;
        response.contentLength = body == Body::Exact;
        return response;
    });
    const Measured measured = measureGet(road, server, server.url("/big"));
    if (body == Body::Exact) {
        QVERIFY2(measured.result.ok(), qPrintable(measured.result.error));
        QCOMPARE(measured.result.body.size(), bytes.size());
    } else {
        QCOMPARE(measured.result.error, QStringLiteral("The response is larger than 256 MiB."));
        QVERIFY(measured.result.body.isEmpty());
    }
    verifyBound(measured);
}

void HttpLimitTest::announcedLengthCostsNoMemory_data() {
    QTest::addColumn<QByteArray>("announced");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("error");
    const QString tooLarge = QStringLiteral("The response is larger than 256 MiB.");
    const QString cutOff = QStringLiteral("The response was cut off");
    // Announced past the limit: refused before the body comes.
    QTest::newRow("100000000000") << QByteArray("100000000000") << QByteArray("text/plain")
                                  << tooLarge;
    QTest::newRow("limit + 1") << QByteArray::number(HttpClient::maxBodyBytes + 1)
                               << QByteArray("text/plain") << tooLarge;
    // Announced within it and never sent: the transfer is cut off, having reserved
    // nothing that the three bytes do not need.
    QTest::newRow("the limit, UTF-8") << QByteArray::number(HttpClient::maxBodyBytes)
                                      << QByteArray("text/plain; charset=utf-8") << cutOff;
    QTest::newRow("the limit, ISO-8859-1")
        << QByteArray::number(HttpClient::maxBodyBytes)
        << QByteArray("text/plain; charset=iso-8859-1") << cutOff;
    QTest::newRow("the limit, windows-1252")
        << QByteArray::number(HttpClient::maxBodyBytes)
        << QByteArray("text/plain; charset=windows-1252") << cutOff;
    QTest::newRow("the limit, UTF-16") << QByteArray::number(HttpClient::maxBodyBytes)
                                       << QByteArray("text/plain; charset=utf-16") << cutOff;
}

void HttpLimitTest::announcedLengthCostsNoMemory() {
    QFETCH(QByteArray, announced);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, error);
    LoopbackServer server([&](const LoopbackRequest &) {
        LoopbackResponse response = LoopbackResponse::text("abc", contentType);
        response.headers.append({"Content-Length", announced});
        // Long enough for anything the client would map or fill ahead to show.
        response.holdAfterBody = 500ms;
        return response;
    });
    const Measured measured = measureGet(Road::Send, server, server.url("/lie"));
    QVERIFY(!measured.result.ok());
    QVERIFY2(measured.result.error.startsWith(error), qPrintable(measured.result.error));
    verifyBound(measured);
}

void HttpLimitTest::textBoundInEveryCharset_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("charset");
    // Bytes of memory per body byte: twice the text it makes, at two bytes a unit.
    QTest::addColumn<int>("allowedPerByte");
    QTest::addColumn<QString>("error");
    const QString textTooLong = HttpBodyDecoder::textTooLongText();
    const QString tooLarge = HttpClient::bodyTooLargeText();
    // Endless bodies: each ends at the first limit it meets, the text's or the bytes'.
    QTest::newRow("TSCII, four characters a byte")
        << QByteArray(MiB, '\x82') << QByteArray("TSCII") << 16 << textTooLong;
    QTest::newRow("UTF-16, a character in two bytes")
        << QByteArray(MiB, 'a').replace("aa", QByteArray("a\0", 2)) << QByteArray("utf-16le") << 2
        << tooLarge;
    QTest::newRow("UTF-8") << asciiBlock(MiB) << QByteArray("utf-8") << 4 << tooLarge;
    QByteArray singleByte(MiB, '\0');
    for (qsizetype at = 0; at < singleByte.size(); ++at) {
        singleByte[at] = char(0x80 + at % 0x80);
    }
    QTest::newRow("windows-1252") << singleByte << QByteArray("windows-1252") << 4 << tooLarge;
}

void HttpLimitTest::textBoundInEveryCharset() {
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, charset);
    QFETCH(int, allowedPerByte);
    QFETCH(QString, error);
    LoopbackServer server([&](const LoopbackRequest &) {
        LoopbackResponse response = LoopbackResponse::text(block, "text/plain; charset=" + charset);
        response.endless = true;
        return response;
    });
    // Twice the text so far, two bytes a unit, plus the fixed allowance.
    const Measured measured = measureGet(Road::Send, server, server.url("/text"), allowedPerByte);
    QCOMPARE(measured.result.error, error);
    QVERIFY(measured.result.body.isEmpty());
    verifyBound(measured);
}

QUORIN_TEST_MAIN(HttpLimitTest)
#include "HttpLimitTest.moc"
