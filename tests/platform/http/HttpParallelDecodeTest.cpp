/*
 * Checks that HttpBodyDecoder, fed a body in random pieces, returns the same text as decoding the
 * whole body at once, whether it decodes on the transfer's thread or on helper threads. Most tests
 * build a ParallelTextDecoder::Tuning through tiny(), so bodies of a few kilobytes cross many
 * chunk cuts. decodeInPieces drives each decoder: it feeds pieces, can report whether helpers were
 * chosen, and ends with finish(). The reference text is QString::fromUtf8 for UTF-8,
 * iconvReference for other charsets, and the decoder's own one-go decode for Shift_JIS. Every
 * QRandomGenerator has a constant seed, so a failing body comes back the same on the next run.
 */
#include "platform/http/HttpBodyDecoder.h"
#include "tests/platform/http/IconvReference.h"
#include "tests/support/TestSupport.h"

#include <QRandomGenerator>

// The decoding of large bodies on helper threads: chunks cut anywhere, also inside
// sequences and among invalid bytes, give exactly the text of decoding in one go.
// The chunks are made tiny here, so that every test crosses many cuts.
class HttpParallelDecodeTest : public QuorinTest {
    Q_OBJECT
private slots:
    void everyCutThroughASequenceKeepsTheText_data();
    void everyCutThroughASequenceKeepsTheText();
    void randomBodiesInRandomPiecesAsInOneGo();
    void everyHelperCountDecodesAlike_data();
    void everyHelperCountDecodesAlike();
    void announcedSizeDecidesAroundTheThreshold_data();
    void announcedSizeDecidesAroundTheThreshold();
    void bodyLongerOrShorterThanAnnounced_data();
    void bodyLongerOrShorterThanAnnounced();
    void byteOrderMarkBeforeALargeBody();
    void decoderDroppedWhileHelpersWork();
};

namespace {

const QByteArray utf8Type = "text/plain; charset=utf-8";
const QByteArray latin1Type = "text/plain; charset=iso-8859-1";

// With fromBytes at 0 any announced size reaches the helper threshold, so the tests expect helpers
// for every body of three bytes or more (see the check in bodyLongerOrShorterThanAnnounced).
// chunkBytes is kept at a few bytes to put cuts everywhere.
ParallelTextDecoder::Tuning tiny(qsizetype chunkBytes, int helpers) {
    ParallelTextDecoder::Tuning tuning;
    tuning.fromBytes = 0;
    tuning.chunkBytes = chunkBytes;
    tuning.helpers = helpers;
    return tuning;
}

// Feeds the body in pieces of 1 to maxPiece bytes.
QString decodeInPieces(const QByteArray &body, const QByteArray &contentType, qint64 announced,
                       const ParallelTextDecoder::Tuning &tuning, QRandomGenerator &random,
                       int maxPiece, bool *onHelpers = nullptr) {
    // announced is passed as given; some callers pass a size that differs from body.size() to test
    // a wrong Content-Length.
    HttpBodyDecoder decoder(contentType, announced, tuning);
    for (qsizetype at = 0; at < body.size();) {
        // bounded(1, maxPiece + 1) yields 1..maxPiece, and the min keeps the last piece inside the
        // body; e.g. 10 bytes left and a draw of 64 feeds 10.
        const qsizetype piece =
            std::min<qsizetype>(random.bounded(1, maxPiece + 1), body.size() - at);
        decoder.feed(body.constData() + at, piece);
        at += piece;
    }
    // Read before finish(), while the decoder still holds its choice of thread.
    if (onHelpers != nullptr) {
        *onHelpers = decoder.decodesOnHelpers();
    }
    return decoder.finish();
}

// Mostly text of every sequence length, now and then a stray or broken sequence.
QByteArray mixedUtf8(QRandomGenerator &random, qsizetype size, int strayEvery) {
    // The valid entries are sequences of one to four bytes, so every length meets a cut somewhere.
    const QList<QByteArray> valid = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n"};
    // Lone continuation bytes, truncated sequences, bytes that never start a sequence, a surrogate
    // form and a value past the Unicode range; each must become the same replacement text whether
    // or not it straddles a cut.
    const QList<QByteArray> stray = {"\x80",     "\xBF",         "\xC3",
                                     "\xE2\x82", "\xF0\x9F\x98", "\xC0",
                                     "\xFF",     "\xED\xA0\x80", "\xF4\x90\x80\x80"};
    QByteArray body;
    // An entry is at most four bytes, so the loop overshoots size by at most three; reserving four
    // more avoids a reallocation.
    body.reserve(size + 4);
    while (body.size() < size) {
        // About one entry in strayEvery is a stray one.
        body += random.bounded(strayEvery) == 0 ? stray[random.bounded(int(stray.size()))]
                                                : valid[random.bounded(int(valid.size()))];
    }
    // Truncating to exactly size can leave a sequence cut short at the end, which also tests a
    // broken tail.
    body.truncate(size);
    return body;
}

} // namespace

void HttpParallelDecodeTest::everyCutThroughASequenceKeepsTheText_data() {
    QTest::addColumn<QByteArray>("sequence");
    QTest::newRow("two bytes") << QByteArray("\xC3\xA9");
    QTest::newRow("three bytes") << QByteArray("\xE2\x82\xAC");
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("byte order mark inside the text") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("lead byte alone") << QByteArray("\xE2z");
    QTest::newRow("sequence cut short") << QByteArray("\xF0\x9F\x98z");
    QTest::newRow("lead byte before a lead byte") << QByteArray("\xE2\xC3\xA9");
    QTest::newRow("overlong") << QByteArray("\xE0\x80\x80");
    QTest::newRow("overlong two bytes") << QByteArray("\xC0\xAF");
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
    QTest::newRow("run of continuation bytes") << QByteArray("\x80\x81\x82\x83\x84\x85\x86");
    QTest::newRow("complete then continuations") << QByteArray("\xF0\x9F\x98\x80\x80\x80");
    QTest::newRow("invalid lead bytes") << QByteArray("\xF8\x88\x80\x80\x80\xFF\xFE");
    QTest::newRow("at the very end") << QByteArray("\xF0\x9F");
}

void HttpParallelDecodeTest::everyCutThroughASequenceKeepsTheText() {
    QFETCH(QByteArray, sequence);
    // A fixed seed keeps the piece sizes, and so any failure, repeatable.
    QRandomGenerator random(77);
    for (const qsizetype chunk : {4, 16, 17}) {
        for (const int helpers : {1, 3}) {
            // The sequence, twice, at every distance from the cuts.
            for (qsizetype shift = 1; shift <= chunk; ++shift) {
                // The two copies start len + chunk - 1 bytes apart, and as shift runs 1..chunk the
                // first copy starts at every offset from a cut. Example: chunk 4, shift 3, a
                // two-byte sequence sits at bytes 3-4 and crosses the cut at 4.
                const QByteArray body =
                    QByteArray(shift, '<') + sequence + QByteArray(chunk - 1, '-') + sequence;
                const QString expected = QString::fromUtf8(body);
                // Piece size 1 splits every sequence across feeds; 64 often hands several chunks
                // in one feed.
                for (const int maxPiece : {1, 5, 64}) {
                    bool onHelpers = false;
                    const QString text =
                        decodeInPieces(body, utf8Type, body.size(), tiny(chunk, helpers), random,
                                       maxPiece, &onHelpers);
                    // Guards against the test passing only because the decoder stayed on the
                    // transfer thread.
                    QVERIFY(onHelpers);
                    QVERIFY2(text == expected,
                             qPrintable(QStringLiteral("chunk %1, shift %2: %3")
                                            .arg(chunk)
                                            .arg(shift)
                                            .arg(QString::fromLatin1(body.toHex(' ')))));
                }
            }
        }
    }
}

void HttpParallelDecodeTest::randomBodiesInRandomPiecesAsInOneGo() {
    QRandomGenerator random(20260101);
    for (int round = 0; round < 300; ++round) {
        const QByteArray body =
            mixedUtf8(random, random.bounded(0, 3000), int(random.bounded(2, 30)));
        const auto tuning = tiny(random.bounded(4, 200), int(random.bounded(1, 5)));
        const QString text =
            decodeInPieces(body, utf8Type, round % 3 == 0 ? body.size() / 2 : body.size(), tuning,
                           random, int(random.bounded(1, 300)));
        QVERIFY2(text == QString::fromUtf8(body), body.toHex(' ').constData());
    }
}

void HttpParallelDecodeTest::everyHelperCountDecodesAlike_data() {
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<int>("helpers");
    // Whatever the cores of the machine that runs this: the program decodes on the
    // transfer's thread (none), or on one helper or several.
    for (const QByteArray charset : {"utf-8", "iso-8859-1", "windows-1252", "koi8-r", "ibm037"}) {
        for (const int helpers : {0, 1, 2, 6}) {
            QTest::addRow("%s, %d helpers", charset.constData(), helpers) << charset << helpers;
        }
    }
}

void HttpParallelDecodeTest::everyHelperCountDecodesAlike() {
    QFETCH(QByteArray, charset);
    QFETCH(int, helpers);
    QRandomGenerator random(1252);
    QByteArray body = mixedUtf8(random, 30000, 20);
    // Every 97th byte becomes any value, so single-byte charsets meet their undefined positions
    // and UTF-8 meets new breaks.
    for (qsizetype at = 0; at < body.size(); at += 97) {
        body[at] = char(random.bounded(256)); // any byte, also in single-byte charsets
    }
    const QByteArray contentType = "text/plain; charset=" + charset;
    // 1000-byte chunks give about 30 cuts over the 30000 bytes; 17-byte chunks give more than a
    // thousand.
    for (const qsizetype chunk : {qsizetype(1000), qsizetype(17)}) {
        bool onHelpers = false;
        const QString text = decodeInPieces(body, contentType, body.size(), tiny(chunk, helpers),
                                            random, 4000, &onHelpers);
        // Zero helpers must mean decoding on the transfer's thread, any other count on helpers.
        QCOMPARE(onHelpers, helpers > 0);
        QVERIFY(text ==
                (charset == "utf-8" ? QString::fromUtf8(body) : iconvReference(body, charset)));
    }
}

void HttpParallelDecodeTest::announcedSizeDecidesAroundTheThreshold_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<qint64>("announcedOffThreshold");
    QTest::addColumn<bool>("onHelpers");
    QTest::newRow("UTF-8 one byte below") << utf8Type << qint64(-1) << false;
    QTest::newRow("UTF-8 at") << utf8Type << qint64(0) << true;
    QTest::newRow("UTF-8 one byte above") << utf8Type << qint64(1) << true;
    QTest::newRow("no charset one byte above")
        << QByteArray("application/json") << qint64(1) << true;
    QTest::newRow("ISO-8859-1 one byte below") << latin1Type << qint64(-1) << false;
    QTest::newRow("ISO-8859-1 one byte above") << latin1Type << qint64(1) << true;
    QTest::newRow("windows-1252 one byte below")
        << QByteArray("text/plain; charset=windows-1252") << qint64(-1) << false;
    QTest::newRow("windows-1252 above")
        << QByteArray("text/plain; charset=windows-1252") << qint64(1) << true;
    // Charsets of several bytes per character stay with iconv, which keeps their
    // state between pieces: always on the transfer thread.
    QTest::newRow("Shift_JIS above")
        << QByteArray("text/plain; charset=shift_jis") << qint64(1) << false;
}

void HttpParallelDecodeTest::announcedSizeDecidesAroundTheThreshold() {
    QFETCH(QByteArray, contentType);
    QFETCH(qint64, announcedOffThreshold);
    QFETCH(bool, onHelpers);
    // The program's own threshold and chunks, whatever the cores of this machine.
    ParallelTextDecoder::Tuning tuning;
    // Only the helper count is fixed; fromBytes and chunkBytes keep the program's defaults so the
    // real threshold is tested.
    tuning.helpers = 2;
    QRandomGenerator random(8);
    // Offsets -1, 0 and +1 around fromBytes show the threshold is inclusive: at exactly fromBytes
    // the rows expect helpers.
    const QByteArray body = mixedUtf8(random, tuning.fromBytes + announcedOffThreshold, 500);
    bool decodedOnHelpers = false;
    const QString text = decodeInPieces(body, contentType, body.size(), tuning, random, 256 * 1024,
                                        &decodedOnHelpers);
    QCOMPARE(decodedOnHelpers, onHelpers);
    // Shift_JIS stays with iconv: the same decoder in one go is its reference.
    const QByteArray charset = HttpBodyDecoder::charsetOf(contentType);
    // An empty charset is read as UTF-8, matching the no-charset row.
    const QString expected = charset.isEmpty() || charset == "utf-8" ? QString::fromUtf8(body)
                             : charset == "shift_jis" ? HttpBodyDecoder::decode(body, contentType)
                                                      : iconvReference(body, charset);
    QVERIFY(text == expected);
}

void HttpParallelDecodeTest::bodyLongerOrShorterThanAnnounced_data() {
    QTest::addColumn<qsizetype>("bodyBytes");
    QTest::addColumn<qint64>("announced");
    // 200000 bytes against 20000 announced is ten times longer; 20064 is one 64-byte chunk past
    // it.
    QTest::newRow("ten times longer") << qsizetype(200000) << qint64(20000);
    QTest::newRow("one chunk longer") << qsizetype(20064) << qint64(20000);
    QTest::newRow("much shorter") << qsizetype(5000) << qint64(4 * 1024 * 1024);
    QTest::newRow("nothing of it") << qsizetype(0) << qint64(100000);
}

void HttpParallelDecodeTest::bodyLongerOrShorterThanAnnounced() {
    QFETCH(qsizetype, bodyBytes);
    QFETCH(qint64, announced);
    QRandomGenerator random(404);
    const QByteArray body = mixedUtf8(random, bodyBytes, 50);
    bool onHelpers = false;
    const QString text =
        decodeInPieces(body, utf8Type, announced, tiny(64, 3), random, 1000, &onHelpers);
    // Zero-byte bodies never reach the third byte, so the "nothing of it" row expects no helpers.
    QCOMPARE(onHelpers, body.size() >= 3); // the decoder chooses at the third byte
    QVERIFY(text == QString::fromUtf8(body));
    // Bounds capacity by what arrived, not by what was announced. For 5000 bytes announced as 4
    // MiB, a text reserved for 4194304 units would exceed 2*5000 + 1048576 = 1058576 and fail.
    QVERIFY(text.capacity() <= 2 * text.size() + 1024 * 1024);
}

void HttpParallelDecodeTest::byteOrderMarkBeforeALargeBody() {
    QRandomGenerator random(3);
    const QByteArray text = mixedUtf8(random, 50000, 100);
    const QByteArray body = "\xEF\xBB\xBF" + text;
    // Announced as ISO-8859-1: the mark wins, and is no part of the text.
    bool onHelpers = false;
    // Pieces of at most two bytes make the three-byte mark arrive split across feeds.
    const QString decoded =
        decodeInPieces(body, latin1Type, body.size(), tiny(32, 2), random, 2, &onHelpers);
    QVERIFY(onHelpers);
    QVERIFY(decoded == QString::fromUtf8(text));
}

void HttpParallelDecodeTest::decoderDroppedWhileHelpersWork() {
    QRandomGenerator random(9);
    const QByteArray body = mixedUtf8(random, 2 * 1024 * 1024, 40);
    // Feeding 3 bytes starts the helpers; 100000 and the whole body leave more chunks in flight.
    // Each decoder is destroyed at the end of the iteration without finish(), so the test passes
    // only if that destruction returns.
    for (const qsizetype fed : {qsizetype(3), qsizetype(100000), body.size()}) {
        HttpBodyDecoder decoder(utf8Type, body.size(), tiny(256, 4));
        decoder.feed(body.constData(), fed);
        QVERIFY(decoder.decodesOnHelpers());
    }
}

QUORIN_TEST_MAIN(HttpParallelDecodeTest)
#include "HttpParallelDecodeTest.moc"
