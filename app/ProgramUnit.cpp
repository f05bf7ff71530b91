#include "app/ProgramUnit.h"

#include "app/MainformUnit.h"
#include "platform/http/HttpClient.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Thread.h"

#include <QIcon>

#include <array>
#include <string>

namespace {

// The command line the application object is given: the program's name alone. The
// program takes no options, and the toolkit's own (a mirrored layout, a window
// geometry or title, a style) would otherwise change the window. The application
// object keeps both references for its whole life, hence the statics.
struct ProgramNameOnly {
    explicit ProgramNameOnly(const char *programName)
        : name(programName != nullptr ? programName : Application::title) {}

    ProgramNameOnly(const ProgramNameOnly &) = delete;
    ProgramNameOnly &operator=(const ProgramNameOnly &) = delete;

    std::string name;
    std::array<char *, 2> argv{name.data(), nullptr};
    int argc = 1;
};

} // namespace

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
    static ProgramNameOnly commandLine(argc > 0 ? argv[0] : nullptr);
    HttpClient::initGlobal();
    Application application(commandLine.argc, commandLine.argv.data());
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
