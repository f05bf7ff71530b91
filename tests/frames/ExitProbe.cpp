// Starts the workbench, sends as many requests as asked to an address that never
// answers, chooses File > Exit a second later and ends the way the program itself
// ends. Prints whether anything reached the response views meanwhile.
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "frames/RestFrameUnit.h"
#include "platform/http/HttpClient.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Thread.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    HttpClient::initGlobal();
    Application application(argc, argv);
    const QStringList arguments = Application::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: exit_probe URL COUNT\n");
        return 2;
    }
    createMainForm();
    mainForm->show();
    auto *panel = static_cast<TrestFrame *>(mainForm->restSection().frames()[0]);
    panel->findChild<QLineEdit *>(QStringLiteral("restApiEdit_"))->setText(arguments[1]);
    auto *send = panel->findChild<QPushButton *>(QStringLiteral("sendToggleBox_"));
    for (int i = 0; i < arguments[2].toInt(); ++i) {
        QTest::mouseClick(send, Qt::LeftButton);
    }
    QTimer::singleShot(1000, mainForm, [] {
        mainForm->findChild<QAction *>(QStringLiteral("MenuItem12"))->trigger();
    });
    const int exitCode = Application::exec();
    const bool viewsEmpty = panel->findChild<QWidget *>(QStringLiteral("jsonMemo_"))
                                ->property("plainText")
                                .toString()
                                .isEmpty();
    finishProgram();
    std::printf("views %s\n", viewsEmpty ? "empty" : "written");
    return exitCode;
}
