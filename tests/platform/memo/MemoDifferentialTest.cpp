#include "platform/memo/Memo.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>

#include <ranges>

// Drives a memo and a QPlainTextEdit through the same keys on the same texts and
// compares text, caret, anchor and selection after every step.
//
// Our memo keeps a CR LF as it stands where QPlainTextEdit turns it into LF, so the
// memo's side is compared with its CR LFs taken as one character.
class MemoDifferentialTest : public QuorinTest {
    Q_OBJECT
private slots:
    void editsLikeAPlainTextEdit_data();
    void editsLikeAPlainTextEdit();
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

} // namespace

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
    Memo memo;
    QPlainTextEdit reference;
    reference.setFont(memo.font());
    reference.setTabStopDistance(memo.tabStopDistance());
    for (QWidget *widget : {static_cast<QWidget *>(&memo), static_cast<QWidget *>(&reference)}) {
        widget->resize(900, 400);
        widget->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    const QStringList ours = run(memo, text, script);
    const QStringList theirs = run(reference, text, script);
    for (qsizetype step = 0; step < script.size(); ++step)
        QCOMPARE(ours[step], theirs[step]);
}

QUORIN_TEST_MAIN(MemoDifferentialTest)
#include "MemoDifferentialTest.moc"
