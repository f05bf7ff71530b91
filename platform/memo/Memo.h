#pragma once

#include "platform/memo/MemoBoundaries.h"
#include "platform/memo/MemoEdit.h"
#include "platform/memo/MemoLayout.h"
#include "platform/memo/MemoMetrics.h"
#include "platform/memo/MemoShapedRows.h"
#include "platform/memo/MemoText.h"
#include "platform/memo/MemoUndoStack.h"
#include "platform/memo/MemoWrapper.h"

#include <QAbstractScrollArea>
#include <QKeySequence>
#include <QTimer>

#include <array>
#include <memory>

class QMenu;

// A multi-line plain text field that stays quick on response bodies of a hundred
// megabytes, also on one line: it paints only the rows in sight, from an index of
// line starts and row starts that is built a little at a time while the program is
// idle and kept between repaints. Text is wrapped at blanks to the width of the view
// in the system's fixed-width font; the view scrolls vertically only. Rows of
// right-to-left, joining or otherwise complex text are laid out as Qt's text fields
// lay them out (MemoShapedRows), and in a line whose paragraph runs right to left the
// arrow keys go the other way, as there.
//
// The text is kept as it was given: toPlainText() returns the very string that
// setPlainText() got (no copy, line breaks untouched) until the user edits it, and
// two memos given the same string share it and its index. Both LF and CR LF end a
// line; a CR LF counts as one step of the caret and is copied as it stands. A lone CR
// and the Unicode line and paragraph separators are shown as characters, not breaks.
class Memo : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText NOTIFY textChanged USER true)
public:
    explicit Memo(QWidget *parent = nullptr);
    ~Memo() override;

    QString toPlainText() const;

    qsizetype cursorPosition() const { return cursor_; }
    qsizetype anchorPosition() const { return anchor_; }
    bool hasSelection() const { return cursor_ != anchor_; }
    QString selectedText() const;
    // Selects from anchor to position (the caret's place) and brings the caret into
    // sight; equal values select nothing.
    void setSelection(qsizetype anchor, qsizetype position);

    bool isUndoAvailable() const { return undoStack_.canUndo(); }
    bool isRedoAvailable() const { return undoStack_.canRedo(); }
    qreal tabStopDistance() const { return metrics_->tabStopDistance(); }

    // Where the caret is drawn, in viewport coordinates.
    QRect cursorRect() const;
    // The text positions of the first and past the last character in sight.
    qsizetype firstVisiblePosition() const { return top_; }
    qsizetype lastVisiblePosition() const;
    // Whether indexing and wrapping are complete, so that the scroll range is exact.
    bool isLayoutSettled() const { return layout_.isSettled(); }
    qint64 rowCount() const { return layout_.rowCount(); }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // The usual edit menu for the current state; the caller owns it.
    QMenu *createStandardContextMenu(QWidget *parent = nullptr);

public slots:
    void setPlainText(const QString &text);
    void clear();
    void selectAll();
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();

signals:
    void textChanged();
    void cursorPositionChanged();
    void selectionChanged();
    void undoAvailable(bool available);
    void redoAvailable(bool available);
    void copyAvailable(bool available);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    enum class Move {
        nextCharacter,
        previousCharacter,
        nextWord,
        previousWord,
        nextRow,
        previousRow,
        rowStart,
        rowEnd,
        lineStart,
        lineEnd,
        documentStart,
        documentEnd,
        nextPage,
        previousPage
    };
    struct MoveKey {
        QKeySequence::StandardKey key;
        Move move;
        bool select;
    };
    static const std::array<MoveKey, 28> moveKeys_;

    // Editing
    void replaceSelection(QStringView text, MemoEdit::Kind kind);
    void removeSelectionOr(qsizetype from, qsizetype to, MemoEdit::Kind kind);
    void edit(qsizetype position, qsizetype length, QStringView text, MemoEdit::Kind kind);
    MemoText::Spans applyReplacement(qsizetype position, qsizetype length,
                                     const MemoText::Spans &spans);
    void undoOrRedo(bool undoing);
    void afterTextChange(bool couldUndo, bool couldRedo);

    // Keys
    bool applyEditKey(QKeyEvent *event);
    bool applyMoveKey(QKeyEvent *event);
    MemoEdit::Kind deletionKind(qsizetype position, MemoEdit::Kind kind) const;
    qsizetype endOfLineOrBreak();
    bool insertTypedText(QKeyEvent *event);
    bool handlesKey(QKeyEvent *event) const;

    // Caret and selection
    void moveCursor(Move move, bool select);
    qsizetype movedPosition(Move move, bool select, bool &keepsX);
    Move visualMove(Move move);
    qsizetype characterStep(qsizetype position, bool forward);
    qsizetype verticalTarget(qint64 rows);
    qsizetype pageTarget(int direction);
    void setCursor(qsizetype position, bool select);
    void selectRange(qsizetype anchor, qsizetype position);
    void emitCursorSignals(qsizetype oldCursor, qsizetype oldAnchor);
    qsizetype selectionStart() const { return std::min(cursor_, anchor_); }
    qsizetype selectionEnd() const { return std::max(cursor_, anchor_); }
    void restartCaretBlink();
    void copySelectionToClipboard(bool selectionClipboard) const;

    // Geometry
    int visibleRows() const;
    qreal wrapWidth() const;
    MemoRow rowAtY(qreal y);
    qsizetype positionAt(const QPoint &point);
    qsizetype positionInRow(const MemoRow &row, qreal x) const;
    qreal xInRow(const MemoRow &row, qsizetype position) const;
    void scrollRows(qint64 rows);
    void ensureCursorVisible();
    int caretSlotFrom(MemoRow row, int limit) const;
    void updateScrollBar();
    void updateWrapWidth();
    void updateMetrics();
    void scheduleLayoutWork();
    void doLayoutWork();
    void dragScroll();

    // Painting
    void followRowHeight(qreal before);
    void paintRow(QPainter &painter, const MemoRow &row, qreal y);
    void paintShapedRow(QPainter &painter, const MemoRow &row, qreal y, const QTextLayout &shaped);
    qreal selectedBreakWidth(const MemoRow &row) const;
    void paintSelection(QPainter &painter, const MemoRow &row, qreal y);
    void paintText(QPainter &painter, const MemoRow &row, qreal y, const QColor &color);
    void paintCaret(QPainter &painter, const MemoRow &row, qreal y);
    bool holdsCaret(const MemoRow &row) const;

    QString surroundingText(qsizetype &start) const;

    MemoText text_;
    std::unique_ptr<MemoMetrics> metrics_;
    MemoWrapper wrapper_;
    mutable MemoLayout layout_;
    mutable MemoShapedRows shapedRows_;
    MemoBoundaries boundaries_;
    MemoUndoStack undoStack_;
    qsizetype cursor_ = 0;
    qsizetype anchor_ = 0;
    qreal preferredX_ = -1;
    qsizetype top_ = 0;
    bool syncingScrollBar_ = false;
    bool selectingWithMouse_ = false;
    bool caretVisible_ = false;
    QPoint lastMousePoint_;
    QString preedit_;
    QTimer layoutTimer_;
    QTimer caretTimer_;
    QTimer dragScrollTimer_;
    QTimer tripleClickTimer_;
};
