#include "frames/RestFrameUnit.h"

#include "ui_RestFrameUnit.h"

namespace {

// The index of the first item whose text equals the whole text, letter case aside,
// or -1. Nothing is trimmed: "DELETE " names no method.
int indexOfMethod(const QComboBox &selector, const QString &text) {
    for (int index = 0; index < selector.count(); ++index) {
        if (QString::compare(text, selector.itemText(index), Qt::CaseInsensitive) == 0) {
            return index;
        }
    }
    return -1;
}

} // namespace

TrestFrame::TrestFrame(QWidget *parent) : Frame(parent), ui(new Ui::TrestFrame) {
    ui->setupUi(this);
    // What the user types stays as typed: an inline completion would turn "P" into
    // "POST" and so choose a method the user has not named.
    ui->restCommandComboBox_->setCompleter(nullptr);
}

TrestFrame::~TrestFrame() = default;

void TrestFrame::restCommandComboBox_OnChange() {
    commandIndex_ =
        indexOfMethod(*ui->restCommandComboBox_, ui->restCommandComboBox_->currentText());
}

void TrestFrame::showResponse(const QString &text) {
    ui->jsonMemo_->setPlainText(text);
    ui->rawMemo_->setPlainText(text);
}

void TrestFrame::FrameClick() {}

void TrestFrame::IdHTTP1Connected() {}

void TrestFrame::rawMemo_Change() {}

void TrestFrame::TabSheet19ContextPopup() {}

void TrestFrame::sendToggleBox_Change() {}

void TrestFrame::ToggleBox4Change() {}
