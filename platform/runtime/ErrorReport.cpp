/*
 * Shows an error captioned with the application's name, through a replaceable presenter or, when
 * none is set, a modal critical message box over the active window.
 */
#include "platform/runtime/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

namespace {

ErrorReport::Presenter &presenter() {
    // Made on first use; it stays empty until setPresenter gives it a function.
    static ErrorReport::Presenter current;
    return current;
}

void showMessageBox(const QString &caption, const QString &text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

} // namespace

void ErrorReport::show(const QString &text) {
    const QString caption = QApplication::applicationName();
    if (presenter()) {
        presenter()(caption, text);
    } else {
        showMessageBox(caption, text);
    }
}

ErrorReport::Presenter ErrorReport::setPresenter(Presenter replacement) {
    return std::exchange(presenter(), std::move(replacement));
}
