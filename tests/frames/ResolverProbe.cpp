// Starts the workbench where every host name is looked up at a name server that never
// answers, and, as asked, closes a tab whose "Save" fetch waits for its name
// ("close-save"), chooses File > Exit while four tabs' sends wait for theirs
// ("exit-sends"), or clicks "Send" 1,100 times, each at a name of its own, before the
// exit ("burst-sends"), or leaves four lookups behind and has the name server answer
// them before the exit ("abandon-sends"); each step comes once the name server has been asked the
// name or the send has failed. Ends the way the program itself ends, and prints what it did and how
// long the close and the end took. Exits with 3 when the namespace cannot be made.
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "frames/RestFrameUnit.h"
#include "platform/http/HttpClient.h"
#include "platform/memo/Memo.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/ErrorReport.h"
#include "platform/runtime/Thread.h"
#include "platform/widgets/ImageButton.h"
#include "tests/support/SilentNameServerUnit.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

namespace {

constexpr int sendingTabs = 4;
constexpr int burstClicks = 1100;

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

void setAddress(int position, const QString &address) {
    restPanel(position)->findChild<QLineEdit *>(QStringLiteral("restApiEdit_"))->setText(address);
}

QWidget *jsonView(int position) {
    return restPanel(position)->findChild<QWidget *>(QStringLiteral("jsonMemo_"));
}

int entriesIn(const char *directory) {
    const std::filesystem::directory_iterator entries(directory);
    return int(std::distance(begin(entries), end(entries)));
}

QElapsedTimer sinceExit;
QElapsedTimer sinceClose;
std::set<QString> asked;
// The scenario's next step, run on the UI thread after each name first asked.
std::function<void()> whenAsked;
// The names the name server's thread has been asked and the UI thread not yet taken.
// They pass under our own lock, and the posted call carries nothing: the toolkit
// orders it in ways the thread checker cannot see.
std::mutex newlyAskedMutex;
std::vector<QString> newlyAsked;

void takeNewlyAsked() {
    std::vector<QString> names;
    {
        const std::lock_guard lock(newlyAskedMutex);
        names.swap(newlyAsked);
    }
    for (const QString &name : names) {
        asked.insert(name);
        if (whenAsked) {
            whenAsked();
        }
    }
}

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

void sendFromEveryTab(const std::function<QString(int position)> &address) {
    addRestTabs(sendingTabs);
    for (int position = 0; position < sendingTabs; ++position) {
        setAddress(position, address(position));
        clickNamed(position, "sendToggleBox_");
    }
}

QString unansweredAddress(int position) {
    return QStringLiteral("http://%1/").arg(unansweredName(position));
}

bool everyTabAsked() {
    for (int position = 0; position < sendingTabs; ++position) {
        if (asked.count(unansweredName(position)) == 0) {
            return false;
        }
    }
    return true;
}

// Four tabs send; once every name has been asked, File > Exit.
void exitWhileSendsResolve() {
    sendFromEveryTab(&unansweredAddress);
    whenAsked = [] {
        if (everyTabAsked() && !sinceExit.isValid()) {
            chooseExit();
        }
    };
}

// Four tabs send; once every name has been asked, each sends again to an address
// without a name, which ends the lookup of its send before. Once those sends have
// failed and their workers are gone, the name server answers: the lookups left
// behind end on their own threads, letting go of their sockets, and then File > Exit.
class AbandonedLookups : public QObject {
public:
    explicit AbandonedLookups(SilentNameServer &nameServer) : nameServer_(nameServer) {}

    void start() {
        sendFromEveryTab(&unansweredAddress);
        whenAsked = [this] {
            if (everyTabAsked() && !resent_) {
                resent_ = true;
                sendFromEveryTab([](int) { return QStringLiteral("http://127.0.0.1:9/"); });
                startTimer(std::chrono::milliseconds(10));
            }
        };
    }

protected:
    void timerEvent(QTimerEvent *) override {
        if (descriptorsBefore_ < 0 && Thread::runningCount() == 0) {
            descriptorsBefore_ = entriesIn("/proc/self/fd");
            nameServer_.answerEveryQuery();
        } else if (descriptorsBefore_ >= 0 &&
                   entriesIn("/proc/self/fd") <= descriptorsBefore_ - sendingTabs &&
                   !sinceExit.isValid()) {
            std::printf("lookups ended\n");
            chooseExit();
        }
    }

private:
    SilentNameServer &nameServer_;
    bool resent_ = false;
    int descriptorsBefore_ = -1;
};

// Each click ends the lookup of the click before, which is left to wait on its own
// thread; the next click comes once this one's name has been asked, or its send has
// failed for want of threads or descriptors.
class SendBurst {
public:
    void start() {
        QObject::connect(qobject_cast<Memo *>(jsonView(0)), &Memo::textChanged, mainForm,
                         [this] { onViewChanged(); });
        whenAsked = [this] {
            if (asked.count(burstName(clicks_)) == 1) {
                next();
            }
        };
        next();
    }

private:
    static QString burstName(int click) {
        return QStringLiteral("burst%1.never-answered.test").arg(click);
    }

    void next() {
        // The lookups left behind outlive the burst, so the counts only grow: a look
        // now and then finds their peak without slowing every click.
        if (clicks_ % 50 == 0 || clicks_ == burstClicks) {
            mostThreads_ = std::max(mostThreads_, entriesIn("/proc/self/task"));
            mostDescriptors_ = std::max(mostDescriptors_, entriesIn("/proc/self/fd"));
        }
        if (clicks_ == burstClicks) {
            std::printf("burst: %d clicks, %d failed, most threads %d, most descriptors %d\n",
                        clicks_, failed_, mostThreads_, mostDescriptors_);
            QTimer::singleShot(0, mainForm, &chooseExit);
            return;
        }
        ++clicks_;
        setAddress(0, QStringLiteral("http://%1/").arg(burstName(clicks_)));
        jsonView(0)->setProperty("plainText", QString());
        clickNamed(0, "sendToggleBox_");
    }

    void onViewChanged() {
        if (jsonView(0)->property("plainText").toString().startsWith(QStringLiteral("Error: "))) {
            ++failed_;
            QTimer::singleShot(0, mainForm, [this] { next(); });
        }
    }

    int clicks_ = 0;
    int failed_ = 0;
    int mostThreads_ = 0;
    int mostDescriptors_ = 0;
};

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
        std::fprintf(stderr,
                     "usage: resolver_probe close-save|exit-sends|burst-sends|abandon-sends\n");
        return 2;
    }
    ErrorReport::setPresenter([](const QString &, const QString &text) {
        std::fprintf(stderr, "report: %s\n", qPrintable(text));
    });
    SilentNameServer nameServer([](const QString &name) {
        {
            const std::lock_guard lock(newlyAskedMutex);
            newlyAsked.push_back(name);
        }
        QMetaObject::invokeMethod(Application::instance(), [] { takeNewlyAsked(); });
    });
    if (!nameServer.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(nameServer.error()));
        return 3;
    }
    createMainForm();
    mainForm->show();
    SendBurst burst;
    AbandonedLookups abandoned(nameServer);
    if (arguments[1] == QStringLiteral("close-save")) {
        closeTabWhileSaveResolves();
    } else if (arguments[1] == QStringLiteral("burst-sends")) {
        burst.start();
    } else if (arguments[1] == QStringLiteral("abandon-sends")) {
        abandoned.start();
    } else {
        exitWhileSendsResolve();
    }
    const int exitCode = Application::exec();
    finishProgram();
    std::printf("ended %lld ms after the exit\n", static_cast<long long>(sinceExit.elapsed()));
    std::fflush(stdout);
    return exitCode;
}
