#include "frames/AddressField.h"

#include "platform/runtime/ErrorReport.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

namespace {

// The menu's "Paste": by its name where Qt gives one, else by its text, which Qt
// writes as the translation of "&Paste" and then the key, after a tab.
QAction *pasteActionOf(const QMenu &menu) {
    const QString text = QCoreApplication::translate("QLineEdit", "&Paste");
    for (QAction *action : menu.actions()) {
        if (action->objectName() == QLatin1String("edit-paste") ||
            action->text().section(QLatin1Char('\t'), 0, 0) == text) {
            return action;
        }
    }
    return nullptr;
}

// Stands in front of the field's own handling of the ways text comes in whole: the
// paste key, the context menu's "Paste", the middle button and a drop.
class LongTextGuard : public QObject {
public:
    explicit LongTextGuard(QLineEdit *field) : QObject(field), field_(field) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != field_) {
            return false;
        }
        switch (event->type()) {
        case QEvent::KeyPress:
            return static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste) &&
                   refuses(QGuiApplication::clipboard()->text(), Insert::OverSelection);
        case QEvent::MouseButtonRelease:
            return static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton &&
                   QGuiApplication::clipboard()->supportsSelection() &&
                   refuses(QGuiApplication::clipboard()->text(QClipboard::Selection),
                           Insert::BesideSelection);
        case QEvent::Drop:
            return refusesDrop(static_cast<QDropEvent *>(event));
        case QEvent::ContextMenu:
            showMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        default:
            return false;
        }
    }

private:
    enum class Insert { OverSelection, BesideSelection };

    // Whether the text would not fit; it is then reported, and the field is left as
    // it was.
    bool refuses(const QString &text, Insert insert) const {
        const qsizetype kept =
            field_->text().size() -
            (insert == Insert::OverSelection ? field_->selectedText().size() : 0);
        if (kept + text.size() <= field_->maxLength()) {
            return false;
        }
        ErrorReport::show(QStringLiteral("The text is not pasted: it is %1 characters long, and "
                                         "the address field holds at most %2 characters.")
                              .arg(text.size())
                              .arg(field_->maxLength()));
        return true;
    }

    // Text dragged within the field only moves.
    bool refusesDrop(QDropEvent *drop) const {
        if (drop->source() == field_ || !drop->mimeData()->hasText() ||
            !refuses(drop->mimeData()->text(), Insert::BesideSelection)) {
            return false;
        }
        drop->ignore();
        return true;
    }

    // The field's own menu, whose "Paste" goes through the same check; the menu
    // deletes itself once closed, as the field's would.
    void showMenu(const QPoint &at) const {
        QMenu *menu = field_->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (QAction *paste = pasteActionOf(*menu)) {
            disconnect(paste, &QAction::triggered, field_, nullptr);
            connect(paste, &QAction::triggered, field_, [this] {
                if (!refuses(QGuiApplication::clipboard()->text(), Insert::OverSelection)) {
                    field_->paste();
                }
            });
        }
        menu->popup(at);
    }

    QLineEdit *field_;
};

} // namespace

void AddressField::limit(QLineEdit *field) {
    field->setMaxLength(longestText);
    field->installEventFilter(new LongTextGuard(field));
}
