// Starts the workbench as a user does, with the command line it was given. Once the
// window is up it prints what the user sees of it (layout direction, title, size,
// style) and what the application object was told, then closes the window.
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"

#include <QApplication>
#include <QStyle>
#include <QWindow>

#include <cstdio>

namespace {

void reportOnceShown() {
    if (mainForm == nullptr || !mainForm->isVisible()) {
        QMetaObject::invokeMethod(qApp, &reportOnceShown, Qt::QueuedConnection);
        return;
    }
    // The native window's title and size: the toolkit's window options act on those.
    const QWindow *window = mainForm->windowHandle();
    std::printf("direction %s, title %s, size %dx%d, style %s, arguments %lld\n",
                mainForm->layoutDirection() == Qt::LeftToRight ? "ltr" : "rtl",
                qPrintable(window->title()), window->width(), window->height(),
                qPrintable(QApplication::style()->name()),
                static_cast<long long>(QApplication::arguments().size()));
    mainForm->close();
}

// Runs as the application object is made, before the program makes its window.
void scheduleReport() {
    QMetaObject::invokeMethod(qApp, &reportOnceShown, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(scheduleReport)

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return runProgram(argc, argv);
}
