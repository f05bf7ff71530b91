#include "platform/memo/Memo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <array>

namespace {

constexpr qreal margin = 4;
constexpr std::chrono::milliseconds layoutSlice{8};
constexpr std::chrono::milliseconds dragScrollInterval{50};
constexpr qsizetype surroundingReach = 512;

// What is drawn of a cluster: its character with at most 16 marks stacked on it,
// however many follow (they stay in the text); shaping a stack of marks is what makes
// such text slow to draw, and more than a handful are illegible anyway. Characters
// and marks are counted whole, whether they take one UTF-16 unit or two.
QString drawnPart(const MemoText &text, const MemoCluster &cluster) {
    constexpr int drawnMarks = 16;
    // Enough units for the character and its drawn marks, each of two units at most.
    constexpr qsizetype mostDrawnUnits = 2 * (drawnMarks + 1);
    const QString whole = text.mid(cluster.position, std::min(cluster.length, mostDrawnUnits));
    qsizetype end = 0;
    for (int drawn = 0; drawn <= drawnMarks && end < whole.size(); ++drawn) {
        const bool pair = whole[end].isHighSurrogate() && end + 1 < whole.size() &&
                          whole[end + 1].isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return whole.left(end);
}

} // namespace

Memo::Memo(QWidget *parent)
    : QAbstractScrollArea(parent),
      metrics_(std::make_unique<MemoMetrics>(QFontDatabase::systemFont(QFontDatabase::FixedFont))),
      wrapper_(text_, metrics_.get()), layout_(text_, wrapper_), shapedRows_(text_, metrics_.get()),
      boundaries_(text_) {
    setFont(metrics_->font());
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    layoutTimer_.setSingleShot(true);
    layoutTimer_.setInterval(0);
    connect(&layoutTimer_, &QTimer::timeout, this, &Memo::doLayoutWork);
    connect(&caretTimer_, &QTimer::timeout, this, [this] {
        caretVisible_ = !caretVisible_;
        viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
    });
    dragScrollTimer_.setInterval(dragScrollInterval);
    connect(&dragScrollTimer_, &QTimer::timeout, this, &Memo::dragScroll);
    tripleClickTimer_.setSingleShot(true);
    updateWrapWidth();
    updateScrollBar();
}

Memo::~Memo() = default;

// ---------------------------------------------------------------- text

QString Memo::toPlainText() const {
    return text_.toString();
}

void Memo::setPlainText(const QString &text) {
    const bool couldUndo = undoStack_.canUndo();
    const bool couldRedo = undoStack_.canRedo();
    const qsizetype oldCursor = cursor_;
    const qsizetype oldAnchor = anchor_;
    text_.setText(text);
    undoStack_.clear();
    cursor_ = anchor_ = top_ = 0;
    // Until the caret moves, up and down keep to the left edge, as in Qt's text fields
    // (where the caret's place is the right end of a right-to-left first line).
    preferredX_ = 0;
    layout_.reset();
    afterTextChange(couldUndo, couldRedo);
    emitCursorSignals(oldCursor, oldAnchor);
}

void Memo::clear() {
    setPlainText(QString());
}

// All of an unedited body comes without a copy.
QString Memo::selectedText() const {
    if (selectionStart() == 0 && selectionEnd() == text_.length())
        return text_.toString();
    return text_.mid(selectionStart(), selectionEnd() - selectionStart());
}

void Memo::setSelection(qsizetype anchor, qsizetype position) {
    selectRange(anchor, position);
    ensureCursorVisible();
}

// Selecting everything leaves the view where it is.
void Memo::selectAll() {
    selectRange(0, text_.length());
}

void Memo::selectRange(qsizetype anchor, qsizetype position) {
    const qsizetype oldCursor = cursor_;
    const qsizetype oldAnchor = anchor_;
    anchor_ = boundaries_.snapped(anchor);
    cursor_ = boundaries_.snapped(position);
    preferredX_ = -1;
    emitCursorSignals(oldCursor, oldAnchor);
    viewport()->update();
}

void Memo::copy() {
    copySelectionToClipboard(false);
}

void Memo::copySelectionToClipboard(bool selectionClipboard) const {
    if (!hasSelection())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (selectionClipboard && !clipboard->supportsSelection())
        return;
    clipboard->setText(selectedText(),
                       selectionClipboard ? QClipboard::Selection : QClipboard::Clipboard);
}

void Memo::cut() {
    if (!hasSelection())
        return;
    copy();
    replaceSelection({}, MemoEdit::Kind::other);
}

void Memo::paste() {
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        replaceSelection(text, MemoEdit::Kind::other);
}

void Memo::undo() {
    if (undoStack_.canUndo())
        undoOrRedo(true);
}

void Memo::redo() {
    if (undoStack_.canRedo())
        undoOrRedo(false);
}

// ---------------------------------------------------------------- editing

void Memo::replaceSelection(QStringView text, MemoEdit::Kind kind) {
    edit(selectionStart(), selectionEnd() - selectionStart(), text, kind);
}

// Removes the selection if there is one, the stretch [from, to) otherwise.
void Memo::removeSelectionOr(qsizetype from, qsizetype to, MemoEdit::Kind kind) {
    if (hasSelection())
        replaceSelection({}, MemoEdit::Kind::other);
    else if (from < to)
        edit(from, to - from, {}, kind);
}

void Memo::edit(qsizetype position, qsizetype length, QStringView text, MemoEdit::Kind kind) {
    if (length == 0 && text.isEmpty())
        return;
    const bool couldUndo = undoStack_.canUndo();
    const bool couldRedo = undoStack_.canRedo();
    const qsizetype oldCursor = cursor_;
    const qsizetype oldAnchor = anchor_;
    MemoEdit change{kind, position, {}, text_.store(text)};
    change.removed = applyReplacement(position, length, change.inserted);
    undoStack_.push(std::move(change));
    cursor_ = anchor_ = position + text.size();
    preferredX_ = -1;
    afterTextChange(couldUndo, couldRedo);
    emitCursorSignals(oldCursor, oldAnchor);
}

void Memo::undoOrRedo(bool undoing) {
    const bool couldUndo = undoStack_.canUndo();
    const bool couldRedo = undoStack_.canRedo();
    const qsizetype oldCursor = cursor_;
    const qsizetype oldAnchor = anchor_;
    const MemoEdit &change = undoing ? undoStack_.undo() : undoStack_.redo();
    const MemoText::Spans &out = undoing ? change.inserted : change.removed;
    const MemoText::Spans &in = undoing ? change.removed : change.inserted;
    applyReplacement(change.position, MemoText::lengthOf(out), in);
    cursor_ = anchor_ = change.position + MemoText::lengthOf(in);
    preferredX_ = -1;
    afterTextChange(couldUndo, couldRedo);
    emitCursorSignals(oldCursor, oldAnchor);
}

// Changes the text and tells the layout which lines changed; keeps the view on the
// same text.
MemoText::Spans Memo::applyReplacement(qsizetype position, qsizetype length,
                                       const MemoText::Spans &spans) {
    layout_.indexAll();
    const qsizetype line = text_.lineOf(position);
    const qsizetype removedBreaks = text_.lineOf(position + length) - line;
    MemoText::Spans removed = text_.replace(position, length, spans);
    layout_.replaced(line, position, removedBreaks, MemoText::lineFeedsIn(spans));
    if (top_ > position)
        top_ = top_ >= position + length ? top_ - length + MemoText::lengthOf(spans) : position;
    top_ = layout_.rowNear(top_).start;
    layout_.work(QDeadlineTimer(layoutSlice / 4));
    return removed;
}

void Memo::afterTextChange(bool couldUndo, bool couldRedo) {
    shapedRows_.clear();
    ensureCursorVisible();
    scheduleLayoutWork();
    viewport()->update();
    emit textChanged();
    if (couldUndo != undoStack_.canUndo())
        emit undoAvailable(undoStack_.canUndo());
    if (couldRedo != undoStack_.canRedo())
        emit redoAvailable(undoStack_.canRedo());
}

// ---------------------------------------------------------------- keys

bool Memo::event(QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (handlesKey(key)) {
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

namespace {

const std::array<QKeySequence::StandardKey, 14> editKeys = {QKeySequence::Undo,
                                                            QKeySequence::Redo,
                                                            QKeySequence::Cut,
                                                            QKeySequence::Copy,
                                                            QKeySequence::Paste,
                                                            QKeySequence::SelectAll,
                                                            QKeySequence::Deselect,
                                                            QKeySequence::Delete,
                                                            QKeySequence::Backspace,
                                                            QKeySequence::DeleteEndOfWord,
                                                            QKeySequence::DeleteStartOfWord,
                                                            QKeySequence::DeleteEndOfLine,
                                                            QKeySequence::InsertParagraphSeparator,
                                                            QKeySequence::InsertLineSeparator};

// Not every platform binds the Backspace key to the standard key of that name.
bool isBackspace(const QKeyEvent *event) {
    return event->matches(QKeySequence::Backspace) ||
           (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier));
}

bool isTypedText(const QKeyEvent *event) {
    const QString text = event->text();
    return !text.isEmpty() && (text.at(0).isPrint() || text.at(0) == u'\t');
}

} // namespace

const std::array<Memo::MoveKey, 28> Memo::moveKeys_ = {{
    {QKeySequence::MoveToNextChar, Move::nextCharacter, false},
    {QKeySequence::MoveToPreviousChar, Move::previousCharacter, false},
    {QKeySequence::MoveToNextWord, Move::nextWord, false},
    {QKeySequence::MoveToPreviousWord, Move::previousWord, false},
    {QKeySequence::MoveToNextLine, Move::nextRow, false},
    {QKeySequence::MoveToPreviousLine, Move::previousRow, false},
    {QKeySequence::MoveToStartOfLine, Move::rowStart, false},
    {QKeySequence::MoveToEndOfLine, Move::rowEnd, false},
    {QKeySequence::MoveToStartOfBlock, Move::lineStart, false},
    {QKeySequence::MoveToEndOfBlock, Move::lineEnd, false},
    {QKeySequence::MoveToStartOfDocument, Move::documentStart, false},
    {QKeySequence::MoveToEndOfDocument, Move::documentEnd, false},
    {QKeySequence::MoveToNextPage, Move::nextPage, false},
    {QKeySequence::MoveToPreviousPage, Move::previousPage, false},
    {QKeySequence::SelectNextChar, Move::nextCharacter, true},
    {QKeySequence::SelectPreviousChar, Move::previousCharacter, true},
    {QKeySequence::SelectNextWord, Move::nextWord, true},
    {QKeySequence::SelectPreviousWord, Move::previousWord, true},
    {QKeySequence::SelectNextLine, Move::nextRow, true},
    {QKeySequence::SelectPreviousLine, Move::previousRow, true},
    {QKeySequence::SelectStartOfLine, Move::rowStart, true},
    {QKeySequence::SelectEndOfLine, Move::rowEnd, true},
    {QKeySequence::SelectStartOfBlock, Move::lineStart, true},
    {QKeySequence::SelectEndOfBlock, Move::lineEnd, true},
    {QKeySequence::SelectStartOfDocument, Move::documentStart, true},
    {QKeySequence::SelectEndOfDocument, Move::documentEnd, true},
    {QKeySequence::SelectNextPage, Move::nextPage, true},
    {QKeySequence::SelectPreviousPage, Move::previousPage, true},
}};

bool Memo::handlesKey(QKeyEvent *event) const {
    const auto matches = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    return std::any_of(editKeys.begin(), editKeys.end(), matches) ||
           std::any_of(moveKeys_.begin(), moveKeys_.end(),
                       [&](const MoveKey &move) { return matches(move.key); }) ||
           isBackspace(event) || isTypedText(event);
}

void Memo::keyPressEvent(QKeyEvent *event) {
    if (applyEditKey(event) || applyMoveKey(event) || insertTypedText(event)) {
        event->accept();
        restartCaretBlink();
        return;
    }
    event->ignore();
}

bool Memo::applyEditKey(QKeyEvent *event) {
    if (event->matches(QKeySequence::Undo))
        undo();
    else if (event->matches(QKeySequence::Redo))
        redo();
    else if (event->matches(QKeySequence::Cut))
        cut();
    else if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::Deselect))
        setSelection(cursor_, cursor_);
    else if (event->matches(QKeySequence::Delete))
        removeSelectionOr(cursor_, characterStep(cursor_, true),
                          deletionKind(cursor_, MemoEdit::Kind::deletingForward));
    else if (isBackspace(event))
        removeSelectionOr(
            boundaries_.previousCodePoint(cursor_), cursor_,
            deletionKind(boundaries_.previousCodePoint(cursor_), MemoEdit::Kind::deletingBackward));
    else if (event->matches(QKeySequence::DeleteEndOfWord))
        removeSelectionOr(cursor_, boundaries_.nextWord(cursor_), MemoEdit::Kind::other);
    else if (event->matches(QKeySequence::DeleteStartOfWord))
        removeSelectionOr(boundaries_.previousWord(cursor_), cursor_, MemoEdit::Kind::other);
    else if (event->matches(QKeySequence::DeleteEndOfLine))
        removeSelectionOr(cursor_, endOfLineOrBreak(), MemoEdit::Kind::other);
    else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
             event->matches(QKeySequence::InsertLineSeparator))
        replaceSelection(u"\n", MemoEdit::Kind::other);
    else
        return false;
    return true;
}

// Where deleting to the end of the line stops: the line's end, or past the line
// break when the caret is already at the end.
qsizetype Memo::endOfLineOrBreak() {
    const qsizetype end = layout_.lineEnd(layout_.rowContaining(cursor_).line);
    return end == cursor_ ? cursor_ + text_.breakLengthAt(cursor_) : end;
}

// Taking out a line break is an undo step of its own, as in other text fields.
MemoEdit::Kind Memo::deletionKind(qsizetype position, MemoEdit::Kind kind) const {
    return text_.breakLengthAt(position) > 0 ? MemoEdit::Kind::other : kind;
}

bool Memo::applyMoveKey(QKeyEvent *event) {
    for (const MoveKey &move : moveKeys_) {
        if (event->matches(move.key)) {
            moveCursor(move.move, move.select);
            return true;
        }
    }
    return false;
}

bool Memo::insertTypedText(QKeyEvent *event) {
    if (!isTypedText(event))
        return false;
    replaceSelection(event->text(), MemoEdit::Kind::typing);
    return true;
}

bool Memo::focusNextPrevChild(bool) {
    return false;
}

// ---------------------------------------------------------------- caret and selection

void Memo::moveCursor(Move move, bool select) {
    bool keepsX = false;
    const qsizetype target = movedPosition(visualMove(move), select, keepsX);
    const qreal x = preferredX_;
    setCursor(target, select);
    if (keepsX)
        preferredX_ = x;
}

qsizetype Memo::movedPosition(Move move, bool select, bool &keepsX) {
    const bool collapse = hasSelection() && !select;
    switch (move) {
    case Move::nextCharacter:
        return collapse ? selectionEnd() : characterStep(cursor_, true);
    case Move::previousCharacter:
        return collapse ? selectionStart() : characterStep(cursor_, false);
    case Move::nextWord:
        return boundaries_.nextWord(cursor_);
    case Move::previousWord:
        return boundaries_.previousWord(cursor_);
    case Move::nextRow:
        keepsX = true;
        return verticalTarget(1);
    case Move::previousRow:
        keepsX = true;
        return verticalTarget(-1);
    case Move::rowStart:
        return layout_.rowContaining(cursor_).start;
    case Move::rowEnd: {
        const MemoRow row = layout_.rowContaining(cursor_);
        const bool endsInBlank =
            !row.last && row.end > row.start && text_.at(row.end - 1).isSpace();
        return endsInBlank ? row.end - 1 : row.end;
    }
    case Move::lineStart:
        return text_.lineStart(layout_.rowContaining(cursor_).line);
    case Move::lineEnd:
        return layout_.lineEnd(layout_.rowContaining(cursor_).line);
    case Move::documentStart:
        return 0;
    case Move::documentEnd:
        return text_.length();
    case Move::nextPage:
        keepsX = true;
        return pageTarget(1);
    case Move::previousPage:
        keepsX = true;
        return pageTarget(-1);
    }
    return cursor_;
}

// Within a laid-out row the caret stops where Qt's layout lets it (between syllables
// of the scripts of India, say); elsewhere between clusters and line breaks.
qsizetype Memo::characterStep(qsizetype position, bool forward) {
    const MemoRow row = layout_.rowNear(position);
    if (const QTextLayout *shaped = shapedRows_.layoutOf(row)) {
        const auto offset = static_cast<int>(position - row.start);
        if (forward && position < row.end)
            return row.start + shaped->nextCursorPosition(offset);
        if (!forward && position > row.start)
            return row.start + shaped->previousCursorPosition(offset);
    }
    return forward ? boundaries_.nextCharacter(position) : boundaries_.previousCharacter(position);
}

// The arrow keys step through the text in its order, towards its end with the arrow
// that points the way the caret's paragraph reads: in a right-to-left paragraph, Left
// goes to the next character and word.
Memo::Move Memo::visualMove(Move move) {
    const bool character = move == Move::nextCharacter || move == Move::previousCharacter;
    const bool word = move == Move::nextWord || move == Move::previousWord;
    if ((!character && !word) || !shapedRows_.isRightToLeft(text_.lineOf(cursor_)))
        return move;
    if (character)
        return move == Move::nextCharacter ? Move::previousCharacter : Move::nextCharacter;
    return move == Move::nextWord ? Move::previousWord : Move::nextWord;
}

// A page move scrolls the view by a page and keeps the caret in the same place on
// the screen; once the end (or start) of the text is in sight, the caret goes to the
// last (or first) row.
qsizetype Memo::pageTarget(int direction) {
    ensureCursorVisible();
    const MemoRow caretRow = layout_.rowNear(cursor_);
    if (preferredX_ < 0)
        preferredX_ = xInRow(caretRow, cursor_);
    const bool atEdge = direction > 0 ? lastVisiblePosition() >= text_.length() : top_ == 0;
    if (atEdge) {
        const MemoRow edge = layout_.rowNear(direction > 0 ? text_.length() : 0);
        return positionInRow(edge, preferredX_);
    }
    int slot = std::max(0, caretSlotFrom(layout_.rowNear(top_), visibleRows()));
    scrollRows(direction * visibleRows());
    MemoRow row = layout_.rowNear(top_);
    for (; slot > 0 && layout_.next(row); --slot) {
    }
    return positionInRow(row, preferredX_);
}

// The position rows below (or above) the caret, as near as can be to the column the
// caret keeps while moving up and down; as far as the text goes, and no move at all
// on the first or last row.
qsizetype Memo::verticalTarget(qint64 rows) {
    MemoRow row = layout_.rowNear(cursor_);
    if (preferredX_ < 0)
        preferredX_ = xInRow(row, cursor_);
    const qsizetype start = row.start;
    for (; rows > 0 && layout_.next(row); --rows) {
    }
    for (; rows < 0 && layout_.previous(row); ++rows) {
    }
    return row.start == start ? cursor_ : positionInRow(row, preferredX_);
}

void Memo::setCursor(qsizetype position, bool select) {
    const qsizetype oldCursor = cursor_;
    const qsizetype oldAnchor = anchor_;
    cursor_ = position;
    if (!select)
        anchor_ = position;
    preferredX_ = -1;
    ensureCursorVisible();
    emitCursorSignals(oldCursor, oldAnchor);
    viewport()->update();
}

void Memo::emitCursorSignals(qsizetype oldCursor, qsizetype oldAnchor) {
    const bool hadSelection = oldCursor != oldAnchor;
    if (oldCursor != cursor_)
        emit cursorPositionChanged();
    if (hadSelection || hasSelection()) {
        if (oldCursor != cursor_ || oldAnchor != anchor_)
            emit selectionChanged();
    }
    if (hadSelection != hasSelection())
        emit copyAvailable(hasSelection());
}

void Memo::restartCaretBlink() {
    caretVisible_ = true;
    const int flashTime = QApplication::cursorFlashTime();
    if (hasFocus() && flashTime > 0)
        caretTimer_.start(flashTime / 2);
    else
        caretTimer_.stop();
    viewport()->update();
}

// ---------------------------------------------------------------- geometry

int Memo::visibleRows() const {
    const qreal height = viewport()->height() - 2 * margin;
    return std::max(1, static_cast<int>(height / metrics_->lineHeight()));
}

qreal Memo::wrapWidth() const {
    return viewport()->width() - 2 * margin - 1;
}

MemoRow Memo::rowAtY(qreal y) {
    MemoRow row = layout_.rowNear(top_);
    auto steps = static_cast<qint64>(std::floor((y - margin) / metrics_->lineHeight()));
    for (; steps > 0 && layout_.next(row); --steps) {
    }
    for (; steps < 0 && layout_.previous(row); ++steps) {
    }
    return row;
}

qsizetype Memo::positionAt(const QPoint &point) {
    return positionInRow(rowAtY(point.y()), point.x() - margin);
}

// A click past the end of a row that goes on in the next row stays in the row.
qsizetype Memo::positionInRow(const MemoRow &row, qreal x) const {
    const QTextLayout *shaped = shapedRows_.layoutOf(row);
    const qsizetype position = shaped ? row.start + shaped->lineAt(0).xToCursor(x)
                                      : wrapper_.positionAt(row.start, row.end, x);
    if (!row.last && position == row.end && row.end > row.start)
        return boundaries_.previousCharacter(row.end);
    return position;
}

qreal Memo::xInRow(const MemoRow &row, qsizetype position) const {
    if (const QTextLayout *shaped = shapedRows_.layoutOf(row))
        return shaped->lineAt(0).cursorToX(static_cast<int>(position - row.start));
    return wrapper_.xOf(row.start, row.end, position);
}

QRect Memo::cursorRect() const {
    MemoRow row = layout_.rowNear(top_);
    qreal y = margin;
    const qreal bottom = viewport()->height();
    while (!holdsCaret(row) && y < bottom && layout_.next(row))
        y += metrics_->lineHeight();
    if (!holdsCaret(row))
        return {};
    const qreal x = margin + xInRow(row, cursor_);
    return QRectF(x, y, 1, metrics_->lineHeight()).toAlignedRect();
}

qsizetype Memo::lastVisiblePosition() const {
    MemoRow row = layout_.rowNear(top_);
    for (int rows = visibleRows(); rows > 1 && layout_.next(row); --rows) {
    }
    return row.end;
}

void Memo::scrollRows(qint64 rows) {
    auto *bar = verticalScrollBar();
    const qint64 target = std::clamp<qint64>(bar->value() + rows, 0, bar->maximum());
    top_ = layout_.rowAt(target).start;
    updateScrollBar();
    viewport()->update();
}

// Scrolls as little as needed to bring the caret's row into sight. Rows are
// walked, not counted, so this is exact even where row counts are estimates; far into
// a long line that is not wrapped yet the rows are provisional, and the walk forward
// from the new top makes sure the caret is in sight all the same.
void Memo::ensureCursorVisible() {
    const int rows = visibleRows();
    const MemoRow top = layout_.rowNear(top_);
    if (cursor_ < top.start) {
        top_ = layout_.rowNear(cursor_).start;
    } else if (caretSlotFrom(top, rows) < 0) {
        MemoRow first = layout_.rowNear(cursor_);
        for (int back = rows - 1; back > 0 && layout_.previous(first); --back) {
        }
        int slot = caretSlotFrom(first, 4 * rows);
        for (; slot > rows - 1 && layout_.next(first); --slot) {
        }
        top_ = first.start;
    }
    updateScrollBar();
    viewport()->update();
}

// How many rows below row the caret's row is, if it is within limit rows; else -1.
int Memo::caretSlotFrom(MemoRow row, int limit) const {
    for (int slot = 0; slot < limit; ++slot) {
        if (holdsCaret(row))
            return slot;
        if (!layout_.next(row))
            return -1;
    }
    return -1;
}

void Memo::updateScrollBar() {
    auto *bar = verticalScrollBar();
    const int rows = visibleRows();
    const qint64 maximum = std::max<qint64>(0, layout_.rowCount() - rows);
    syncingScrollBar_ = true;
    bar->setRange(0, static_cast<int>(std::min<qint64>(maximum, INT_MAX)));
    bar->setPageStep(rows);
    bar->setSingleStep(1);
    bar->setValue(static_cast<int>(layout_.indexOf(layout_.rowNear(top_))));
    syncingScrollBar_ = false;
}

void Memo::scrollContentsBy(int, int) {
    if (syncingScrollBar_)
        return;
    top_ = layout_.rowAt(verticalScrollBar()->value()).start;
    viewport()->update();
}

void Memo::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    updateWrapWidth();
    updateScrollBar();
}

// A new width keeps the view on the same text and re-wraps lazily: the rows in sight
// at once, the rest in the idle time that follows.
void Memo::updateWrapWidth() {
    const qreal width = std::max<qreal>(wrapWidth(), 1);
    if (width == wrapper_.width())
        return;
    const qreal ratio = wrapper_.width() / width;
    wrapper_.setWidth(width);
    shapedRows_.setWidth(width);
    layout_.rewrap(ratio);
    top_ = layout_.rowNear(top_).start;
    scheduleLayoutWork();
    viewport()->update();
}

void Memo::changeEvent(QEvent *event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateMetrics();
}

void Memo::updateMetrics() {
    if (font() == metrics_->font())
        return;
    auto metrics = std::make_unique<MemoMetrics>(font());
    wrapper_.setMetrics(metrics.get());
    shapedRows_.setMetrics(metrics.get());
    metrics_ = std::move(metrics);
    layout_.rewrap(1);
    top_ = layout_.rowNear(top_).start;
    updateScrollBar();
    scheduleLayoutWork();
    viewport()->update();
}

// A hidden view (the page not shown) leaves the work until it is shown at its width;
// the index of a shared body is built by the view in sight.
void Memo::scheduleLayoutWork() {
    if (isVisible() && !layout_.isSettled() && !layoutTimer_.isActive())
        layoutTimer_.start();
}

void Memo::showEvent(QShowEvent *event) {
    QAbstractScrollArea::showEvent(event);
    scheduleLayoutWork();
}

// A slice of indexing and wrapping; a provisional top row gives way to the true one
// once wrapping has reached it, keeping the caret in sight if it was.
void Memo::doLayoutWork() {
    const bool caretInSight = caretSlotFrom(layout_.rowNear(top_), visibleRows()) >= 0;
    const qreal rowHeight = metrics_->lineHeight();
    layout_.work(QDeadlineTimer(layoutSlice));
    const qsizetype top = layout_.rowNear(top_).start;
    if (top != top_) {
        top_ = top;
        if (caretInSight)
            ensureCursorVisible();
        viewport()->update();
    }
    updateScrollBar();
    followRowHeight(rowHeight);
    scheduleLayoutWork();
}

// ---------------------------------------------------------------- mouse

void Memo::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        setCursor(positionAt(event->position().toPoint()), false);
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
        if (!text.isEmpty())
            replaceSelection(text, MemoEdit::Kind::other);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype position = positionAt(event->position().toPoint());
    if (tripleClickTimer_.isActive()) {
        const qsizetype line = text_.lineOf(position);
        setSelection(text_.lineStart(line), layout_.lineEnd(line));
    } else {
        setCursor(position, event->modifiers() & Qt::ShiftModifier);
    }
    selectingWithMouse_ = true;
    lastMousePoint_ = event->position().toPoint();
    restartCaretBlink();
}

void Memo::mouseMoveEvent(QMouseEvent *event) {
    if (!selectingWithMouse_ || !(event->buttons() & Qt::LeftButton))
        return;
    lastMousePoint_ = event->position().toPoint();
    const bool outside = lastMousePoint_.y() < 0 || lastMousePoint_.y() > viewport()->height();
    if (outside && !dragScrollTimer_.isActive())
        dragScrollTimer_.start();
    else if (!outside)
        dragScrollTimer_.stop();
    setCursor(positionAt(lastMousePoint_), true);
}

void Memo::dragScroll() {
    const int y = lastMousePoint_.y();
    if (y < 0)
        scrollRows(-1);
    else if (y > viewport()->height())
        scrollRows(1);
    const qsizetype anchor = anchor_;
    setSelection(anchor, positionAt(lastMousePoint_));
}

void Memo::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    selectingWithMouse_ = false;
    dragScrollTimer_.stop();
    copySelectionToClipboard(true);
}

void Memo::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    const auto [start, end] = boundaries_.wordAround(positionAt(event->position().toPoint()));
    setSelection(start, end);
    tripleClickTimer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    copySelectionToClipboard(true);
}

// The menu opens where the mouse is, or under the caret when opened by key.
void Memo::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = createStandardContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool byKey = event->reason() == QContextMenuEvent::Keyboard && !cursorRect().isNull();
    menu->popup(byKey ? viewport()->mapToGlobal(cursorRect().bottomLeft()) : event->globalPos());
}

QMenu *Memo::createStandardContextMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    const auto add = [&](const QString &text, QKeySequence::StandardKey key, bool enabled,
                         auto slot) {
        QAction *action = menu->addAction(text, this, slot);
        action->setShortcut(key);
        action->setEnabled(enabled);
        return action;
    };
    const bool hasText = text_.length() > 0;
    const bool canPaste = !QGuiApplication::clipboard()->text().isEmpty();
    add(tr("&Undo"), QKeySequence::Undo, isUndoAvailable(), &Memo::undo);
    add(tr("&Redo"), QKeySequence::Redo, isRedoAvailable(), &Memo::redo);
    menu->addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, hasSelection(), &Memo::cut);
    add(tr("&Copy"), QKeySequence::Copy, hasSelection(), &Memo::copy);
    add(tr("&Paste"), QKeySequence::Paste, canPaste, &Memo::paste);
    add(tr("Delete"), QKeySequence::Delete, hasSelection(),
        [this] { replaceSelection({}, MemoEdit::Kind::other); });
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, hasText, &Memo::selectAll);
    return menu;
}

// ---------------------------------------------------------------- focus and input methods

void Memo::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    restartCaretBlink();
}

void Memo::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    caretTimer_.stop();
    caretVisible_ = false;
    viewport()->update();
}

void Memo::inputMethodEvent(QInputMethodEvent *event) {
    if (event->replacementLength() > 0) {
        const qsizetype start =
            std::clamp<qsizetype>(cursor_ + event->replacementStart(), 0, text_.length());
        const qsizetype end =
            std::clamp<qsizetype>(start + event->replacementLength(), 0, text_.length());
        setSelection(start, end);
    }
    if (!event->commitString().isEmpty() || event->replacementLength() > 0)
        replaceSelection(event->commitString(), MemoEdit::Kind::typing);
    preedit_ = event->preeditString();
    event->accept();
    viewport()->update();
}

// The text around the caret that input methods look at: a stretch of the caret's
// line, at most a few hundred characters either way.
QString Memo::surroundingText(qsizetype &start) const {
    start = cursor_;
    while (start > 0 && cursor_ - start < surroundingReach && text_.at(start - 1) != u'\n')
        --start;
    qsizetype end = cursor_;
    while (end < text_.length() && end - cursor_ < surroundingReach && !text_.breakLengthAt(end))
        ++end;
    return text_.mid(start, end - start);
}

QVariant Memo::inputMethodQuery(Qt::InputMethodQuery query) const {
    qsizetype start = 0;
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return cursorRect();
    case Qt::ImFont:
        return font();
    case Qt::ImAbsolutePosition:
        return static_cast<qlonglong>(cursor_);
    case Qt::ImSurroundingText:
        return surroundingText(start);
    case Qt::ImCursorPosition:
        surroundingText(start);
        return static_cast<int>(cursor_ - start);
    case Qt::ImAnchorPosition:
        surroundingText(start);
        return static_cast<int>(std::clamp<qsizetype>(anchor_ - start, 0, 2 * surroundingReach));
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImTextBeforeCursor: {
        const QString text = surroundingText(start);
        return text.left(cursor_ - start);
    }
    case Qt::ImTextAfterCursor: {
        const QString text = surroundingText(start);
        return text.mid(cursor_ - start);
    }
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---------------------------------------------------------------- painting

void Memo::paintEvent(QPaintEvent *event) {
    const qreal rowHeight = metrics_->lineHeight();
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().base());
    painter.setFont(metrics_->font());
    MemoRow row = layout_.rowNear(top_);
    const qreal bottom = viewport()->height();
    for (qreal y = margin; y < bottom; y += metrics_->lineHeight()) {
        if (y + metrics_->lineHeight() > event->rect().top())
            paintRow(painter, row, y);
        if (!layout_.next(row))
            break;
    }
    followRowHeight(rowHeight);
}

// Rows grow when a character of a taller font is first measured; what was drawn at
// the old height is drawn again.
void Memo::followRowHeight(qreal before) {
    if (metrics_->lineHeight() == before)
        return;
    updateScrollBar();
    viewport()->update();
}

void Memo::paintRow(QPainter &painter, const MemoRow &row, qreal y) {
    if (const QTextLayout *shaped = shapedRows_.layoutOf(row)) {
        paintShapedRow(painter, row, y, *shaped);
    } else {
        paintText(painter, row, y, palette().color(QPalette::Text));
        paintSelection(painter, row, y);
    }
    paintCaret(painter, row, y);
}

// A laid-out row draws its selection itself, in as many pieces as the directions
// of its text make; its baseline is that of the other rows, to the pixel.
void Memo::paintShapedRow(QPainter &painter, const MemoRow &row, qreal y,
                          const QTextLayout &shaped) {
    const QTextLine line = shaped.lineAt(0);
    const qsizetype from = std::max(selectionStart(), row.start);
    const qsizetype to = std::min(selectionEnd(), row.end);
    QList<QTextLayout::FormatRange> selections;
    if (from < to) {
        QTextLayout::FormatRange selected;
        selected.start = static_cast<int>(from - row.start);
        selected.length = static_cast<int>(to - from);
        selected.format.setBackground(palette().brush(QPalette::Highlight));
        selected.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections << selected;
    }
    painter.setPen(palette().color(QPalette::Text));
    const qreal top = std::round(y + metrics_->ascent() - line.ascent());
    shaped.draw(&painter, QPointF(margin, top), selections);
    if (const qreal width = selectedBreakWidth(row); width > 0)
        painter.fillRect(QRectF(margin + line.naturalTextWidth(), y, width, metrics_->lineHeight()),
                         palette().brush(QPalette::Highlight));
}

// A selected line break shows as a blank's width after the row's end.
qreal Memo::selectedBreakWidth(const MemoRow &row) const {
    const bool selected = row.last && selectionStart() <= row.end && selectionEnd() > row.end;
    return selected ? metrics_->advance(U' ') : 0;
}

// The selected part of a row: highlighted, with its text drawn again on top in the
// highlighted text colour; a selected line break shows as a blank's width.
void Memo::paintSelection(QPainter &painter, const MemoRow &row, qreal y) {
    const qsizetype from = std::max(selectionStart(), row.start);
    const qsizetype to = std::min(selectionEnd(), row.end);
    const qreal breakWidth = selectedBreakWidth(row);
    if (from >= to && breakWidth <= 0)
        return;
    const qreal left = margin + xInRow(row, from);
    const qreal right = margin + xInRow(row, std::max(from, to)) + breakWidth;
    const QRectF area(left, y, right - left, metrics_->lineHeight());
    painter.save();
    painter.fillRect(area, palette().brush(QPalette::Highlight));
    painter.setClipRect(area);
    paintText(painter, row, y, palette().color(QPalette::HighlightedText));
    painter.restore();
}

// Printable ASCII goes out in runs; any other character is drawn on its own at the
// place that the wrapper measured for it, so that what is drawn and where the caret
// goes agree.
void Memo::paintText(QPainter &painter, const MemoRow &row, qreal y, const QColor &color) {
    painter.setPen(color);
    const qreal baseline = y + metrics_->ascent();
    QString run;
    qreal runX = 0;
    const auto flush = [&] {
        if (!run.isEmpty())
            painter.drawText(QPointF(margin + runX, baseline), run);
        run.clear();
    };
    wrapper_.place(row.start, row.end, [&](const MemoWrapper::Placed &placed) {
        const char32_t c = placed.cluster.codePoint;
        const bool ascii = c > 0x20 && c < 0x7F && placed.cluster.length == 1;
        if (ascii && !run.isEmpty()) {
            run.append(QChar(c));
            return true;
        }
        flush();
        if (ascii) {
            run.append(QChar(c));
            runX = placed.x;
        } else if (c != U' ' && c != U'\t' && !placed.cluster.continued) {
            painter.drawText(QPointF(margin + placed.x, baseline),
                             drawnPart(text_, placed.cluster));
        }
        return true;
    });
    flush();
}

bool Memo::holdsCaret(const MemoRow &row) const {
    return cursor_ >= row.start && (cursor_ < row.end || (cursor_ == row.end && row.last));
}

void Memo::paintCaret(QPainter &painter, const MemoRow &row, qreal y) {
    if (!holdsCaret(row))
        return;
    const qreal x = margin + xInRow(row, cursor_);
    if (!preedit_.isEmpty()) {
        const QRectF area(x, y, QFontMetricsF(metrics_->font()).horizontalAdvance(preedit_),
                          metrics_->lineHeight());
        painter.fillRect(area, palette().base());
        QFont underlined = metrics_->font();
        underlined.setUnderline(true);
        painter.save();
        painter.setFont(underlined);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QPointF(x, y + metrics_->ascent()), preedit_);
        painter.restore();
    }
    if (caretVisible_ && hasFocus())
        painter.fillRect(QRectF(x, y, 1, metrics_->lineHeight()), palette().color(QPalette::Text));
}
