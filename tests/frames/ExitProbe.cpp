// Runs the workbench through the program's own start and end (runProgram), as a user
// starts it. Once the window is up it sends as many requests as asked (one from each
// of so many tabs, as a newer send of a tab ends its older one) to an address that
// never answers and, when asked, clicks "Save" on so many tabs, each fetch
// starting while the one before still waits, against an address of the test's
// choosing. When a line (or the end) comes on its standard input, it chooses
// File > Exit; the program then ends the way it always does. It prints whether
// anything reached the response views by the time the message loop ended; error
// reports go to the standard error.
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "frames/RestFrameUnit.h"
#include "platform/runtime/ErrorReport.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>

#include <unistd.h>

#include <cstdio>

namespace {

struct Orders {
    QString sendAddress;
    int sends = 0;
    QString saveAddress;
    int saveTabs = 0;
};

Orders orders;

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

void sendRequests() {
    addRestTabs(orders.sends);
    for (int position = 0; position < orders.sends; ++position) {
        TrestFrame *panel = restPanel(position);
        panel->findChild<QLineEdit *>(QStringLiteral("restApiEdit_"))->setText(orders.sendAddress);
        clickNamed(panel, "sendToggleBox_");
    }
}

// Queued before the click that starts a fetch, so that the fetch's anti-freeze runs it
// while that fetch waits: each fetch starts inside the one before.
void startSaveFetch(int position) {
    if (position == orders.saveTabs) {
        return;
    }
    QMetaObject::invokeMethod(
        qApp, [position] { startSaveFetch(position + 1); }, Qt::QueuedConnection);
    clickNamed(restPanel(position), "ToggleBox4");
}

void startSaveFetches() {
    TrestFrame::setSaveAddress(orders.saveAddress);
    addRestTabs(orders.saveTabs);
    startSaveFetch(0);
}

void exitOnInput() {
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(input, &QSocketNotifier::activated, qApp, [input] {
        char line[64];
        [[maybe_unused]] const ssize_t read = ::read(STDIN_FILENO, line, sizeof line);
        input->setEnabled(false);
        mainForm->findChild<QAction *>(QStringLiteral("MenuItem12"))->trigger();
    });
}

void reportViews() {
    bool viewsEmpty = true;
    for (const char *view : {"jsonMemo_", "rawMemo_"}) {
        viewsEmpty = viewsEmpty && restPanel(0)
                                       ->findChild<QWidget *>(QString::fromLatin1(view))
                                       ->property("plainText")
                                       .toString()
                                       .isEmpty();
    }
    std::printf("views %s\n", viewsEmpty ? "empty" : "written");
    std::fflush(stdout);
}

void actOnceShown() {
    if (mainForm == nullptr || !mainForm->isVisible()) {
        QMetaObject::invokeMethod(qApp, &actOnceShown, Qt::QueuedConnection);
        return;
    }
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, &reportViews);
    exitOnInput();
    sendRequests();
    if (orders.saveTabs > 0) {
        startSaveFetches();
    }
}

// Runs as the application object is made, before the program makes its window.
void scheduleActions() {
    QMetaObject::invokeMethod(qApp, &actOnceShown, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(scheduleActions)

int main(int argc, char *argv[]) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: exit_probe URL COUNT [SAVE_URL SAVE_TABS]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    orders.sendAddress = QString::fromLocal8Bit(argv[1]);
    orders.sends = QByteArray(argv[2]).toInt();
    if (argc == 5) {
        orders.saveAddress = QString::fromLocal8Bit(argv[3]);
        orders.saveTabs = QByteArray(argv[4]).toInt();
    }
    ErrorReport::setPresenter([](const QString &, const QString &text) {
        std::fprintf(stderr, "report: %s\n", qPrintable(text));
    });
    return runProgram(argc, argv);
}
