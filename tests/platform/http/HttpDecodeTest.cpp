/*
 * Checks HttpBodyDecoder, which turns a response body into text by the charset in its
 * Content-Type, against fixed cases, Qt's own UTF-8 decoding and an iconv reference. Most cases
 * compare the one-shot decode() with a decoder fed in pieces and closed by finish(), so the text
 * must not depend on how the body was split or on the size hint passed to the constructor.
 * ParallelTextDecoder::Tuning steers whether decoding runs on helper threads, which
 * decodesOnHelpers() reports. SingleByteCharset::forName tells which charsets map each byte to one
 * character.
 */
#include "platform/http/HttpBodyDecoder.h"
#include "platform/http/SingleByteCharset.h"
#include "tests/platform/http/IconvReference.h"
#include "tests/support/TestSupport.h"

#include <QRandomGenerator>

#include <limits>

// The decoding of response bodies by their declared charset, without a network.
class HttpDecodeTest : public QuorinTest {
    Q_OBJECT
private slots:
    void decodes_data();
    void decodes();
    void charsetParameter_data();
    void charsetParameter();
    void largeBodies();
    void arbitraryBytesNeverBreakTheDecoder();
    void utf8InPiecesIsUtf8InOneGo();
    void charsetsOfOneBytePerCharacter_data();
    void charsetsOfOneBytePerCharacter();
    void singleByteCharsetsAgreeWithIconv();
};

void HttpDecodeTest::decodes_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    // Holds UTF-8 sequences of two, three and four bytes, so the multi-byte paths are all
    // exercised.
    const QString mixed = QStringLiteral("Gr\u00fc\u00dfe \u2013 \u20ac \U0001F600");
    QTest::newRow("utf-8") << QByteArray("text/plain; charset=utf-8") << mixed.toUtf8() << mixed;
    QTest::newRow("UTF-8 quoted, other case")
        << QByteArray("text/html; CharSet=\"UTF-8\"") << mixed.toUtf8() << mixed;
    QTest::newRow("charset among parameters")
        << QByteArray("text/html;format=flowed ; charset = utf8 ;q=1") << mixed.toUtf8() << mixed;
    // This row and the next few expect the UTF-8 text back, so a missing, empty, unknown or
    // path-like charset all fall back to UTF-8.
    QTest::newRow("no charset") << QByteArray("text/plain") << mixed.toUtf8() << mixed;
    QTest::newRow("no content type") << QByteArray() << mixed.toUtf8() << mixed;
    QTest::newRow("charset without a value")
        << QByteArray("text/plain; charset=") << mixed.toUtf8() << mixed;
    QTest::newRow("unknown charset")
        << QByteArray("text/plain; charset=x-no-such-charset") << mixed.toUtf8() << mixed;
    QTest::newRow("charset that is no name")
        << QByteArray("text/plain; charset=\"../../etc/passwd\"") << mixed.toUtf8() << mixed;
    // The byte order mark is dropped rather than kept as a character.
    QTest::newRow("UTF-8 byte order mark")
        << QByteArray("text/plain") << QByteArray("\xEF\xBB\xBFok") << QStringLiteral("ok");

    // ISO-8859-1 maps each byte to the code point of the same value, 0x80 included.
    QTest::newRow("ISO-8859-1") << QByteArray("text/plain; charset=ISO-8859-1")
                                << QByteArray("\xE9t\xE9 \x80\xFF")
                                << QStringLiteral("\u00e9t\u00e9 \u0080\u00ff");
    QTest::newRow("iso-8859-1 quoted") << QByteArray("text/plain;charset=\"iso-8859-1\"")
                                       << QByteArray("caf\xE9") << QStringLiteral("caf\u00e9");
    QTest::newRow("windows-1252") << QByteArray("text/html; charset=windows-1252")
                                  << QByteArray("\x80 \x93q\x94 \xE9")
                                  << QStringLiteral("\u20ac \u201cq\u201d \u00e9");
    // A byte that windows-1252 leaves undefined becomes U+FFFD instead of failing the decode.
    QTest::newRow("windows-1252 undefined byte")
        << QByteArray("text/html; charset=windows-1252") << QByteArray("a\x81z")
        << QStringLiteral("a\ufffdz");

    // The character beyond the Basic Multilingual Plane forces a surrogate pair into the UTF-16
    // bytes.
    const QString utf16Text = QStringLiteral("UTF-16 \u00e9\u20ac \U0001F600");
    // Copies the UTF-16 units in host byte order; on a big-endian host every pair is swapped so
    // that le is little-endian everywhere.
    QByteArray le(reinterpret_cast<const char *>(utf16Text.utf16()), utf16Text.size() * 2);
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        for (qsizetype i = 0; i + 1 < le.size(); i += 2) {
            std::swap(le[i], le[i + 1]);
        }
    }
    // be is le with each byte pair swapped.
    QByteArray be = le;
    for (qsizetype i = 0; i + 1 < be.size(); i += 2) {
        std::swap(be[i], be[i + 1]);
    }
    QTest::newRow("utf-16 with LE mark")
        << QByteArray("text/plain; charset=utf-16") << QByteArray("\xFF\xFE") + le << utf16Text;
    QTest::newRow("utf-16 with BE mark")
        << QByteArray("text/plain; charset=UTF-16") << QByteArray("\xFE\xFF") + be << utf16Text;
    // Without a mark, utf-16 is expected to be read as little-endian.
    QTest::newRow("utf-16 without mark")
        << QByteArray("text/plain; charset=utf-16") << le << utf16Text;
    QTest::newRow("UTF-16LE") << QByteArray("text/plain; charset=UTF-16LE") << le << utf16Text;
    QTest::newRow("UTF-16BE") << QByteArray("text/plain; charset=\"utf-16be\"") << be << utf16Text;
    // Five bytes give "a", "b" and one stray byte, which becomes a single replacement character.
    QTest::newRow("UTF-16LE odd length") << QByteArray("text/plain; charset=utf-16le")
                                         << QByteArray("a\0b\0c", 5) << QStringLiteral("ab\ufffd");
    // The middle unit is a high surrogate with no low surrogate after it, so it alone is replaced.
    QTest::newRow("UTF-16LE lone surrogate")
        << QByteArray("text/plain; charset=utf-16le") << QByteArray("a\0\x00\xD8z\0", 6)
        << QStringLiteral("a\ufffdz");

    // The literal is split because a hex escape takes every hex digit after it, and "\xFFcd" would
    // be one escape.
    QTest::newRow("invalid UTF-8") << QByteArray("text/plain; charset=utf-8")
                                   << QByteArray("ab\xFF"
                                                 "cd\xC3")
                                   << QStringLiteral("ab\ufffdcd\ufffd");
    // The overlong pair yields two replacement characters, one per byte, as Qt's decoding does.
    QTest::newRow("invalid UTF-8, no charset")
        << QByteArray("text/plain") << QByteArray("\xC0\xAF ok")
        << QStringLiteral("\ufffd\ufffd ok");
    // The trailing lead byte has no second byte, so it turns into one replacement at the end.
    QTest::newRow("Shift_JIS cut at the end")
        << QByteArray("text/plain; charset=Shift_JIS") << QByteArray("\x82\xA0x\x82")
        << QStringLiteral("\u3042x\ufffd");
    QTest::newRow("us-ascii with a high byte")
        << QByteArray("text/plain; charset=us-ascii") << QByteArray("a\xE9z")
        << QStringLiteral("a\ufffdz");
    // Escape sequences switch the decoder's state, so the bytes between them come out as a single
    // character.
    QTest::newRow("ISO-2022-JP") << QByteArray("text/plain; charset=iso-2022-jp")
                                 << QByteArray("\x1B$B$\"\x1B(Bz") << QStringLiteral("\u3042z");
    QTest::newRow("empty body") << QByteArray("text/plain; charset=iso-8859-1") << QByteArray()
                                << QString();
}

void HttpDecodeTest::decodes() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(HttpBodyDecoder::decode(body, contentType), text);
    // The same, arriving in pieces of every small size, with and without a size hint.
    for (qsizetype piece = 1; piece <= 7; ++piece) {
        HttpBodyDecoder decoder(contentType, piece % 2 == 0 ? body.size() : -1);
        for (qsizetype at = 0; at < body.size(); at += piece) {
            decoder.feed(body.constData() + at, std::min(piece, body.size() - at));
        }
        QCOMPARE(decoder.finish(), text);
    }
}

void HttpDecodeTest::largeBodies() {
    // Larger than any first guess of the output size: every byte becomes a character,
    // and many replacement characters in between.
    QByteArray latin1(3 * 1024 * 1024 + 7, '\0');
    for (qsizetype i = 0; i < latin1.size(); ++i) {
        latin1[i] = char(0x20 + i % 0xE0);
    }
    const QString text = HttpBodyDecoder::decode(latin1, "text/plain; charset=iso-8859-1");
    QCOMPARE(text, QString::fromLatin1(latin1));

    // Large enough for a text whose pages a helper thread maps ahead, fed in pieces,
    // with a size hint that is too small, so that the text moves while it is mapped;
    // decoded here and on decoding helpers, whatever the cores of this machine.
    QByteArray big(24 * 1024 * 1024, 'q');
    // Mostly ASCII, with one 0xE9 at the start of each 4096-byte page.
    for (qsizetype i = 0; i < big.size(); i += 4096) {
        big[i] = '\xE9';
    }
    ParallelTextDecoder::Tuning here;
    // A threshold no body reaches keeps this tuning on the calling thread.
    here.fromBytes = std::numeric_limits<qint64>::max();
    ParallelTextDecoder::Tuning onHelpers;
    onHelpers.helpers = 2;
    for (const auto &tuning : {here, onHelpers}) {
        // The hints are exact, 10 MiB (too small for the 24 MiB body) and none.
        for (const qint64 hint : {qint64(big.size()), qint64(10 * 1024 * 1024), qint64(-1)}) {
            HttpBodyDecoder decoder("text/plain; charset=iso-8859-1", hint, tuning);
            for (qsizetype at = 0; at < big.size(); at += 256 * 1024) {
                decoder.feed(big.constData() + at,
                             std::min<qsizetype>(256 * 1024, big.size() - at));
            }
            // Helpers are expected only when the tuning allows them and a size hint was given; -1
            // keeps decoding on the caller.
            QCOMPARE(decoder.decodesOnHelpers(), tuning.helpers > 0 && hint >= 0);
            const QString bigText = decoder.finish();
            // QVERIFY reports a mismatch without printing both 24 MiB texts, as QCOMPARE would.
            QVERIFY(bigText == QString::fromLatin1(big));
        }
    }
    // A decoder dropped in the middle of a large body.
    {
        // Destroyed after 1 KiB of a body announced as 24 MiB, without finish(); the case passes
        // if that teardown completes.
        HttpBodyDecoder decoder("text/plain", big.size());
        decoder.feed(big.constData(), 1024);
    }

    // Each byte is 0x81, which is undefined in windows-1252, so the text is one U+FFFD per byte.
    QByteArray invalid(256 * 1024, '\x81');
    const QString replaced = HttpBodyDecoder::decode(invalid, "text/plain; charset=windows-1252");
    QCOMPARE(replaced, QString(invalid.size(), QChar(0xFFFD)));
}

// charsetOf is expected to return the value as written, in its original case and without quotes,
// or an empty array when there is none.
void HttpDecodeTest::charsetParameter_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("charset");
    QTest::newRow("plain") << QByteArray("text/html; charset=utf-8") << QByteArray("utf-8");
    QTest::newRow("no space") << QByteArray("text/html;charset=UTF-8") << QByteArray("UTF-8");
    QTest::newRow("quoted") << QByteArray("text/html; charset=\"ISO-8859-1\"")
                            << QByteArray("ISO-8859-1");
    QTest::newRow("single-quoted")
        << QByteArray("text/html; charset='koi8-r'") << QByteArray("koi8-r");
    QTest::newRow("name in capitals") << QByteArray("text/html; CHARSET=x") << QByteArray("x");
    // The semicolon inside the quoted value does not split the parameters.
    QTest::newRow("later parameter")
        << QByteArray("text/html; q=\"a;b\"; charset=big5") << QByteArray("big5");
    QTest::newRow("spaces around =")
        << QByteArray("text/html; charset = utf-8 ") << QByteArray("utf-8");
    QTest::newRow("none") << QByteArray("text/html") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // "charset=" inside the media type, not after a semicolon, is no parameter.
    QTest::newRow("not a parameter") << QByteArray("text/charset=utf-8") << QByteArray();
    QTest::newRow("lone semicolons") << QByteArray(";;;") << QByteArray();
    // An unclosed quote still yields the value up to the end.
    QTest::newRow("unclosed quote") << QByteArray("a/b; charset=\"utf-8") << QByteArray("utf-8");
}

void HttpDecodeTest::charsetParameter() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, charset);
    QCOMPARE(HttpBodyDecoder::charsetOf(contentType), charset);
}

void HttpDecodeTest::arbitraryBytesNeverBreakTheDecoder() {
    // A fixed seed makes every run use the same bytes.
    QRandomGenerator random(20261212);
    const QList<QByteArray> charsets = {"utf-8",       "iso-8859-1", "windows-1252", "utf-16",
                                        "utf-16be",    "utf-32",     "shift_jis",    "euc-jp",
                                        "iso-2022-jp", "gb18030",    "big5",         "koi8-r",
                                        "x-unknown",   "utf-7",      "ucs-2"};
    for (const QByteArray &charset : charsets) {
        for (int round = 0; round < 40; ++round) {
            // bounded(1, 4096) gives 1 to 4095 bytes.
            QByteArray bytes(int(random.bounded(1, 4096)), '\0');
            for (char &byte : bytes) {
                byte = char(random.bounded(256));
            }
            // Valid text around the noise survives it.
            const QByteArray body = "BEGIN" + bytes;
            const QByteArray contentType = "text/plain; charset=" + charset;
            const QString text = HttpBodyDecoder::decode(body, contentType);
            HttpBodyDecoder pieces(contentType);
            for (qsizetype at = 0; at < body.size();) {
                const qsizetype piece =
                    std::min<qsizetype>(random.bounded(1, 64), body.size() - at);
                pieces.feed(body.constData() + at, piece);
                at += piece;
            }
            const QString piecewise = pieces.finish();
            // For UTF-8 the exact text is known: it is Qt's own decoding of the whole body.
            if (charset == "utf-8") {
                QCOMPARE(text, QString::fromUtf8(body)); // as Qt decodes it in one go
            }
            if (charset != "iso-2022-jp" && charset != "utf-7") {
                // Stateless charsets decode alike whatever the pieces; the stateful
                // ones may resynchronise differently after garbage.
                QVERIFY2(piecewise == text, charset.constData());
            }
            if (charset.startsWith("utf-16") || charset.startsWith("utf-32") ||
                charset.startsWith("ucs-2") || charset == "utf-7") {
                continue; // "BEGIN" is no text in these
            }
            QVERIFY2(text.startsWith(QLatin1String("BEGIN")), charset.constData());
        }
    }
}

void HttpDecodeTest::utf8InPiecesIsUtf8InOneGo() {
    // Valid characters of every length mixed with stray bytes, cut anywhere: the text
    // does not depend on how the body arrived, and is what Qt makes of it in one go.
    QRandomGenerator random(4711);
    const QList<QByteArray> valid = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n"};
    // Lone continuation bytes, truncated sequences, lead bytes that never occur in UTF-8, an
    // encoded surrogate and a code point above U+10FFFF.
    const QList<QByteArray> stray = {"\x80",     "\xBF",         "\xC3",
                                     "\xE2\x82", "\xF0\x9F\x98", "\xC0",
                                     "\xFF",     "\xED\xA0\x80", "\xF4\x90\x80\x80"};
    for (int round = 0; round < 300; ++round) {
        QByteArray body;
        const int parts = int(random.bounded(1, 80));
        for (int i = 0; i < parts; ++i) {
            // About one part in five is a stray sequence.
            body += random.bounded(5) == 0 ? stray[random.bounded(int(stray.size()))]
                                           : valid[random.bounded(int(valid.size()))];
        }
        const QString expected = QString::fromUtf8(body);
        // The hint alternates between the exact size and none.
        HttpBodyDecoder decoder("text/plain; charset=utf-8", round % 2 == 0 ? body.size() : -1);
        for (qsizetype at = 0; at < body.size();) {
            const qsizetype piece = std::min<qsizetype>(random.bounded(1, 9), body.size() - at);
            decoder.feed(body.constData() + at, piece);
            at += piece;
        }
        const QString text = decoder.finish();
        // On failure the body is shown in hex, so the case can be rebuilt.
        QVERIFY2(text == expected, body.toHex(' ').constData());
    }
}

void HttpDecodeTest::charsetsOfOneBytePerCharacter_data() {
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<bool>("singleByte");
    // The flag says whether forName returns a table; multi-byte, stateful, combining and unknown
    // charsets must return nullptr.
    QTest::newRow("windows-1252") << QByteArray("windows-1252") << true;
    QTest::newRow("ISO-8859-1 by iconv's name") << QByteArray("iso_8859-1:1987") << true;
    QTest::newRow("KOI8-R") << QByteArray("koi8-r") << true;
    QTest::newRow("EBCDIC, ASCII elsewhere") << QByteArray("ibm037") << true;
    QTest::newRow("US-ASCII, high bytes undefined") << QByteArray("us-ascii") << true;
    QTest::newRow("combines a letter with the mark after it") << QByteArray("cp1255") << false;
    QTest::newRow("four units from one byte") << QByteArray("tscii") << false;
    QTest::newRow("two-byte sequences") << QByteArray("shift_jis") << false;
    QTest::newRow("two-byte units") << QByteArray("utf-16le") << false;
    QTest::newRow("shift state") << QByteArray("iso-2022-jp") << false;
    QTest::newRow("UTF-7") << QByteArray("utf-7") << false;
    QTest::newRow("unknown to iconv") << QByteArray("x-no-such-charset") << false;
}

void HttpDecodeTest::charsetsOfOneBytePerCharacter() {
    QFETCH(QByteArray, charset);
    QFETCH(bool, singleByte);
    QCOMPARE(SingleByteCharset::forName(charset) != nullptr, singleByte);
}

void HttpDecodeTest::singleByteCharsetsAgreeWithIconv() {
    // Every byte, then every byte after bytes of every kind.
    QByteArray body;
    for (int byte = 0; byte < 256; ++byte) {
        body += char(byte);
    }
    // 91 is odd, so (byte * 91 + 7) & 0xFF visits each value once, e.g. 0 gives 7 and 1 gives 98;
    // the whole body is 768 bytes.
    for (int byte = 0; byte < 256; ++byte) {
        body += char(255 - byte);
        body += char((byte * 91 + 7) & 0xFF);
    }
    ParallelTextDecoder::Tuning here;
    here.helpers = 0;
    ParallelTextDecoder::Tuning onHelpers;
    // A threshold of 0 and 5-byte chunks put even this small body on the helpers, across many
    // chunk borders.
    onHelpers.fromBytes = 0;
    onHelpers.chunkBytes = 5;
    onHelpers.helpers = 2;
    QRandomGenerator random(8859);
    QList<QByteArray> singleByte;
    for (const QByteArray &name : iconvCharsetNames()) {
        // A name that is no charset token ("ISO/TR_11548-1") is taken for UTF-8.
        const bool token = std::all_of(name.begin(), name.end(), [](char c) {
            return QChar::isLetterOrNumber(c) || QByteArrayView("-_.:+").contains(c);
        });
        // Only charsets that forName takes as single-byte are compared with iconv.
        if (!token || !SingleByteCharset::forName(name.toLower())) {
            continue;
        }
        singleByte.append(name.toLower());
        const QString expected = iconvReference(body, name);
        const QByteArray contentType = "text/plain; charset=" + name;
        QVERIFY2(HttpBodyDecoder::decode(body, contentType) == expected, name.constData());
        for (const auto &tuning : {here, onHelpers}) {
            // The exact size is the hint here, so decodesOnHelpers depends on the helper count
            // alone.
            HttpBodyDecoder decoder(contentType, body.size(), tuning);
            for (qsizetype at = 0; at < body.size();) {
                const qsizetype piece =
                    std::min<qsizetype>(random.bounded(1, 40), body.size() - at);
                decoder.feed(body.constData() + at, piece);
                at += piece;
            }
            QCOMPARE(decoder.decodesOnHelpers(), tuning.helpers > 0);
            QVERIFY2(decoder.finish() == expected, name.constData());
        }
    }
    // These names must have been found single-byte, so a short iconv name list cannot let the loop
    // above pass without checking them.
    for (const QByteArray known : {"windows-1250", "windows-1252", "windows-874", "iso-8859-2",
                                   "iso-8859-15", "koi8-r", "koi8-u", "ibm866", "macintosh"}) {
        QVERIFY2(singleByte.contains(known), known.constData());
    }
}

QUORIN_TEST_MAIN(HttpDecodeTest)
#include "HttpDecodeTest.moc"
