// Starts the workbench as a user does, with the command line it was given, in the
// environment of the test that starts it. Once the window is up it prints what the
// user sees of it (layout direction, title, size, style, platform, scale, font) and
// what the application object was told, then closes the window.
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"

#include <QApplication>
#include <QFontInfo>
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
    const QFontInfo font(QApplication::font());
    std::printf("direction %s, title %s, size %dx%d, style %s, platform %s, scale %g, font %s "
                "%dpx, arguments %lld\n",
                mainForm->layoutDirection() == Qt::LeftToRight ? "ltr" : "rtl",
                qPrintable(window->title()), window->width(), window->height(),
                qPrintable(QApplication::style()->name()),
                qPrintable(QGuiApplication::platformName()), window->devicePixelRatio(),
                qPrintable(font.family()), font.pixelSize(),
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
    return runProgram(argc, argv);
}
