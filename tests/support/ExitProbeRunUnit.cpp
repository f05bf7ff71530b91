#include "tests/support/ExitProbeRunUnit.h"

#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/TestSupport.h"

ExitProbeRun runExitProbe(const QString &probe, const QStringList &arguments,
                          const LoopbackServer &server, int requests) {
    ExitProbeRun run;
    QProcess program;
    program.start(probe, arguments);
    if (!program.waitForStarted(hangBoundMs)) {
        return run;
    }
    // The requests are in flight, and every fetch waits, before the exit comes; should
    // they never all arrive, the exit comes anyway and the test's count fails.
    server.waitForRequests(requests, hangBound);
    program.write("exit\n");
    program.waitForBytesWritten(hangBoundMs);
    program.closeWriteChannel();
    run.ended = program.waitForFinished(hangBoundMs);
    if (!run.ended) {
        program.kill();
        program.waitForFinished(hangBoundMs);
    }
    run.status = program.exitStatus();
    run.code = program.exitCode();
    run.output = program.readAllStandardOutput();
    run.errors = program.readAllStandardError();
    return run;
}
