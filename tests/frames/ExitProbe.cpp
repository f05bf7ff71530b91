// Starts the workbench, sends as many requests as asked (one from each of so many
// tabs) to an address that never answers, and, when asked, clicks "Save" on so many tabs, each
// fetch starting while the one before still waits, against an address of the test's choosing. A
// second later it chooses File > Exit and ends the way the program itself ends. Prints whether
// anything reached the response views meanwhile and how long the end took after the close; error
// reports go to the standard error.
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "frames/RestFrameUnit.h"
#include "platform/http/HttpClient.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/ErrorReport.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

TrestFrame *restPanel(int position) {
    return static_cast<TrestFrame *>(mainForm->restSection().frames()[position]);
}

void clickNamed(QWidget *panel, const char *name) {
    QTest::mouseClick(panel->findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
}

void addRestTabs(int tabs) {
    while (mainForm->restSection().frames().size() < tabs) {
        QTest::mouseClick(mainForm->restSection().controls().addButton, Qt::LeftButton);
    }
}

// One send from each of so many tabs: a newer send of a tab would end its older one.
void sendRequests(const QString &address, int count) {
    addRestTabs(count);
    for (int position = 0; position < count; ++position) {
        TrestFrame *panel = restPanel(position);
        panel->findChild<QLineEdit *>(QStringLiteral("restApiEdit_"))->setText(address);
        clickNamed(panel, "sendToggleBox_");
    }
}

// The fetches run from the event loop, each inside the one before.
void startNestedSaveFetches(const QString &address, int tabs) {
    TrestFrame::setSaveAddress(address);
    addRestTabs(tabs);
    for (int position = 0; position < tabs; ++position) {
        QTimer::singleShot(100 * (position + 1), mainForm,
                           [position] { clickNamed(restPanel(position), "ToggleBox4"); });
    }
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    HttpClient::initGlobal();
    Application application(argc, argv);
    const QStringList arguments = Application::arguments();
    if (arguments.size() != 3 && arguments.size() != 5) {
        std::fprintf(stderr, "usage: exit_probe URL COUNT [SAVE_URL SAVE_TABS]\n");
        return 2;
    }
    ErrorReport::setPresenter([](const QString &, const QString &text) {
        std::fprintf(stderr, "report: %s\n", qPrintable(text));
    });
    createMainForm();
    mainForm->show();
    sendRequests(arguments[1], arguments[2].toInt());
    if (arguments.size() == 5) {
        startNestedSaveFetches(arguments[3], arguments[4].toInt());
    }
    QElapsedTimer sinceClose;
    QTimer::singleShot(1000, mainForm, [&sinceClose] {
        sinceClose.start();
        mainForm->findChild<QAction *>(QStringLiteral("MenuItem12"))->trigger();
    });
    const int exitCode = Application::exec();
    bool viewsEmpty = true;
    for (const char *view : {"jsonMemo_", "rawMemo_"}) {
        viewsEmpty = viewsEmpty && restPanel(0)
                                       ->findChild<QWidget *>(QString::fromLatin1(view))
                                       ->property("plainText")
                                       .toString()
                                       .isEmpty();
    }
    finishProgram();
    std::printf("views %s\n", viewsEmpty ? "empty" : "written");
    std::printf("ended %lld ms after the close\n", static_cast<long long>(sinceClose.elapsed()));
    return exitCode;
}
