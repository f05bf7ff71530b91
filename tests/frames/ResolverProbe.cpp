// Starts the workbench where every host name is looked up at a name server that never
// answers, and, as asked, either closes a tab whose "Save" fetch waits for its name
// ("close-save") or chooses File > Exit while four tabs' sends wait for theirs
// ("exit-sends"); each step comes once the name server has been asked the names. Ends
// the way the program itself ends, and prints what it did and how long the close and
// the end took. Exits with 3 when the namespace cannot be made.
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "frames/RestFrameUnit.h"
#include "platform/http/HttpClient.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/ErrorReport.h"
#include "platform/widgets/ImageButton.h"
#include "tests/support/SilentNameServerUnit.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <set>

namespace {

constexpr int sendingTabs = 4;

TrestFrame *restPanel(int position) {
    return static_cast<TrestFrame *>(mainForm->restSection().frames()[position]);
}

void clickNamed(int position, const char *name) {
    QTest::mouseClick(restPanel(position)->findChild<QPushButton *>(QString::fromLatin1(name)),
                      Qt::LeftButton);
}

void addRestTabs(int tabs) {
    while (mainForm->restSection().frames().size() < tabs) {
        QTest::mouseClick(mainForm->restSection().controls().addButton, Qt::LeftButton);
    }
}

QString unansweredName(int position) {
    return QStringLiteral("tab%1.never-answered.test").arg(position);
}

QElapsedTimer sinceExit;
QElapsedTimer sinceClose;
std::set<QString> asked;
// The scenario's next step, run on the UI thread after each name first asked.
std::function<void()> whenAsked;

void chooseExit() {
    sinceExit.start();
    mainForm->findChild<QAction *>(QStringLiteral("MenuItem12"))->trigger();
}

// Tab 1 fetches; once its name has been asked, its close button is clicked (from
// inside the fetch, as the user would), and once the tab is gone the program exits.
void closeTabWhileSaveResolves() {
    addRestTabs(2);
    TrestFrame::setSaveAddress(QStringLiteral("http://%1/").arg(unansweredName(1)));
    QObject::connect(restPanel(1), &QObject::destroyed, mainForm, [] {
        std::printf("tab closed %lld ms after the click\n",
                    static_cast<long long>(sinceClose.elapsed()));
        QTimer::singleShot(0, mainForm, &chooseExit);
    });
    whenAsked = [] {
        if (asked.count(unansweredName(1)) == 1 && !sinceClose.isValid()) {
            sinceClose.start();
            QTest::mouseClick(mainForm->restSection().removeButtons()[1], Qt::LeftButton);
        }
    };
    QTimer::singleShot(0, mainForm, [] { clickNamed(1, "ToggleBox4"); });
}

// Four tabs send; once every name has been asked, File > Exit.
void exitWhileSendsResolve() {
    addRestTabs(sendingTabs);
    for (int position = 0; position < sendingTabs; ++position) {
        restPanel(position)
            ->findChild<QLineEdit *>(QStringLiteral("restApiEdit_"))
            ->setText(QStringLiteral("http://%1/").arg(unansweredName(position)));
        clickNamed(position, "sendToggleBox_");
    }
    whenAsked = [] {
        for (int position = 0; position < sendingTabs; ++position) {
            if (asked.count(unansweredName(position)) == 0) {
                return;
            }
        }
        if (!sinceExit.isValid()) {
            chooseExit();
        }
    };
}

} // namespace

int main(int argc, char *argv[]) {
    const QString failure = enterNamespaceWithLocalNameServer();
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "no namespace with a silent name server: %s\n", qPrintable(failure));
        return 3;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    HttpClient::initGlobal();
    Application application(argc, argv);
    const QStringList arguments = Application::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: resolver_probe close-save|exit-sends\n");
        return 2;
    }
    ErrorReport::setPresenter([](const QString &, const QString &text) {
        std::fprintf(stderr, "report: %s\n", qPrintable(text));
    });
    const SilentNameServer nameServer([](const QString &name) {
        QMetaObject::invokeMethod(Application::instance(), [name] {
            asked.insert(name);
            whenAsked();
        });
    });
    if (!nameServer.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(nameServer.error()));
        return 3;
    }
    createMainForm();
    mainForm->show();
    if (arguments[1] == QStringLiteral("close-save")) {
        closeTabWhileSaveResolves();
    } else {
        exitWhileSendsResolve();
    }
    const int exitCode = Application::exec();
    finishProgram();
    std::printf("ended %lld ms after the exit\n", static_cast<long long>(sinceExit.elapsed()));
    std::fflush(stdout);
    return exitCode;
}
