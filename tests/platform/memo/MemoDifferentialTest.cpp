#include "platform/memo/Memo.h"
#include "tests/support/TallFontUnit.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>

#include <ranges>

// Drives a memo and a QPlainTextEdit through the same keys on the same texts and
// compares text, caret, anchor and selection after every step; and draws the same
// rows in both, comparing what is drawn of each row.
//
// Our memo keeps a CR LF as it stands where QPlainTextEdit turns it into LF, so the
// memo's side is compared with its CR LFs taken as one character.
class MemoDifferentialTest : public QuorinTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void editsLikeAPlainTextEdit_data();
    void editsLikeAPlainTextEdit();
    void drawsRowsLikeAPlainTextEdit_data();
    void drawsRowsLikeAPlainTextEdit();
};

namespace {

const QStringList scripts[] = {
    // character moves and selections that collapse
    {"Right",      "Right",       "Right",       "Right",       "Right",      "Left",
     "Left",       "Shift+Right", "Shift+Right", "Shift+Right", "Shift+Left", "Right",
     "Shift+Left", "Shift+Left",  "Left",        "Ctrl+End",    "Left",       "Left",
     "Shift+Left", "Ctrl+Home",   "Shift+Right", "Shift+Right", "Right"},
    // word moves
    {"Ctrl+Right", "Ctrl+Right", "Ctrl+Right", "Ctrl+Right", "Ctrl+Right", "Ctrl+Right",
     "Ctrl+Right", "Ctrl+Left", "Ctrl+Left", "Ctrl+Left", "Ctrl+Shift+Right", "Ctrl+Shift+Right",
     "Ctrl+Shift+Left", "Ctrl+End", "Ctrl+Left", "Ctrl+Shift+Left"},
    // row moves
    {"Down",  "Down", "End",  "Up",   "Home", "Shift+Down",     "Shift+End", "Up",        "Right",
     "Right", "Down", "Down", "Down", "Down", "Down",           "Down",      "Up",        "Up",
     "Up",    "Up",   "Up",   "Up",   "Up",   "Shift+Ctrl+End", "Shift+Up",  "Shift+Home"},
    // typing
    {"Ctrl+End", "type:hello", "Left", "Left", "type:\u00fc\u4e16", "Return", "type:x", "Tab",
     "Ctrl+Home", "type:start ", "Down", "type:#"},
    // deleting
    {"Right",    "Right",     "Backspace", "Delete",    "Ctrl+Right", "Backspace", "Backspace",
     "Ctrl+End", "Backspace", "Backspace", "Backspace", "Ctrl+Home",  "Delete",    "Delete",
     "Delete",   "Down",      "Home",      "Backspace", "End",        "Delete"},
    // typing over a selection
    {"Shift+Down", "type:R", "Shift+Ctrl+End", "Delete", "type:tail"},
    // clipboard
    {"Shift+Down", "Ctrl+C", "Ctrl+End", "Ctrl+V", "Ctrl+Home", "Shift+Right", "Shift+Right",
     "Shift+Right", "Ctrl+X", "Right", "Ctrl+V", "Ctrl+V", "Shift+Ctrl+Left", "Ctrl+X", "Ctrl+V"},
    // undo and redo (leaving a character in the empty text: QPlainTextEdit adds an undo
    // step that changes nothing when Return is pressed in a text emptied by the user)
    {"type:abc",     "Right",  "Backspace", "Backspace",    "Return",       "type:cd",
     "Ctrl+Z",       "Ctrl+Z", "Ctrl+Z",    "Ctrl+Shift+Z", "Ctrl+Shift+Z", "type:e",
     "Ctrl+Shift+Z", "Ctrl+Z", "Ctrl+Z",    "Ctrl+Z",       "Ctrl+Z",       "Ctrl+Z",
     "Shift+End",    "Delete", "Delete",    "Ctrl+Z",       "Ctrl+Shift+Z"},
    // select all, cut and paste
    {"Ctrl+A", "Ctrl+C", "Delete", "Ctrl+V", "Ctrl+Z", "Ctrl+Z", "Ctrl+A", "Ctrl+X", "Ctrl+V",
     "Ctrl+V", "Ctrl+Z"},
    // deleting words
    {"Ctrl+Delete", "Ctrl+Delete", "Ctrl+Delete", "Ctrl+End", "Ctrl+Backspace", "Ctrl+Backspace",
     "Ctrl+Backspace", "Ctrl+Z", "Ctrl+Z"},
};
const char *scriptNames[] = {"characters", "words",        "rows",      "typing",
                             "deleting",   "overtyping",   "clipboard", "undo, redo",
                             "select all", "word deletion"};

// Moves that depend on where rows break are left out for the body on one line,
// whose rows the two widgets break by different rules (QPlainTextEdit also breaks
// after some punctuation; we break at blanks only).
QStringList withoutRowMoves(const QStringList &script) {
    static const QRegularExpression rowMove(QStringLiteral("(^|\\+)(Up|Down|Home|End)$"));
    QStringList kept;
    for (const QString &step : script) {
        if (!rowMove.match(step).hasMatch())
            kept << step;
    }
    return kept;
}

QString minifiedJson(qsizetype size) {
    QString text = QStringLiteral("[");
    for (int record = 0; text.size() < size; ++record)
        text += QStringLiteral("{\"id\":%1,\"name\":\"caf\u00e9 %1\",\"tags\":[\"a\",\"b\"]},")
                    .arg(record);
    text += QStringLiteral("{}]");
    return text;
}

struct State {
    QString text;
    qsizetype position;
    qsizetype anchor;
    QString selected;

    QString describe() const {
        const QString shown =
            text.size() > 2000 ? QStringLiteral("#%1 (%2 chars)").arg(qHash(text)).arg(text.size())
                               : text;
        return QStringLiteral("[%1] @%2 ^%3 sel[%4]")
            .arg(shown)
            .arg(position)
            .arg(anchor)
            .arg(selected.size() > 2000 ? QString::number(qHash(selected)) : selected);
    }
};

QString withoutCrLf(const QString &text) {
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

qsizetype withoutCrLf(const QString &text, qsizetype position) {
    return position - QStringView(text).left(position).count(u"\r\n");
}

State stateOf(const Memo &memo) {
    const QString text = memo.toPlainText();
    return {withoutCrLf(text), withoutCrLf(text, memo.cursorPosition()),
            withoutCrLf(text, memo.anchorPosition()), withoutCrLf(memo.selectedText())};
}

State stateOf(const QPlainTextEdit &edit) {
    const QTextCursor cursor = edit.textCursor();
    return {edit.toPlainText(), cursor.position(), cursor.anchor(),
            cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n')};
}

void press(QWidget *widget, const QString &step) {
    if (step.startsWith(QStringLiteral("type:"))) {
        for (const QString &character :
             step.mid(5).toUcs4() |
                 std::views::transform([](char32_t c) { return QString::fromUcs4(&c, 1); }))
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, character, Qt::NoModifier);
        return;
    }
    const QKeyCombination key = QKeySequence::fromString(step)[0];
    QTest::keyClick(widget, key.key(), key.keyboardModifiers());
}

template <typename Widget>
QStringList run(Widget &widget, const QString &text, const QStringList &script) {
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    widget.setPlainText(text);
    QStringList states;
    for (const QString &step : script) {
        press(&widget, step);
        states << step + QStringLiteral(" -> ") + stateOf(widget).describe();
    }
    return states;
}

// The two widgets side by side, alike in font, tab stops and size.
struct Pair {
    Pair() {
        reference.setFont(memo.font());
        reference.setTabStopDistance(memo.tabStopDistance());
        for (QWidget *widget :
             {static_cast<QWidget *>(&memo), static_cast<QWidget *>(&reference)}) {
            widget->resize(900, 400);
            widget->show();
        }
    }

    Memo memo;
    QPlainTextEdit reference;
};

// What is drawn in a row: the part of its band that is not background, cut to its
// edges, so that rows drawn a pixel higher or further right still compare equal. The
// band reaches a little past the caret's height, for letters of fonts taller than
// the memo's own (the row above holds no letters that reach down).
QImage inkOf(QWidget *viewport, const QRect &caret) {
    const QImage image = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = viewport->palette().color(QPalette::Base).rgb();
    const QRect band(0, caret.top() - 3, image.width(), caret.height() + 8);
    QRect ink;
    for (int y = band.top(); y <= band.bottom() && y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return image.copy(ink);
}

} // namespace

void MemoDifferentialTest::initTestCase() {
    QVERIFY(!tallFont::install().isEmpty());
}

void MemoDifferentialTest::editsLikeAPlainTextEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("script");
    const QList<QPair<const char *, QString>> texts = {
        {"ascii", "The quick brown fox\njumps over\n\nthe lazy dog.\nfoo.bar(baz)  qux\tend"},
        {"multi-byte", "na\u00efve caf\u00e9\n\u4e16\u754c \u4f60\u597d\nemoji \U0001F600 end\n"
                       "combining e\u0301 and a\u0308\n\U0001F600\U0001F600"},
        {"tabs", "a\tb\tc\n\tindented\n\t\tdouble\tx\n"},
        {"crlf", "first line\r\nsecond\r\n\r\nfourth\r\n"},
        {"empty lines", "\n\n\nx\n\n"},
        {"empty", ""},
        {"many lines", QString(QStringLiteral("a line of text\n")).repeated(60)},
        {"right to left", "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644"
                          "\u0645\n\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd\n\n"
                          "\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645"},
        {"mixed directions", "abc \u0645\u0631\u062d\u0628\u0627 123 def\n\u0645\u0631\u062d"
                             "\u0628\u0627 abc \u0639\u0627\u0644\u0645 (x)\nplain line\n"
                             "\u05e9\u05dc\u05d5\u05dd 42 \u05e2\u05d5\u05dc\u05dd"},
        {"joining scripts", "\u0643\u062a\u0627\u0628 \u0627\u0644\u0645\u0643\u062a\u0628"
                            "\u0629\n\u0928\u092e\u0938\u094d\u0924\u0947 \u0926\u0941"
                            "\u0928\u093f\u092f\u093e\nx"},
        {"emoji sequences", "a \U0001F44D\U0001F3FD b \U0001F468\u200D\U0001F469\u200D"
                            "\U0001F467 c \u2764\uFE0F d\n\U0001F600 end"},
    };
    for (const auto &[textName, text] : texts) {
        for (std::size_t script = 0; script < std::size(scripts); ++script)
            QTest::addRow("%s, %s", textName, scriptNames[script]) << text << scripts[script];
    }
    const QString body = minifiedJson(1 << 20);
    for (std::size_t script = 0; script < std::size(scripts); ++script)
        QTest::addRow("1 MB on one line, %s", scriptNames[script])
            << body << withoutRowMoves(scripts[script]);
}

void MemoDifferentialTest::editsLikeAPlainTextEdit() {
    QFETCH(QString, text);
    QFETCH(QStringList, script);
    Pair pair;
    QVERIFY(QTest::qWaitForWindowExposed(&pair.memo));
    const QStringList ours = run(pair.memo, text, script);
    const QStringList theirs = run(pair.reference, text, script);
    for (qsizetype step = 0; step < script.size(); ++step)
        QCOMPARE(ours[step], theirs[step]);
}

void MemoDifferentialTest::drawsRowsLikeAPlainTextEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");
    const QList<QPair<const char *, QString>> texts = {
        {"left to right", "The quick brown fox"},
        {"arabic", "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
        {"hebrew", "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"},
        {"mixed, left to right first",
         "abc \u0645\u0631\u062d\u0628\u0627 123 \u0639\u0627\u0644\u0645 def"},
        {"mixed, right to left first",
         "\u0645\u0631\u062d\u0628\u0627 abc 42 \u0639\u0627\u0644\u0645 (x)"},
        {"joining", "\u0643\u062a\u0627\u0628 \u0627\u0644\u0645\u0643\u062a\u0628\u0629"},
        {"emoji sequences", "a \U0001F44D\U0001F3FD b \U0001F468\u200D\U0001F469\u200D"
                            "\U0001F467 c \u2764\uFE0F d"},
        {"a letter of a taller font", "abc " + QString(QChar(tallFont::letter)) + " def"},
        {"emoji and a letter of a taller font",
         "a \U0001F44D\U0001F3FD " + QString(QChar(tallFont::letter)) + " d"},
    };
    for (const auto &[name, text] : texts) {
        QTest::addRow("%s", name) << text << 0 << 0;
        QTest::addRow("%s, part selected", name) << text << 2 << 9;
        QTest::addRow("%s, second of two lines", name)
            << QStringLiteral("first line\n") + text << 0 << 0;
    }
}

// Each row of the memo shows what QPlainTextEdit shows for it: letters in
// right-to-left and mixed order, joined and shaped, emoji sequences as one picture,
// and the selection over the same letters. (The scripts of India are left to the
// key test: no font here draws them, and boxes in place of letters say nothing.)
void MemoDifferentialTest::drawsRowsLikeAPlainTextEdit() {
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);
    Pair pair;
    QVERIFY(QTest::qWaitForWindowExposed(&pair.memo));
    pair.memo.setPlainText(text);
    pair.reference.setPlainText(text);
    const qsizetype lastLine = text.lastIndexOf(u'\n') + 1;
    pair.memo.setSelection(lastLine, lastLine);
    // Rows are measured as they are first drawn.
    pair.memo.viewport()->grab();
    QTextCursor cursor(pair.reference.document());
    cursor.setPosition(static_cast<int>(lastLine));
    const QRect memoRow = pair.memo.cursorRect();
    const QRect referenceRow = pair.reference.cursorRect(cursor);
    pair.memo.setSelection(lastLine + selectionStart, lastLine + selectionEnd);
    cursor.setPosition(static_cast<int>(lastLine + selectionStart));
    cursor.setPosition(static_cast<int>(lastLine + selectionEnd), QTextCursor::KeepAnchor);
    pair.reference.setTextCursor(cursor);
    pair.memo.clearFocus();
    pair.reference.clearFocus();
    const QImage ours = inkOf(pair.memo.viewport(), memoRow);
    const QImage theirs = inkOf(pair.reference.viewport(), referenceRow);
    QVERIFY(!theirs.isNull());
    QCOMPARE(ours, theirs);
}

QUORIN_TEST_MAIN(MemoDifferentialTest)
#include "MemoDifferentialTest.moc"
