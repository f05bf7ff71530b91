#include "platform/runtime/Application.h"

#include "platform/runtime/ErrorReport.h"

#include <exception>

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(title));
    setOrganizationName(QString::fromLatin1(title));
    // Ties the windows to the installed desktop entry, for the desktop's icon and name.
    setDesktopFileName(QString::fromLatin1(title));
}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ErrorReport::show(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ErrorReport::show(QStringLiteral("Unknown error"));
    }
    return true;
}
