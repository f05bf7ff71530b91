/*
 * Checks MemoText, the span table behind the memo, against a plain QString given the same edits.
 * referenceLines splits the string into lines by the memo's rules and compareLines compares them
 * with the text's line index line by line and position by position. Edits go through replace,
 * whose insertion is built by store on the same text and whose return value holds the removed
 * spans. Other cases check that the delivered string is shared and not copied, that two texts of
 * one string share an index and that indexing only goes as far as asked.
 */
#include "platform/memo/MemoText.h"
#include "tests/support/TestSupport.h"

#include <QRandomGenerator>

// The span table against a plain QString that gets the same edits.
class MemoTextTest : public QuorinTest {
    Q_OBJECT
private slots:
    void keepsTheDeliveredStringUntilEdited();
    void twoTextsOfOneStringShareTheirIndex();
    void indexesLazily();
    void editsMatchAPlainString_data();
    void editsMatchAPlainString();
    void removedSpansRestoreTheText();
};

namespace {

// Lines as the memo sees them: split at LF, a CR before the LF belongs to the break.
struct Line {
    // The line's first position.
    qsizetype start;
    // The line's end, before its LF and any CR right before it.
    qsizetype end;
};

std::vector<Line> referenceLines(const QString &text) {
    std::vector<Line> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n') {
            // The i > start test keeps a CR belonging to the line from being taken for part of the
            // break when the line is only a CR.
            const qsizetype end = i > start && text.at(i - 1) == u'\r' ? i - 1 : i;
            lines.push_back({start, end});
            start = i + 1;
        }
    }
    // Always adds the last line, so an empty text has one line and a text ending in LF has an
    // empty last line.
    lines.push_back({start, text.size()});
    return lines;
}

void compareLines(const MemoText &text, const QString &reference) {
    const auto lines = referenceLines(reference);
    QCOMPARE(text.lineCount(), static_cast<qsizetype>(lines.size()));
    for (qsizetype line = 0; line < text.lineCount(); ++line) {
        QCOMPARE(text.lineStart(line), lines[line].start);
        QCOMPARE(text.lineEnd(line), lines[line].end);
    }
    // Every position up to the size, inclusive, belongs to the line whose number is the count of
    // LFs before it; a position between CR and LF is still on its own line.
    for (qsizetype position = 0; position <= reference.size(); ++position)
        QCOMPARE(text.lineOf(position), reference.left(position).count(u'\n'));
}

} // namespace

void MemoTextTest::keepsTheDeliveredStringUntilEdited() {
    const QString body = QStringLiteral("{\"a\": 1}\n{\"b\": 2}");
    MemoText text;
    text.setText(body);
    // Same data pointer: the text holds the delivered string without a copy.
    QCOMPARE(text.toString().constData(), body.constData());
    text.replace(1, 0, text.store(u"x"));
    QCOMPARE(text.toString(), QStringLiteral("{x\"a\": 1}\n{\"b\": 2}"));
    // The insertion goes into the span table, and the caller's string keeps its contents.
    QCOMPARE(body, QStringLiteral("{\"a\": 1}\n{\"b\": 2}"));
}

void MemoTextTest::twoTextsOfOneStringShareTheirIndex() {
    const QString body = QStringLiteral("one\ntwo\nthree");
    MemoText first;
    MemoText second;
    first.setText(body);
    second.setText(body);
    first.indexAll();
    // Indexing one text marks the other as indexed with three lines, since they index the same
    // string.
    QVERIFY(second.isIndexed());
    QCOMPARE(second.lineCount(), 3);
    second.replace(0, 3, second.store(u"1"));
    QCOMPARE(first.toString(), body);
    QCOMPARE(second.toString(), QStringLiteral("1\ntwo\nthree"));
}

void MemoTextTest::indexesLazily() {
    QString body;
    for (int line = 0; line < 1000; ++line)
        body += QStringLiteral("line %1\r\n").arg(line);
    MemoText text;
    text.setText(body);
    // A fresh text has indexed nothing and counts only the one line it knows of.
    QCOMPARE(text.indexedLength(), 0);
    QCOMPARE(text.lineCount(), 1);
    text.indexUntil(100);
    QVERIFY(text.indexedLength() >= 100);
    // indexUntil(100) covers at least 100 characters but stops well short of the whole body.
    QVERIFY(text.indexedLength() < body.size());
    const qsizetype known = text.lineCount();
    QVERIFY(known > 1);
    // The last known line starts one past the LF that ends the line before it, CR left with the
    // break.
    QCOMPARE(text.lineStart(known - 1), body.indexOf(u'\n', text.lineStart(known - 2)) + 1);
    text.indexAll();
    compareLines(text, body);
}

void MemoTextTest::editsMatchAPlainString_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make every run draw the same edits, so a failure can be replayed.
    QTest::newRow("empty") << QString() << 1u;
    QTest::newRow("lines") << QStringLiteral("alpha\nbeta\n\ngamma delta\n") << 2u;
    QTest::newRow("crlf") << QStringLiteral("a\r\nbb\r\n\r\nccc") << 3u;
    QTest::newRow("wide") << QStringLiteral("h\u00e9llo \u4e16\u754c\n\U0001F600\te\u0301") << 4u;
    QTest::newRow("long line") << QString(5000, u'x') << 5u;
}

// Random insertions, removals and replacements, each followed by a full comparison
// of the text and its lines.
void MemoTextTest::editsMatchAPlainString() {
    QFETCH(QString, body);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const QStringList insertions = {QStringLiteral("x"), QStringLiteral("\n"),
                                    QStringLiteral("ab\r\ncd"), QStringLiteral("\u00e9\n\n"),
                                    QStringLiteral("long insertion without breaks")};
    MemoText text;
    text.setText(body);
    QString reference = body;
    for (int step = 0; step < 200; ++step) {
        // Positions range over 0 to the size inclusive, and a removal covers at most 7 characters
        // and never runs past the end.
        const auto position = static_cast<qsizetype>(random.bounded(reference.size() + 1));
        const auto length = static_cast<qsizetype>(
            random.bounded(std::min<qsizetype>(reference.size() - position, 7) + 1));
        const QString insertion =
            random.bounded(3) == 0 ? QString() : insertions[random.bounded(insertions.size())];
        const MemoText::Spans removed = text.replace(position, length, text.store(insertion));
        QString removedText;
        for (const MemoSpan &span : removed)
            removedText += span.view();
        // The returned spans must hold exactly the characters that were replaced.
        QCOMPARE(removedText, reference.mid(position, length));
        reference.replace(position, length, insertion);
        QCOMPARE(text.length(), reference.size());
        QCOMPARE(text.toString(), reference);
        // Full line comparisons every 20 steps and at the end, since each one walks every
        // position.
        if (step % 20 == 0)
            compareLines(text, reference);
    }
    compareLines(text, reference);
    for (qsizetype position = 0; position < reference.size(); position += 3)
        QCOMPARE(text.mid(position, 5), reference.mid(position, 5));
}

void MemoTextTest::removedSpansRestoreTheText() {
    const QString body = QStringLiteral("0123456789\nabcdefghij");
    MemoText text;
    text.setText(body);
    text.replace(3, 0, text.store(u"XYZ"));
    // Removes 12 characters from 2: "2XYZ3456789" and its LF, leaving "01abcdefghij".
    const MemoText::Spans removed = text.replace(2, 12, MemoText::Spans{});
    QCOMPARE(text.toString(), QStringLiteral("01abcdefghij"));
    QCOMPARE(MemoText::lengthOf(removed), 12);
    QCOMPARE(MemoText::lineFeedsIn(removed), 1);
    // Inserting the removed spans back at 2 restores the text, line index included.
    text.replace(2, 0, removed);
    QCOMPARE(text.toString(), QStringLiteral("012XYZ3456789\nabcdefghij"));
    compareLines(text, text.toString());
}

QUORIN_TEST_MAIN(MemoTextTest)
#include "MemoTextTest.moc"
