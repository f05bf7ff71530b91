/*
 * Tests the memo's row layout by comparing the rows it reports, as start and end positions, with
 * those of naiveRows. The Fixture builds the layout with its text, metrics and wrapper. Each test
 * sets a body and a width, and may resize, edit or run the layout for a short time. It then checks
 * rows found by number, by position and by walking them, first at once and again after settle()
 * has finished all pending work. Seeded generators build prose, minified JSON and lines of mixed
 * lengths, so every run gets the same bodies.
 */
#include "platform/memo/MemoLayout.h"
#include "tests/support/TestSupport.h"

#include <QFontDatabase>
#include <QRandomGenerator>

#include <cmath>

// The row index against a naive wrapper that lays out every line from its start on
// each question, character by character, with the same rules.
class MemoLayoutTest : public QuorinTest {
    Q_OBJECT
private slots:
    void breaksRows_data();
    void breaksRows();
    void matchesNaiveWrapping_data();
    void matchesNaiveWrapping();
    void staysExactThroughEdits_data();
    void staysExactThroughEdits();
    void rewrapsToANewWidth();
    void editsLinesJustResized_data();
    void editsLinesJustResized();
    void dragsMatchAFreshLayout_data();
    void dragsMatchAFreshLayout();
    void findsRowsBeforeIndexingEnds();
    void standsInForFarRowsUntilWrapped();

private:
    // One row as the half-open range [start, end) of text positions; the line feed, and the CR of
    // a CR LF, are never inside a row. The defaulted == lets std::find and QCOMPARE work on these
    // pairs.
    struct Row {
        qsizetype start;
        qsizetype end;
        bool operator==(const Row &other) const = default;
    };
    std::vector<Row> naiveRows(const QString &text, qreal width) const {
        return naiveRows(text, width, font_);
    }
    static std::vector<Row> naiveRows(const QString &text, qreal width, const QFont &font);
    // Every width in these tests is a multiple of this advance; in the fixed font that makes N
    // columns hold N plain ASCII characters.
    qreal columnWidth() const { return QFontMetricsF(font_).horizontalAdvance(u'x'); }

    // Every test uses this font except the "proportional font" row, which passes its own font to
    // both the layout and naiveRows.
    QFont font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
};

namespace {

// One object of each part, wired as the memo wires them.
struct Fixture {
    // Members are built in the order they are declared, so text and metrics exist before the
    // wrapper takes them, and the wrapper exists before the layout. The body then sets the text
    // and the width, and calls reset only after both.
    explicit Fixture(const QString &body, const QFont &font, qreal width)
        : metrics(font), wrapper(text, &metrics), layout(text, wrapper) {
        text.setText(body);
        wrapper.setWidth(width);
        layout.reset();
    }
    // A deadline that never expires lets work run until nothing is left; tests settle before they
    // compare row counts.
    void settle() { layout.work(QDeadlineTimer(QDeadlineTimer::Forever)); }
    void resize(qreal width) {
        // The ratio must be read before setWidth replaces the old width: 60 columns resized to 25
        // gives 60 / 25 = 2.4.
        const qreal ratio = wrapper.width() / width;
        wrapper.setWidth(width);
        layout.rewrap(ratio);
    }

    MemoText text;
    MemoMetrics metrics;
    MemoWrapper wrapper;
    MemoLayout layout;
};

// Each word is one letter repeated 1 to 14 times. Of the gaps after words, 1 in 20 is a line feed,
// 1 in 20 is three blanks, and the rest are one blank.
QString proseBody(int words, quint32 seed) {
    QRandomGenerator random(seed);
    QString text;
    for (int word = 0; word < words; ++word) {
        text += QString(1 + random.bounded(14), QChar(u'a' + random.bounded(26)));
        const int gap = random.bounded(20);
        text += gap == 0   ? QStringLiteral("\n")
                : gap == 1 ? QStringLiteral("   ")
                           : QStringLiteral(" ");
    }
    return text;
}

// Lines of random lengths (some longer than a row, some empty), a few with CR LF or
// with characters that are measured, so that line feeds fall everywhere in and
// between the runs that the index looks at.
QString linesOfEveryLength(int lines, quint32 seed) {
    QRandomGenerator random(seed);
    QString text;
    for (int line = 0; line < lines; ++line) {
        const int kind = random.bounded(10);
        // Kind 0 (1 line in 10) is empty and kind 1 runs up to 399 characters; the rest run up to
        // 89. Kind 2 adds two characters that must be measured, and kind 3 ends in CR LF.
        const int length = kind == 0 ? 0 : random.bounded(kind == 1 ? 400 : 90);
        text += QString(length, QChar(u'a' + line % 26));
        if (kind == 2)
            text += QStringLiteral("\u00e9\u4e16");
        text += kind == 3 ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
    return text;
}

// A single line with no line feed; the only blank in each record is the one inside its name, so
// rows can break only there or, failing that, in the middle of a record.
QString minifiedJson(int records) {
    QString text = QStringLiteral("[");
    for (int record = 0; record < records; ++record)
        text +=
            QStringLiteral("{\"id\":%1,\"name\":\"item %1\",\"tags\":[\"a\",\"b\"]},").arg(record);
    text += QStringLiteral("{}]");
    return text;
}

} // namespace

// Wraps each line on its own, greedily. A blank or tab never ends a row, even past the width: it
// only marks a break after itself. Any other character that would pass the width ends the row at
// the last break, or just before that character if the row has no break yet. The first character
// of a row always stays, so a width of zero gives one character per row.
std::vector<MemoLayoutTest::Row> MemoLayoutTest::naiveRows(const QString &text, qreal width,
                                                           const QFont &font) {
    const QFontMetricsF metrics(font);
    const qreal tab = 8 * metrics.horizontalAdvance(u' ');
    QHash<char32_t, qreal> widths;
    const auto advance = [&](char32_t c, qreal x) -> qreal {
        if (c == U'\t')
            return (std::floor(x / tab) + 1) * tab - x;
        if (!widths.contains(c))
            widths[c] = QChar::isMark(c) ? 0 : metrics.horizontalAdvance(QString::fromUcs4(&c, 1));
        return widths[c];
    };
    std::vector<Row> rows;
    qsizetype lineStart = 0;
    while (true) {
        qsizetype lineFeed = text.indexOf(u'\n', lineStart);
        const bool lastLine = lineFeed < 0;
        qsizetype end = lastLine ? text.size() : lineFeed;
        // The CR of a CR LF is left out of the row. A CR at the very end of the text, with no line
        // feed after it, stays in.
        if (end > lineStart && text.at(end - 1) == u'\r' && !lastLine)
            --end;
        qsizetype start = lineStart;
        // Because the loop runs at least once, an empty line still gives one empty row: "a\n\nb"
        // gives "a||b", and a text ending in a line feed gives an empty last row.
        do {
            qreal x = 0;
            qsizetype lastBreak = -1;
            qsizetype rowEnd = end;
            for (qsizetype i = start; i < end;) {
                // A high surrogate is joined with the next unit only if that unit is still on the
                // line.
                const bool pair = text.at(i).isHighSurrogate() && i + 1 < end;
                const char32_t c = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                        : text.at(i).unicode();
                qsizetype next = i + (pair ? 2 : 1);
                // Marks after a character are skipped along with it, so no row begins with a mark,
                // as the "marks stay" case checks.
                while (next < end && QChar::isMark(text.at(next).unicode()))
                    ++next;
                const qreal w = advance(c, x);
                // Blanks are tested before the width, so they hang past the edge instead of
                // breaking the row.
                if (c == U' ' || c == U'\t') {
                    lastBreak = next;
                } else if (x + w > width && i > start) {
                    // lastBreak points just past the blank, so the blank ends this row: "aaa bbb
                    // ccc" at 5 columns gives "aaa |bbb |ccc".
                    rowEnd = lastBreak >= 0 ? lastBreak : i;
                    break;
                }
                x += w;
                i = next;
            }
            rows.push_back({start, rowEnd});
            start = rowEnd;
        } while (start < end);
        if (lastLine)
            return rows;
        lineStart = lineFeed + 1;
    }
}

void MemoLayoutTest::breaksRows_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("rows");
    // Rows are joined with '|' so that each row can be read off. The width is given half a column
    // more (see below), so a row holds exactly that many characters.
    QTest::newRow("at blanks") << "aaa bbb ccc" << 5 << "aaa |bbb |ccc";
    QTest::newRow("long word") << "abcdefghij" << 4 << "abcd|efgh|ij";
    QTest::newRow("blanks hang") << "ab     cd" << 3 << "ab     |cd";
    QTest::newRow("exact fit") << "abcd efgh" << 4 << "abcd |efgh";
    // 'a' and the tab reach column 8; 'b' would then pass 8.5 columns, so the row breaks after the
    // tab.
    QTest::newRow("tab") << "a\tb" << 8 << "a\t|b";
    QTest::newRow("marks stay") << "e\u0301e\u0301e\u0301" << 2 << "e\u0301e\u0301|e\u0301";
    QTest::newRow("empty lines") << "a\n\nb" << 4 << "a||b";
    QTest::newRow("crlf") << "ab\r\ncd\r\n" << 4 << "ab|cd|";
    // With zero columns the width is half a column, and the rule that every row keeps its first
    // character gives one character per row.
    QTest::newRow("narrower than a character") << "abc" << 0 << "a|b|c";
}

void MemoLayoutTest::breaksRows() {
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(QString, rows);
    // The extra half column keeps rounding in the metrics from pushing out a character that should
    // just fit.
    Fixture fixture(text, font_, columns * columnWidth() + columnWidth() / 2);
    fixture.settle();
    QStringList shown;
    MemoRow row = fixture.layout.rowAt(0);
    // next() moves row forward in place and returns false on the last row, so this loop collects
    // every row, the first one included.
    do {
        shown << text.mid(row.start, row.end - row.start);
    } while (fixture.layout.next(row));
    QCOMPARE(shown.join(u'|'), rows);
    QCOMPARE(fixture.layout.rowCount(), shown.size());
}

void MemoLayoutTest::matchesNaiveWrapping_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QFont>("font");
    const QFont proportional(QStringLiteral("DejaVu Sans"), 11);
    QTest::newRow("prose") << proseBody(3000, 7) << 37 << font_;
    QTest::newRow("prose, narrow") << proseBody(1000, 8) << 6 << font_;
    QTest::newRow("minified json") << minifiedJson(3000) << 80 << font_;
    QTest::newRow("proportional font")
        << minifiedJson(1000) + proseBody(1000, 4) << 45 << proportional;
    QTest::newRow("short lines")
        << QString(QStringLiteral("{\"key\": \"value\"},\r\n")).repeated(3000) << 40 << font_;
    QTest::newRow("tabs and wide characters")
        << QString(QStringLiteral("na\u00efve\tcaf\u00e9 \u4e16\u754c\u4f60\u597d "
                                  "\U0001F600 x\u0301y "))
               .repeated(400)
        << 23 << font_;
    QTest::newRow("lines of every length") << linesOfEveryLength(4000, 2) << 70 << font_;
    QTest::newRow("empty lines") << QString(5000, u'\n') + "x\n\n" << 80 << font_;
    QTest::newRow("mixed json") << minifiedJson(500) + "\n" + proseBody(500, 9) + "\n" +
                                       QString(QStringLiteral("\u00e9")).repeated(5000)
                                << 50 << font_;
}

// Walks every row and asks for rows by number and by position, before and after the
// layout has settled.
void MemoLayoutTest::matchesNaiveWrapping() {
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(QFont, font);
    // No half column is added here; these bodies are meant to hit the exact edges, as the naive
    // wrapper sees them.
    const qreal width = columns * columnWidth();
    const auto expected = naiveRows(text, width, font);
    Fixture fixture(text, font, width);
    // Seeding with the column count gives each data row its own probes, the same on every run.
    QRandomGenerator random(columns);
    // These probes run before any work: rowContaining must already return a row that the naive
    // wrapper also produces.
    for (int probe = 0; probe < 50; ++probe) {
        const auto position = static_cast<qsizetype>(random.bounded(text.size() + 1));
        const MemoRow row = fixture.layout.rowContaining(position);
        QVERIFY(row.start <= position);
        // The position may be text.size(), which no row contains except the last one, ending at
        // it.
        QVERIFY(row.end > position || row.last);
        QVERIFY(std::find(expected.begin(), expected.end(), Row{row.start, row.end}) !=
                expected.end());
    }
    fixture.settle();
    QCOMPARE(fixture.layout.rowCount(), static_cast<qint64>(expected.size()));
    MemoRow row = fixture.layout.rowAt(0);
    for (std::size_t index = 0; index < expected.size(); ++index) {
        QCOMPARE((Row{row.start, row.end}), expected[index]);
        QCOMPARE(fixture.layout.indexOf(row), static_cast<qint64>(index));
        QCOMPARE(fixture.layout.next(row), index + 1 < expected.size());
    }
    for (int probe = 0; probe < 50; ++probe) {
        const auto index = random.bounded(static_cast<quint32>(expected.size()));
        const MemoRow found = fixture.layout.rowAt(index);
        QCOMPARE((Row{found.start, found.end}), expected[index]);
        MemoRow before = found;
        // The row before is compared only when previous succeeds, so expected[index - 1] is never
        // read for row 0.
        if (fixture.layout.previous(before))
            QCOMPARE((Row{before.start, before.end}), expected[index - 1]);
    }
}

void MemoLayoutTest::staysExactThroughEdits_data() {
    QTest::addColumn<bool>("settledFirst");
    // Widths in columns to lay out before the edits; the edits always happen at 31 columns.
    QTest::addColumn<QList<int>>("resizes");
    QTest::newRow("settled") << true << QList<int>{};
    QTest::newRow("fresh") << false << QList<int>{};
    QTest::newRow("narrowed") << true << QList<int>{45};
    QTest::newRow("narrowed, then widened") << true << QList<int>{45, 12};
}

// Edits anywhere in long and short lines, each told to the layout as the memo tells
// it; rows must stay exact where they are read and everywhere once settled. The
// layout may come from other widths (settled at the first, then resized without
// settling), whose counts are still estimates when the edits begin.
void MemoLayoutTest::staysExactThroughEdits() {
    QFETCH(bool, settledFirst);
    QFETCH(QList<int>, resizes);
    QString reference = minifiedJson(400) + "\n" + linesOfEveryLength(600, 5) + proseBody(600, 3) +
                        "\n" + linesOfEveryLength(300, 8) + minifiedJson(200);
    const qreal width = 31 * columnWidth();
    // Starts at the first width in resizes, or directly at 31 columns when the list is empty.
    Fixture fixture(reference, font_, resizes.isEmpty() ? width : resizes.front() * columnWidth());
    if (settledFirst)
        fixture.settle();
    // The remaining widths, then 31. For {45, 12} the layout settles at 45, then goes to 12 and
    // then to 31; for {} it goes from 31 to 31 once more.
    const QList<int> laterWidths = resizes.mid(1) << 31;
    for (const int columns : laterWidths) {
        // One millisecond of work before each resize leaves part of the rows done at each width.
        fixture.layout.work(QDeadlineTimer(1));
        fixture.resize(columns * columnWidth());
    }
    QRandomGenerator random(11);
    const QStringList insertions = {QStringLiteral("x"),  QStringLiteral(" "),
                                    QStringLiteral("\n"), QStringLiteral("wide \u4e16\u754c"),
                                    QString(70, u'q'),    QString()};
    for (int step = 0; step < 60; ++step) {
        // position is below the size, and length never runs past the end or over 90 characters.
        const auto position = static_cast<qsizetype>(random.bounded(reference.size()));
        const auto length = static_cast<qsizetype>(
            random.bounded(std::min<qsizetype>(reference.size() - position, 90) + 1));
        const QString insertion = insertions[random.bounded(insertions.size())];
        // Every line is indexed before line numbers are read from the text.
        fixture.layout.indexAll();
        const qsizetype line = fixture.text.lineOf(position);
        // Counts the line feeds that are removed. It must be read before replace, while the text
        // still holds them.
        const qsizetype removedBreaks = fixture.text.lineOf(position + length) - line;
        // The text changes first, and then the layout is told the line, the position, and the line
        // feeds removed and added.
        fixture.text.replace(position, length, fixture.text.store(insertion));
        fixture.layout.replaced(line, position, removedBreaks, insertion.count(u'\n'));
        // The reference string gets the same edit, so that naiveRows can give the expected rows.
        reference.replace(position, length, insertion);
        const auto expected = naiveRows(reference, width);
        const MemoRow row = fixture.layout.rowContaining(position);
        QVERIFY(std::find(expected.begin(), expected.end(), Row{row.start, row.end}) !=
                expected.end());
        // Every tenth step settles the layout and checks the row count and one random row.
        if (step % 10 == 9) {
            fixture.settle();
            QCOMPARE(fixture.layout.rowCount(), static_cast<qint64>(expected.size()));
            const auto index = random.bounded(static_cast<quint32>(expected.size()));
            const MemoRow found = fixture.layout.rowAt(index);
            QCOMPARE((Row{found.start, found.end}), expected[index]);
        }
    }
}

void MemoLayoutTest::rewrapsToANewWidth() {
    const QString text = minifiedJson(1500) + "\n" + proseBody(1500, 5);
    Fixture fixture(text, font_, 60 * columnWidth());
    fixture.settle();
    // A narrower width, then a much wider one, then a very narrow one, each starting from the rows
    // of the width before.
    for (const int columns : {25, 90, 7}) {
        const qreal width = columns * columnWidth();
        const qreal ratio = fixture.wrapper.width() / width;
        fixture.wrapper.setWidth(width);
        fixture.layout.rewrap(ratio);
        // rewrap must leave work to do: right after it the layout is not settled.
        QVERIFY(!fixture.layout.isSettled());
        const auto expected = naiveRows(text, width);
        const MemoRow row = fixture.layout.rowContaining(text.size() / 2);
        QVERIFY(std::find(expected.begin(), expected.end(), Row{row.start, row.end}) !=
                expected.end());
        fixture.settle();
        QCOMPARE(fixture.layout.rowCount(), static_cast<qint64>(expected.size()));
        const MemoRow last = fixture.layout.rowAt(fixture.layout.rowCount() - 1);
        QCOMPARE((Row{last.start, last.end}), expected.back());
    }
}

void MemoLayoutTest::editsLinesJustResized_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    const QString breaks(60, u'\n');
    QTest::newRow("breaks added before") << 0 << 0 << breaks;
    QTest::newRow("breaks removed before") << 0 << 41 * 30 << QString();
    QTest::newRow("breaks added within") << 41 * 50 + 7 << 0 << breaks;
    QTest::newRow("breaks removed within") << 41 * 50 + 7 << 41 * 20 << QStringLiteral("b c");
}

// Lines of one row that take two at the new width, edited before the layout has
// been back over them: the edit moves them, and all must still be counted anew.
void MemoLayoutTest::editsLinesJustResized() {
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    // At 45 columns each line is one row. At 31 columns each takes two rows (31 + 9), broken
    // inside the word since there are no blanks.
    QString reference = QString(QString(40, u'a') + u'\n').repeated(200);
    Fixture fixture(reference, font_, 45 * columnWidth());
    fixture.settle();
    const qreal width = 31 * columnWidth();
    // The resize is not settled, so the edit below reaches lines that have not been wrapped at the
    // new width.
    fixture.resize(width);
    const qsizetype line = fixture.text.lineOf(position);
    const qsizetype removedBreaks = fixture.text.lineOf(position + removed) - line;
    fixture.text.replace(position, removed, fixture.text.store(inserted));
    fixture.layout.replaced(line, position, removedBreaks, inserted.count(u'\n'));
    reference.replace(position, removed, inserted);
    fixture.settle();
    const auto expected = naiveRows(reference, width);
    QCOMPARE(fixture.layout.rowCount(), static_cast<qint64>(expected.size()));
    const MemoRow last = fixture.layout.rowAt(fixture.layout.rowCount() - 1);
    QCOMPARE((Row{last.start, last.end}), expected.back());
}

void MemoLayoutTest::dragsMatchAFreshLayout_data() {
    QTest::addColumn<QString>("text");
    QString longLineEveryBlock;
    // Each block is 255 empty lines followed by a prose line, seeded by the block number;
    // proseBody's own line feeds may split that line.
    for (int block = 0; block < 30; ++block)
        longLineEveryBlock += QString(255, u'\n') + proseBody(60, block) + u'\n';
    QTest::newRow("line feeds") << QString(20000, u'\n') + "end";
    QTest::newRow("lines of every length") << linesOfEveryLength(3000, 6);
    QTest::newRow("a long line in every block") << longLineEveryBlock;
    QTest::newRow("lines of hundreds of rows") << QString(700, u'\n') + minifiedJson(400) + u'\n' +
                                                      proseBody(800, 12) + QString(700, u'\n') +
                                                      minifiedJson(300);
    QTest::newRow("measured text")
        << QString(QStringLiteral("caf\u00e9 \u4e16\u754c\tx\u0301y\n\n\u00e9\u00e9 a\n"))
               .repeated(900);
}

// Drags of the width both ways, a little wrapping in between as the idle time gives
// it: rows found at once are exact, and once settled every row and the row count are
// those of a fresh layout at that width, also back at the first width.
void MemoLayoutTest::dragsMatchAFreshLayout() {
    QFETCH(QString, text);
    // Each list is one drag. {60} repeats the starting width, {120, 121} moves one column, and
    // {59, 60} ends back at the first width.
    const QList<QList<int>> drags = {{60}, {25, 30, 90}, {120, 121}, {7, 60}, {59, 60}};
    Fixture fixture(text, font_, drags.front().front() * columnWidth());
    QRandomGenerator random(3);
    for (const QList<int> &drag : drags) {
        for (const int columns : drag) {
            const qreal width = columns * columnWidth();
            fixture.resize(width);
            const auto expected = naiveRows(text, width);
            // At every step of a drag, one random position must give an exact row at once.
            const auto position = static_cast<qsizetype>(random.bounded(text.size() + 1));
            const MemoRow row = fixture.layout.rowContaining(position);
            QVERIFY(std::find(expected.begin(), expected.end(), Row{row.start, row.end}) !=
                    expected.end());
            // Only one millisecond of work between steps, so most rows are still unwrapped at the
            // next width.
            fixture.layout.work(QDeadlineTimer(1));
        }
        fixture.settle();
        const auto expected = naiveRows(text, drag.back() * columnWidth());
        // A layout built directly at the final width gives a second row count to compare with.
        Fixture fresh(text, font_, drag.back() * columnWidth());
        fresh.settle();
        QCOMPARE(fixture.layout.rowCount(), static_cast<qint64>(expected.size()));
        QCOMPARE(fresh.layout.rowCount(), fixture.layout.rowCount());
        for (int probe = 0; probe < 40; ++probe) {
            const auto index = random.bounded(static_cast<quint32>(expected.size()));
            const MemoRow found = fixture.layout.rowAt(index);
            QCOMPARE((Row{found.start, found.end}), expected[index]);
            QCOMPARE(fixture.layout.indexOf(found), static_cast<qint64>(index));
        }
        MemoRow row = fixture.layout.rowAt(0);
        for (std::size_t index = 0; index < expected.size(); ++index) {
            QCOMPARE((Row{row.start, row.end}), expected[index]);
            QCOMPARE(fixture.layout.next(row), index + 1 < expected.size());
        }
    }
}

// A body of more than one indexing step: the first rows are there before the index
// is, the scroll range grows as indexing goes on, and the end is reached on demand.
void MemoLayoutTest::findsRowsBeforeIndexingEnds() {
    const QString text = minifiedJson(40000);
    const qreal width = 100 * columnWidth();
    Fixture fixture(text, font_, width);
    const MemoRow first = fixture.layout.rowAt(0);
    // The first row is there, starting at 0, before any work has been done.
    QCOMPARE(first.start, 0);
    // Right after construction, a body of 40000 records is not yet fully indexed.
    QVERIFY(!fixture.text.isIndexed());
    const qint64 earlyRows = fixture.layout.rowCount();
    // A deadline of zero has already expired; whatever work this allows, the row count must not
    // shrink.
    fixture.layout.work(QDeadlineTimer(0));
    QVERIFY(fixture.layout.rowCount() >= earlyRows);
    // Asking for the end of the text reaches it on demand. The row found must be the naive last
    // row and be flagged last.
    const MemoRow last = fixture.layout.rowContaining(text.size());
    const auto expected = naiveRows(text, width);
    QCOMPARE((Row{last.start, last.end}), expected.back());
    QVERIFY(last.last);
    fixture.settle();
    QCOMPARE(fixture.layout.rowCount(), static_cast<qint64>(expected.size()));
}

// Far into a long line that is not wrapped yet, rows asked for by number or near a
// position are provisional (found without wrapping up to them); exact ones take
// their place once wrapping has got there.
void MemoLayoutTest::standsInForFarRowsUntilWrapped() {
    const QString text = minifiedJson(20000);
    const qreal width = 70 * columnWidth();
    Fixture fixture(text, font_, width);
    // A position 1000 characters before the end, deep inside the single long line.
    const qsizetype far = text.size() - 1000;
    const MemoRow near = fixture.layout.rowNear(far);
    // A provisional row starts exactly at the position asked for, since the layout has not wrapped
    // up to it.
    QVERIFY(near.provisional);
    QCOMPARE(near.start, far);
    QVERIFY(near.end > far);
    // Row numbers near the end rest on the current count. The row found must be provisional and
    // lie in the second half of the text.
    MemoRow byNumber = fixture.layout.rowAt(fixture.layout.rowCount() - 5);
    QVERIFY(byNumber.provisional);
    QVERIFY(byNumber.start > text.size() / 2);
    // Stepping on from a provisional row gives another provisional row.
    QVERIFY(fixture.layout.next(byNumber));
    QVERIFY(byNumber.provisional);
    fixture.settle();
    const auto expected = naiveRows(text, width);
    // Once everything is wrapped, the same question gets an exact row that the naive wrapper also
    // produces.
    const MemoRow exact = fixture.layout.rowNear(far);
    QVERIFY(!exact.provisional);
    QVERIFY(std::find(expected.begin(), expected.end(), Row{exact.start, exact.end}) !=
            expected.end());
    const MemoRow last = fixture.layout.rowAt(fixture.layout.rowCount() - 1);
    QVERIFY(!last.provisional);
    QCOMPARE((Row{last.start, last.end}), expected.back());
}

QUORIN_TEST_MAIN(MemoLayoutTest)
#include "MemoLayoutTest.moc"
