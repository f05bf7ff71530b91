/*
 * Drives a real Memo widget through its public API, key clicks, mouse events, menus and
 * input-method events, and checks the text, caret, selection, scroll bar and painted pixels after
 * each step. Most cases build a shown, focused memo through shownMemo, because scrolling, wrapping
 * and painting only come into play once the widget is exposed. Layout runs in the background, so
 * cases that need exact row counts wait on isLayoutSettled before they measure. init clears the
 * clipboard before every case so that copy checks only see text the case itself put there. The
 * data functions feed large or awkward texts into the same checks.
 */
#include "platform/memo/Memo.h"
#include "tests/support/TallFontUnit.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMetaProperty>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>

// The memo as a user and the code around it meet it: its text property and
// signals, the shared body, scrolling, resizing, mouse, menu and input methods.
class MemoTest : public QuorinTest {
    Q_OBJECT
private slots:
    void init();
    void offersItsTextAsTheUserProperty();
    void sharesTheDeliveredBodyUntilEdited();
    void signalsItsChanges();
    void keepsLineBreaksAsTheyCame();
    void scrollsExactlyToTheEnd_data();
    void scrollsExactlyToTheEnd();
    void keepsItsPlaceWhenResized();
    void showsTheCaretFarIntoALineNotWrappedYet();
    void pagesThroughTheText();
    void keepsItsColumnThroughWrappedRows();
    void selectsWithTheMouse();
    void scrollsWhileDraggingPastTheView();
    void waitsWithItsLayoutUntilShown();
    void offersTheEditMenu();
    void opensTheEditMenuByKey();
    void takesInputMethodText();
    void insertsTabsAndKeepsItsShortcuts();
    void paintsTextAndSelection();
    void crossesHostileTextInBoundedSteps_data();
    void crossesHostileTextInBoundedSteps();
    void drawsAFewMarksOfALongStack_data();
    void drawsAFewMarksOfALongStack();
    void growsEveryRowForALetterOfATallerFont();

private:
    // Returns null when the window is never exposed, so every caller must QVERIFY the result
    // before using it.
    std::unique_ptr<Memo> shownMemo(const QString &text, QSize size = {400, 300});
};

namespace {

// Each line is "line N with a few words in it" plus LF, 30 characters for N below 10, so the text
// always ends in a line break and has an empty last line.
QString numberedLines(int lines) {
    QString text;
    for (int line = 0; line < lines; ++line)
        text += QStringLiteral("line %1 with a few words in it\n").arg(line);
    return text;
}

// Stops once the size is reached or passed, so the result is a little longer than asked; it has no
// line break, which makes it one very long line to wrap.
QString minifiedJson(qsizetype size) {
    QString text = QStringLiteral("[");
    for (int record = 0; text.size() < size; ++record)
        text += QStringLiteral("{\"id\":%1,\"name\":\"item %1\"},").arg(record);
    return text + QStringLiteral("{}]");
}

// Collapses the selection to the position to read the caret's centre in viewport coordinates, then
// restores the anchor and cursor so that the caller's selection is unchanged.
QPoint pointOf(Memo &memo, qsizetype position) {
    const qsizetype anchor = memo.anchorPosition();
    const qsizetype cursor = memo.cursorPosition();
    memo.setSelection(position, position);
    const QPoint point = memo.cursorRect().center();
    memo.setSelection(anchor, cursor);
    return point;
}

} // namespace

void MemoTest::init() {
    QuorinTest::init();
    // Without this, a clipboard comparison could pass on text left by an earlier case.
    QGuiApplication::clipboard()->clear();
}

std::unique_ptr<Memo> MemoTest::shownMemo(const QString &text, QSize size) {
    auto memo = std::make_unique<Memo>();
    memo->resize(size);
    memo->setPlainText(text);
    memo->show();
    memo->activateWindow();
    memo->setFocus();
    if (!QTest::qWaitForWindowExposed(memo.get()))
        return nullptr;
    return memo;
}

void MemoTest::offersItsTextAsTheUserProperty() {
    Memo memo;
    QVERIFY(memo.toPlainText().isEmpty());
    // The user property is what item views and data mappers read and write, so it must be the
    // plain text.
    QCOMPARE(memo.metaObject()->userProperty().name(), "plainText");
    QSignalSpy changed(&memo, &Memo::textChanged);
    // Setting the text through the property system emits textChanged exactly once and leaves the
    // caret at 0, which is why the typed x lands at the front.
    QVERIFY(memo.setProperty("plainText", QStringLiteral("one\ntwo")));
    QCOMPARE(memo.property("plainText").toString(), QStringLiteral("one\ntwo"));
    QCOMPARE(changed.count(), 1);
    QTest::keyClick(&memo, Qt::Key_X);
    QCOMPARE(memo.toPlainText(), QStringLiteral("xone\ntwo"));
    QCOMPARE(changed.count(), 2);
    QVERIFY(memo.isUndoAvailable());
    // clear both empties the text and drops the undo history, and counts as a single change.
    memo.clear();
    QVERIFY(memo.toPlainText().isEmpty());
    QVERIFY(!memo.isUndoAvailable());
    QCOMPARE(changed.count(), 3);
}

// The delivery writes one body into both views: neither copies it, and an edit in
// one leaves the other as it was.
void MemoTest::sharesTheDeliveredBodyUntilEdited() {
    const QString body = minifiedJson(100000);
    Memo json;
    Memo raw;
    json.setPlainText(body);
    raw.setPlainText(body);
    // Equal data pointers prove that no copy was made; equal contents alone would not.
    QCOMPARE(json.toPlainText().constData(), body.constData());
    QCOMPARE(raw.toPlainText().constData(), body.constData());
    raw.setSelection(1, 1);
    // Typing at position 1 must leave the other view's buffer, and the caller's string, untouched.
    QTest::keyClicks(&raw, "ab");
    QCOMPARE(json.toPlainText().constData(), body.constData());
    QCOMPARE(raw.toPlainText(), body.left(1) + "ab" + body.mid(1));
    // The two typed letters form one undo step: a single Ctrl+Z brings back the whole body.
    QTest::keyClick(&raw, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(raw.toPlainText(), body);
}

void MemoTest::signalsItsChanges() {
    Memo memo;
    memo.setPlainText(QStringLiteral("abc"));
    QSignalSpy moved(&memo, &Memo::cursorPositionChanged);
    QSignalSpy selected(&memo, &Memo::selectionChanged);
    QSignalSpy copyable(&memo, &Memo::copyAvailable);
    QSignalSpy undoable(&memo, &Memo::undoAvailable);
    QSignalSpy redoable(&memo, &Memo::redoAvailable);
    // A plain move changes the caret but not the selection, so only cursorPositionChanged fires.
    QTest::keyClick(&memo, Qt::Key_Right);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(selected.count(), 0);
    QTest::keyClick(&memo, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(moved.count(), 2);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(copyable.count(), 1);
    QCOMPARE(copyable.last().first().toBool(), true);
    // Typing over the selection removes it (copy no longer available) and makes the first undo
    // step available.
    QTest::keyClick(&memo, Qt::Key_X);
    QCOMPARE(copyable.count(), 2);
    QCOMPARE(copyable.last().first().toBool(), false);
    QCOMPARE(undoable.count(), 1);
    QCOMPARE(undoable.last().first().toBool(), true);
    QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(undoable.last().first().toBool(), false);
    QCOMPARE(redoable.count(), 1);
    QCOMPARE(redoable.last().first().toBool(), true);
    // Setting new text drops the redo step as well.
    memo.setPlainText(QString());
    QCOMPARE(redoable.last().first().toBool(), false);
}

void MemoTest::keepsLineBreaksAsTheyCame() {
    const QString body = QStringLiteral("first\r\nsecond\nthird\r\n");
    Memo memo;
    memo.setPlainText(body);
    QCOMPARE(memo.toPlainText(), body);
    // Shift+Down from 0 ends at 7, just after "first\r\n", so the CRLF pair is selected and copied
    // as it came, not turned into a bare LF.
    QTest::keyClick(&memo, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(memo.cursorPosition(), 7);
    QCOMPARE(memo.selectedText(), QStringLiteral("first\r\n"));
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first\r\n"));
    // End on the second line stops at 13, on the LF after "second" (7 + 6); Delete then joins
    // "second" and "third".
    QTest::keyClick(&memo, Qt::Key_End);
    QCOMPARE(memo.cursorPosition(), 13);
    QTest::keyClick(&memo, Qt::Key_Delete);
    QCOMPARE(memo.toPlainText(), QStringLiteral("first\r\nsecondthird\r\n"));
    QTest::keyClick(&memo, Qt::Key_End);
    // After End the caret sits at 18, before the final CRLF; one Right reaches 20, the text's
    // size, so the pair is crossed in one step and Backspace removes both characters.
    QTest::keyClick(&memo, Qt::Key_Right);
    QCOMPARE(memo.cursorPosition(), memo.toPlainText().size());
    QTest::keyClick(&memo, Qt::Key_Backspace);
    QCOMPARE(memo.toPlainText(), QStringLiteral("first\r\nsecondthird"));
}

void MemoTest::scrollsExactlyToTheEnd_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("many lines") << numberedLines(20000);
    QTest::newRow("one long line") << minifiedJson(1 << 20);
    // Mixes wide characters, accented letters, a space and a tab, 20000 times over, so row widths
    // are not a simple multiple of a character count.
    QTest::newRow("wide characters")
        << QString(QStringLiteral("\u4e16\u754c\u4f60\u597d \u00e9t\u00e9\t")).repeated(20000);
    // The last line has no break, so the end of the text is a non-empty last row.
    QTest::newRow("no final line break") << numberedLines(300) + QStringLiteral("last");
}

// Once the index has settled, the scroll bar's end shows the last row at the
// bottom, and Ctrl+End gets there too.
void MemoTest::scrollsExactlyToTheEnd() {
    QFETCH(QString, text);
    const auto memo = shownMemo(text);
    QVERIFY(memo);
    // Right after showing, before any layout has settled, the view already starts at the top.
    QCOMPARE(memo->firstVisiblePosition(), 0);
    QTRY_VERIFY(memo->isLayoutSettled());
    QScrollBar *bar = memo->verticalScrollBar();
    // The scroll bar counts rows: its maximum plus one page is exactly the row count, so the last
    // page ends on the last row.
    QCOMPARE(bar->maximum() + bar->pageStep(), memo->rowCount());
    bar->setValue(bar->maximum());
    QCOMPARE(memo->lastVisiblePosition(), text.size());
    // One row short of the maximum must leave the end out of sight; this proves the range has no
    // extra rows.
    bar->setValue(bar->maximum() - 1);
    QVERIFY(memo->lastVisiblePosition() < text.size());
    bar->setValue(0);
    QTest::keyClick(memo.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(memo->cursorPosition(), text.size());
    QCOMPARE(memo->lastVisiblePosition(), text.size());
    QCOMPARE(bar->value(), bar->maximum());
    // Checks that the caret is fully drawn in the viewport, not just that the scroll value is
    // right.
    QVERIFY(memo->viewport()->rect().contains(memo->cursorRect()));
}

// A new width re-wraps without losing the text in sight, and the scroll range is
// exact again once it has settled.
void MemoTest::keepsItsPlaceWhenResized() {
    const QString text = minifiedJson(1 << 19) + "\n" + numberedLines(2000);
    const auto memo = shownMemo(text, {600, 300});
    QVERIFY(memo);
    // Puts the caret a third of the way in, inside the long JSON line, so that the width change
    // re-wraps the rows in sight.
    memo->setSelection(text.size() / 3, text.size() / 3);
    QVERIFY(memo->viewport()->rect().contains(memo->cursorRect()));
    const qsizetype shown = memo->firstVisiblePosition();
    memo->resize(350, 300);
    // The view may step back to the start of a re-wrapped row, but by less than 100 characters,
    // and never forward past what was shown.
    QVERIFY(memo->firstVisiblePosition() <= shown);
    QVERIFY(shown - memo->firstVisiblePosition() < 100);
    // The resize makes the layout unsettled at once; the exact-range check below waits for it to
    // settle again.
    QVERIFY(!memo->isLayoutSettled());
    QTRY_VERIFY(memo->isLayoutSettled());
    QScrollBar *bar = memo->verticalScrollBar();
    QCOMPARE(bar->maximum() + bar->pageStep(), memo->rowCount());
    bar->setValue(bar->maximum());
    QCOMPARE(memo->lastVisiblePosition(), text.size());
}

// Page keys move the view by a page and keep the caret in its place on the screen,
// and its column; with the end of the text in sight the caret goes to the last row.
// Before the idle wrapping has got far into a long line, the rows there are
// stand-ins; the caret is in sight at once and stays in sight when the true rows
// replace them.
void MemoTest::showsTheCaretFarIntoALineNotWrappedYet() {
    const QString text = minifiedJson(1 << 20);
    // Shown with no text first, so that the megabyte line arrives into a visible memo whose
    // wrapping has not started yet.
    const auto memo = shownMemo(QString());
    QVERIFY(memo);
    memo->setPlainText(text);
    QTest::keyClick(memo.get(), Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End has to work before the layout settles: the caret goes to the end and is in sight at
    // once.
    QVERIFY(!memo->isLayoutSettled());
    QCOMPARE(memo->cursorPosition(), text.size());
    QVERIFY(memo->viewport()->rect().contains(memo->cursorRect()));
    QTRY_VERIFY(memo->isLayoutSettled());
    QVERIFY(memo->viewport()->rect().contains(memo->cursorRect()));
    QCOMPARE(memo->lastVisiblePosition(), text.size());
    // Setting the same text again starts the layout over, so the Up and typing below also happen
    // on rows not yet wrapped.
    memo->setPlainText(text);
    QTest::keyClick(memo.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo.get(), Qt::Key_Up);
    QTest::keyClicks(memo.get(), "xyz");
    const qsizetype typed = memo->cursorPosition();
    // Up from the end moves the caret back a row, so the typed letters land before the end and
    // stay visible.
    QVERIFY(typed < text.size());
    QCOMPARE(memo->toPlainText().mid(typed - 3, 3), QStringLiteral("xyz"));
    QVERIFY(memo->viewport()->rect().contains(memo->cursorRect()));
}

void MemoTest::pagesThroughTheText() {
    const QString text = numberedLines(500);
    const auto memo = shownMemo(text);
    QVERIFY(memo);
    const int page = memo->verticalScrollBar()->pageStep();
    // The page step must span more than a few rows for the line arithmetic below to mean anything.
    QVERIFY(page > 5);
    const auto lineStart = [&](int line) {
        return text.indexOf(QStringLiteral("line %1 ").arg(line));
    };
    QTest::keyClick(memo.get(), Qt::Key_Down);
    QTest::keyClick(memo.get(), Qt::Key_Down);
    QTest::keyClick(memo.get(), Qt::Key_Right);
    QTest::keyClick(memo.get(), Qt::Key_PageDown);
    // PageDown scrolls by exactly one page and keeps the caret on the same screen row: line page +
    // 2, column 1.
    QCOMPARE(memo->verticalScrollBar()->value(), page);
    QCOMPARE(memo->cursorPosition(), lineStart(page + 2) + 1);
    // Shift+PageDown extends the selection from where the caret was to one more page down.
    QTest::keyClick(memo.get(), Qt::Key_PageDown, Qt::ShiftModifier);
    QCOMPARE(memo->anchorPosition(), lineStart(page + 2) + 1);
    QCOMPARE(memo->cursorPosition(), lineStart(2 * page + 2) + 1);
    QTest::keyClick(memo.get(), Qt::Key_PageUp);
    QTest::keyClick(memo.get(), Qt::Key_PageUp);
    QCOMPARE(memo->verticalScrollBar()->value(), 0);
    QCOMPARE(memo->cursorPosition(), lineStart(2) + 1);
    // At the top a further PageUp cannot scroll, so the caret goes to the first row, keeping
    // column 1: position 1.
    QTest::keyClick(memo.get(), Qt::Key_PageUp);
    QCOMPARE(memo->cursorPosition(), 1);
    QTest::keyClick(memo.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo.get(), Qt::Key_Up);
    QTest::keyClick(memo.get(), Qt::Key_PageUp);
    // From the last page, PageUp scrolls back one page and moves the caret up page lines from 499.
    QCOMPARE(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum() - page);
    QCOMPARE(memo->cursorPosition(), lineStart(499 - page));
    QTest::keyClick(memo.get(), Qt::Key_PageDown);
    QCOMPARE(memo->cursorPosition(), lineStart(499));
    QTest::keyClick(memo.get(), Qt::Key_PageDown);
    // The second PageDown cannot scroll further, so the caret goes to the last row, which is the
    // end of the text.
    QCOMPARE(memo->cursorPosition(), text.size());
    QVERIFY(memo->viewport()->rect().contains(memo->cursorRect()));
}

// Up and Down keep the caret's column across the rows of a wrapped line and the
// lines after it, even where a line is too short for that column.
void MemoTest::keepsItsColumnThroughWrappedRows() {
    // A single 1000-letter line wraps into equal rows; Down from 0 lands at the start of the
    // second row, so the position gives the row length.
    const auto memo = shownMemo(QString(1000, u'a'));
    QVERIFY(memo);
    QTest::keyClick(memo.get(), Qt::Key_Down);
    const qsizetype row = memo->cursorPosition();
    QVERIFY(row > 10 && row < 1000);
    // With lastRow + 3 letters, the line ends in a row holding just three letters, followed by the
    // line "ab" and a line of 300 b.
    const qsizetype lastRow = 10 * row;
    memo->setPlainText(QString(lastRow + 3, u'a') + QStringLiteral("\nab\n") + QString(300, u'b'));
    for (int step = 0; step < 5; ++step)
        QTest::keyClick(memo.get(), Qt::Key_Right);
    // From column 5, Down keeps column 5 in each wrapped row: row + 5, then 2 * row + 5 with the
    // anchor left at row + 5.
    QTest::keyClick(memo.get(), Qt::Key_Down);
    QCOMPARE(memo->cursorPosition(), row + 5);
    QTest::keyClick(memo.get(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(memo->cursorPosition(), 2 * row + 5);
    QCOMPARE(memo->anchorPosition(), row + 5);
    // Column 2 of the short last row; the line "ab" starts at lastRow + 4, one past its LF.
    memo->setSelection(lastRow + 2, lastRow + 2);
    const qsizetype abLine = lastRow + 4;
    QTest::keyClick(memo.get(), Qt::Key_Down);
    // Column 2 is the end of "ab", and the next Down reaches column 2 of the b line, which starts
    // three characters later.
    QCOMPARE(memo->cursorPosition(), abLine + 2);
    QTest::keyClick(memo.get(), Qt::Key_Down);
    QCOMPARE(memo->cursorPosition(), abLine + 5);
    // Going back up through the same lines returns to column 2 of the wrapped line's last row.
    QTest::keyClick(memo.get(), Qt::Key_Up);
    QTest::keyClick(memo.get(), Qt::Key_Up);
    QCOMPARE(memo->cursorPosition(), lastRow + 2);
}

void MemoTest::selectsWithTheMouse() {
    const QString text = QStringLiteral("hello world, again\nsecond line here\nthird");
    const auto memo = shownMemo(text);
    QVERIFY(memo);
    QWidget *viewport = memo->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointOf(*memo, 8));
    QCOMPARE(memo->cursorPosition(), 8);
    QVERIFY(!memo->hasSelection());
    // A shift click extends from the existing caret, so the anchor stays at 8.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, pointOf(*memo, 23));
    QCOMPARE(memo->anchorPosition(), 8);
    QCOMPARE(memo->cursorPosition(), 23);
    QTest::mousePress(viewport, Qt::LeftButton, {}, pointOf(*memo, 2));
    // The press sets the anchor and the drag moves only the cursor end, so a press-drag-release
    // selects 2 to 30.
    QTest::mouseMove(viewport, pointOf(*memo, 30));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointOf(*memo, 30));
    QCOMPARE(memo->anchorPosition(), 2);
    QCOMPARE(memo->cursorPosition(), 30);
    // Position 22 falls inside "second" (19 to 24), so a double click selects that whole word.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, pointOf(*memo, 22));
    QCOMPARE(memo->selectedText(), QStringLiteral("second"));
    // A click past the end of the first row puts the caret at the end of that line, on its LF at
    // 18, not on the next line.
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      QPoint(viewport->width() - 2, pointOf(*memo, 0).y()));
    QCOMPARE(memo->cursorPosition(), text.indexOf(u'\n'));
}

void MemoTest::scrollsWhileDraggingPastTheView() {
    const QString text = numberedLines(300);
    const auto memo = shownMemo(text);
    QVERIFY(memo);
    QWidget *viewport = memo->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, pointOf(*memo, 3));
    // Holds the button 30 pixels below the viewport; the view must keep scrolling by itself while
    // the pointer stays there.
    QTest::mouseMove(viewport, QPoint(20, viewport->height() + 30));
    QTRY_VERIFY(memo->firstVisiblePosition() > text.indexOf(QStringLiteral("line 3 ")));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() + 30));
    QCOMPARE(memo->anchorPosition(), 3);
    // The selection's moving end follows the scrolling, to within about one line of the last
    // visible position.
    QVERIFY(memo->cursorPosition() >= memo->lastVisiblePosition() - 40);
    const qsizetype shown = memo->firstVisiblePosition();
    // After the release the automatic scrolling must stop: the view stays where it was.
    QTest::qWait(150);
    QCOMPARE(memo->firstVisiblePosition(), shown);
}

// The page that is not in sight does not wrap at a width it does not have.
void MemoTest::waitsWithItsLayoutUntilShown() {
    Memo memo;
    memo.resize(400, 300);
    memo.setPlainText(numberedLines(50000));
    // A hidden memo given a long text stays unsettled even after a wait, since it has no shown
    // width to wrap at.
    QTest::qWait(50);
    QVERIFY(!memo.isLayoutSettled());
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QTRY_VERIFY(memo.isLayoutSettled());
}

void MemoTest::offersTheEditMenu() {
    Memo memo;
    memo.setPlainText(QStringLiteral("alpha beta"));
    const auto actionsOf = [&] {
        // Each call builds a fresh menu so that the enabled states reflect the memo as it is now;
        // the unique_ptr deletes the menu afterwards.
        std::unique_ptr<QMenu> menu(memo.createStandardContextMenu());
        QMap<QString, bool> enabled;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                enabled.insert(action->text().remove(u'&'), action->isEnabled());
        }
        return enabled;
    };
    const QMap<QString, bool> fresh = actionsOf();
    // QMap sorts its keys, hence the alphabetical order; separators are not in the list.
    QCOMPARE(fresh.keys(),
             (QStringList{"Copy", "Cut", "Delete", "Paste", "Redo", "Select All", "Undo"}));
    // With no selection and no edit yet, Copy, Cut and Undo are disabled while Select All is
    // available.
    QVERIFY(!fresh["Copy"] && !fresh["Cut"] && !fresh["Undo"] && fresh["Select All"]);
    const auto trigger = [&](const QString &text) {
        std::unique_ptr<QMenu> menu(memo.createStandardContextMenu());
        for (QAction *action : menu->actions()) {
            if (action->text().remove(u'&') == text)
                action->trigger();
        }
    };
    trigger(QStringLiteral("Select All"));
    QCOMPARE(memo.selectedText(), QStringLiteral("alpha beta"));
    QVERIFY(actionsOf()["Copy"]);
    trigger(QStringLiteral("Copy"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("alpha beta"));
    // Selects " beta" (5 to 10); Delete removes it, leaving the caret at 5.
    memo.setSelection(5, 10);
    trigger(QStringLiteral("Delete"));
    QCOMPARE(memo.toPlainText(), QStringLiteral("alpha"));
    // Paste inserts the copied "alpha beta" at the caret, and Undo takes back only that paste.
    trigger(QStringLiteral("Paste"));
    QCOMPARE(memo.toPlainText(), QStringLiteral("alphaalpha beta"));
    QVERIFY(actionsOf()["Undo"]);
    trigger(QStringLiteral("Undo"));
    QCOMPARE(memo.toPlainText(), QStringLiteral("alpha"));
}

// The menu key opens the menu under the caret; it goes when it is closed.
void MemoTest::opensTheEditMenuByKey() {
    const auto memo = shownMemo(QStringLiteral("alpha beta"));
    QVERIFY(memo);
    memo->setSelection(3, 3);
    // A keyboard-reason event with zero positions, as the menu key sends; the memo has to place
    // the menu itself.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
    QApplication::sendEvent(memo->viewport(), &event);
    // The menu is created as a child of the memo, which is how it can be found here.
    auto *menu = memo->findChild<QMenu *>();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    const QPoint caret = memo->viewport()->mapToGlobal(memo->cursorRect().bottomLeft());
    // The menu's corner lies within 3 pixels of the caret's bottom-left corner in global
    // coordinates.
    QVERIFY((menu->pos() - caret).manhattanLength() < 3);
    QPointer<QMenu> watched(menu);
    menu->close();
    // QPointer becomes null once the closed menu is deleted, which shows it does not stay behind
    // as a child.
    QTRY_VERIFY(watched.isNull());
}

void MemoTest::takesInputMethodText() {
    const auto memo = shownMemo(QStringLiteral("ab\ncd"));
    QVERIFY(memo);
    memo->setSelection(1, 1);
    QVERIFY(memo->testAttribute(Qt::WA_InputMethodEnabled));
    // A preedit string alone must not change the stored text.
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QApplication::sendEvent(memo.get(), &composing);
    QCOMPARE(memo->toPlainText(), QStringLiteral("ab\ncd"));
    QInputMethodEvent committing;
    committing.setCommitString(QStringLiteral("\u4f60"));
    QApplication::sendEvent(memo.get(), &committing);
    QCOMPARE(memo->toPlainText(), QStringLiteral("a\u4f60b\ncd"));
    // The surrounding text is the caret's line only, without the LF and the following line, and
    // the cursor position is counted within it: 2.
    QCOMPARE(memo->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("a\u4f60b"));
    QCOMPARE(memo->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
    QCOMPARE(memo->inputMethodQuery(Qt::ImCursorRectangle).toRect(), memo->cursorRect());
    QInputMethodEvent replacing;
    // Replacement starts two characters before the caret at 2, that is at 0, and covers one
    // character, so "a" becomes "X".
    replacing.setCommitString(QStringLiteral("X"), -2, 1);
    QApplication::sendEvent(memo.get(), &replacing);
    QCOMPARE(memo->toPlainText(), QStringLiteral("X\u4f60b\ncd"));
}

// Tab is text in a memo, and the memo's own keys win over the window's shortcuts.
void MemoTest::insertsTabsAndKeepsItsShortcuts() {
    QWidget window;
    auto *memo = new Memo(&window);
    // The second memo gives focus somewhere to go, so staying focused after Tab shows that Tab was
    // taken as text.
    auto *other = new Memo(&window);
    other->move(0, 200);
    // A window-wide action on the standard Copy sequence competes with the memo's own Ctrl+C.
    auto *copyAction = new QAction(&window);
    copyAction->setShortcut(QKeySequence::Copy);
    window.addAction(copyAction);
    QSignalSpy stolen(copyAction, &QAction::triggered);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    memo->setFocus();
    memo->setPlainText(QStringLiteral("abc"));
    QTest::keyClick(memo, Qt::Key_Tab);
    QCOMPARE(memo->toPlainText(), QStringLiteral("\tabc"));
    QVERIFY(memo->hasFocus());
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    // The window's action never fires; the memo handles the shortcut and the clipboard gets the
    // selected text, tab included.
    QCOMPARE(stolen.count(), 0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("\tabc"));
}

void MemoTest::paintsTextAndSelection() {
    const auto memo = shownMemo(QStringLiteral("XXXXXXXX\nXXXXXXXX"));
    QVERIFY(memo);
    const auto colours = [&] {
        const QImage image = memo->viewport()->grab().toImage();
        QSet<QRgb> found;
        // Samples the top-left 80 by 40 pixels, where the first letters of both lines are drawn.
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 80; ++x)
                found.insert(image.pixel(x, y));
        }
        return found;
    };
    const QPalette palette = memo->palette();
    const QSet<QRgb> plain = colours();
    // Exact palette colours must appear, so the text and background are painted in the palette's
    // Base and Text.
    QVERIFY(plain.contains(palette.color(QPalette::Base).rgb()));
    QVERIFY(plain.contains(palette.color(QPalette::Text).rgb()));
    QVERIFY(!plain.contains(palette.color(QPalette::Highlight).rgb()));
    memo->selectAll();
    QVERIFY(colours().contains(palette.color(QPalette::Highlight).rgb()));
    memo->setPlainText(QStringLiteral("XeX"));
    const QImage bare = memo->viewport()->grab().toImage();
    // The combining mark after e has to change the picture, so marks are drawn and not skipped.
    memo->setPlainText(QStringLiteral("Xe\u0301X"));
    QVERIFY(memo->viewport()->grab().toImage() != bare);
}

void MemoTest::crossesHostileTextInBoundedSteps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("longestStep");
    // One letter carrying 10000 combining marks, then "b": a single cluster far longer than any
    // sane row.
    const QString marks = QStringLiteral("a") + QString(10000, QChar(0x0301)) + QStringLiteral("b");
    QTest::newRow("characters over a run of marks") << marks << "Right" << 64;
    QTest::newRow("words over a run of marks") << marks << "Ctrl+Right" << 4096;
    // Row-wise moves may not exceed the wrapper's maxRowLength, even inside one cluster or a run
    // of tabs or blanks.
    QTest::newRow("rows of marks") << marks << "Down" << MemoWrapper::maxRowLength;
    QTest::newRow("rows of tabs") << QString(10000, u'\t') << "Down" << MemoWrapper::maxRowLength;
    QTest::newRow("rows of blanks") << QString(10000, u' ') << "End" << MemoWrapper::maxRowLength;
    QTest::newRow("words of letters") << QString(10000, u'w') << "Ctrl+Right" << 4096;
}

// A million marks on one letter, a megabyte of tabs or one endless word: the caret
// crosses them in steps of bounded length (stepping back by character, it stops at the
// same places), and the text itself stays whole.
void MemoTest::crossesHostileTextInBoundedSteps() {
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(int, longestStep);
    const auto memo = shownMemo(text);
    QVERIFY(memo);
    // Turns the key name into a key and modifiers, so one loop serves Right, Ctrl+Right, Down and
    // End.
    const QKeyCombination forward = QKeySequence::fromString(key)[0];
    QList<qsizetype> stops{0};
    // At most 1000 steps; a step that leaves the caret where it was means the end has been
    // reached.
    while (stops.size() < 1000) {
        QTest::keyClick(memo.get(), forward.key(), forward.keyboardModifiers());
        if (memo->cursorPosition() == stops.back())
            break;
        QVERIFY(memo->cursorPosition() > stops.back());
        // Each step must advance, and by no more than the row's longest allowed step.
        QVERIFY(memo->cursorPosition() - stops.back() <= longestStep);
        stops << memo->cursorPosition();
        if (key == QStringLiteral("End"))
            QTest::keyClick(memo.get(), Qt::Key_Right);
    }
    // More than two stops means the run was split into at least two steps, not crossed in one.
    QVERIFY(stops.size() > 2);
    if (key == QStringLiteral("Right")) {
        QCOMPARE(stops.back(), text.size());
        // Stepping back by Left must stop at exactly the same positions, in reverse order, down to
        // 0.
        for (qsizetype stop = stops.size() - 2; stop >= 0; --stop) {
            QTest::keyClick(memo.get(), Qt::Key_Left);
            QCOMPARE(memo->cursorPosition(), stops[stop]);
        }
    }
    // Select All must return the whole text unchanged, whatever the caret did.
    QTest::keyClick(memo.get(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(memo->selectedText(), text);
}

// However many marks follow a letter, a few of them are drawn: the picture is that of
// a letter with a stack of a few marks, wherever the stack is cut.
void MemoTest::drawsAFewMarksOfALongStack_data() {
    QTest::addColumn<QString>("letter");
    QTest::newRow("letter of one code unit") << QStringLiteral("x");
    // A letter outside the BMP, so the cut has to count the surrogate pair as one letter.
    QTest::newRow("letter of two code units") << QStringLiteral("\U00020000");
}

// A letter is drawn with its first 16 marks: one more shows (with the test fonts each
// mark darkens a few pixels), the 17th and any after it do not.
void MemoTest::drawsAFewMarksOfALongStack() {
    QFETCH(QString, letter);
    const auto withMarks = [&letter](qsizetype marks) {
        // The second line "y" keeps something else in the picture, so a change shows up only in
        // the first line's drawing.
        return letter + QString(marks, QChar(0x0301)) + QStringLiteral("\ny");
    };
    const auto memo = shownMemo(withMarks(15));
    QVERIFY(memo);
    const QImage fewer = memo->viewport()->grab().toImage();
    memo->setPlainText(withMarks(16));
    const QImage drawn = memo->viewport()->grab().toImage();
    QVERIFY(drawn != fewer);
    for (const qsizetype marks : {17, 200, 600}) {
        memo->setPlainText(withMarks(marks));
        // 17, 200 and 600 marks all give exactly the picture of 16, while the text keeps every
        // mark: letter, marks, LF and "y".
        QVERIFY2(memo->viewport()->grab().toImage() == drawn, qPrintable(QString::number(marks)));
        QCOMPARE(memo->toPlainText().size(), letter.size() + marks + 2);
    }
}

// A letter that the memo's font lacks and a taller font draws makes every row as tall
// as that font's lines once it is drawn, rows before and after it alike.
void MemoTest::growsEveryRowForALetterOfATallerFont() {
    // The tall test font has to be installed, or the fallback letter would not be drawn by it.
    QVERIFY(!tallFont::install().isEmpty());
    const auto memo = shownMemo(QStringLiteral("a\nb\nc"));
    QVERIFY(memo);
    const QRect plainRow = memo->cursorRect();
    // QChar makes the letter a single code unit, so the rows start at 0, 2 and 4.
    memo->setPlainText(QStringLiteral("a\n") + QChar(tallFont::letter) + QStringLiteral("\nc"));
    // Grabbing forces a paint; it is drawing the letter that makes the taller font's height known.
    memo->viewport()->grab();
    memo->setSelection(0, 0);
    const QRect firstRow = memo->cursorRect();
    // The first row keeps its top but grows to at least twice the plain height, though "a" itself
    // is in the memo's font.
    QCOMPARE(firstRow.top(), plainRow.top());
    QVERIFY2(firstRow.height() >= 2 * plainRow.height(),
             qPrintable(QString::number(firstRow.height())));
    memo->setSelection(4, 4);
    // Position 4 is "c" on the third row, exactly two grown rows below the first, so all rows
    // share the new height.
    QCOMPARE(memo->cursorRect(), firstRow.translated(0, 2 * firstRow.height()));
}

QUORIN_TEST_MAIN(MemoTest)
#include "MemoTest.moc"
