#include "app/ProgramUnit.h"

#include "app/MainformUnit.h"
#include "platform/http/HttpClient.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Thread.h"

#include <QIcon>

void createMainForm() {
    new TmainForm();
}

void destroyMainForm() {
    delete mainForm.data();
}

void finishProgram() {
    // Requests still in flight are abandoned: their transfers end at once, and their
    // answers would find no window.
    Thread::closeHandOver();
    HttpClient::abortAll();
    Thread::waitForAll();
    destroyMainForm();
}

int runProgram(int argc, char *argv[]) {
    HttpClient::initGlobal();
    Application application(argc, argv);
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/app/quorin-%1.png").arg(size), QSize(size, size));
    }
    Application::setWindowIcon(icon);
    createMainForm();
    mainForm->show();
    const int exitCode = Application::exec();
    finishProgram();
    return exitCode;
}
