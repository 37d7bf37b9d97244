// Fuzz target: any bytes as a replay script, loaded by a passive trial's Start and replayed
// with a subject who answers every prompt. Only run-time errors may come out of it.

#include "core/common/RuntimeError.h"

#include "DesktopTrials.h"
#include "FileSupport.h"
#include "kernel/FakeView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // In memory where the system has it: every input writes and syncs a log.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/fuzz-replay-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz-replay-XXXXXX"));
    static bl::test::ManualCounter clock;
    // Each input starts afresh: the log of the last one is no earlier session to keep.
    QFile::remove(dir.filePath(QStringLiteral("p.txt")));
    bl::test::WriteFile(
        dir.filePath(QStringLiteral("r.txt")),
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    bl::test::FakeView screen;
    bl::DesktopPassiveTrial trial(
        screen, bl::TrialEnvironment{dir.path(), bl::NumberFormat::English(), &clock, {}, {}, {}});
    try {
        trial.Prepare();
        bl::TrialParameters parameters;
        parameters.logFile = "\\p.txt";
        parameters.replayFile = "\\r.txt";
        trial.Start(parameters);
        for (int tick = 0; tick < 5000 && screen.ends == 0; ++tick) {
            if (trial.ticking()) {
                trial.Tick();
            } else if (trial.wheelEnabled()) {
                trial.MouseWheel(0, tick % 2 == 0 ? 120 : -360, 0, 0);
                trial.SetBoundary();
                trial.Submit();
            } else {
                trial.Continue();
            }
        }
    } catch (const bl::RuntimeError&) {
        // Bad input ends in a run-time error with a message; that is the expected outcome.
    }
    return 0;
}
