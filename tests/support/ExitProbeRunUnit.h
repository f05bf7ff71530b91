#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

class LoopbackServer;

// One run of the exit probe, a program that runs the workbench and chooses File > Exit
// when told to.
struct ExitProbeRun {
    bool ended = false; // false: it did not start, or did not end within the hang bound
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QByteArray output;
    QByteArray errors;
};

// Starts the probe with the arguments, tells it to exit once the server has received
// so many requests, and waits for its end.
ExitProbeRun runExitProbe(const QString &probe, const QStringList &arguments,
                          const LoopbackServer &server, int requests);
