// bench-log-writer: what handing every log line to the operating system costs.
// Prints the time per line of the trial log writer (one write call per line), of a buffered
// file for comparison, and of a write followed by fdatasync (what surviving a power cut would
// take) where the platform has it.

#include "core/logs/LogWriter.h"
#include "kernel/logs/LogLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

QString Line(int i) {
    return bl::loglines::ActiveScroll(QStringLiteral("1.25"), i, i + 3);
}

double PerLineMicroseconds(qint64 nanoseconds, int lines) {
    return static_cast<double>(nanoseconds) / 1000.0 / lines;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int syncedLines = std::min(lines, 500);
    QTemporaryDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/blbench-XXXXXX")
                               : QString());
    QElapsedTimer timer;

    bl::LogWriter writer;
    writer.Open(dir.filePath(QStringLiteral("flushed.txt")));
    timer.start();
    for (int i = 0; i < lines; ++i) {
        writer.AppendLine(Line(i));
    }
    const qint64 flushed = timer.nsecsElapsed();
    writer.Close();

    QFile buffered(dir.filePath(QStringLiteral("buffered.txt")));
    buffered.open(QIODevice::WriteOnly | QIODevice::Truncate);
    timer.restart();
    for (int i = 0; i < lines; ++i) {
        buffered.write((Line(i) + QStringLiteral("\r\n")).toLocal8Bit());
    }
    buffered.close();
    const qint64 bufferedNs = timer.nsecsElapsed();

    std::printf("lines: %d (files in %s)\n", lines, dir.path().toLocal8Bit().constData());
    std::printf("log writer, one write per line: %8.2f us/line\n",
                PerLineMicroseconds(flushed, lines));
    std::printf("buffered file, for comparison:  %8.2f us/line\n",
                PerLineMicroseconds(bufferedNs, lines));
#ifdef Q_OS_UNIX
    QFile synced(dir.filePath(QStringLiteral("synced.txt")));
    synced.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    timer.restart();
    for (int i = 0; i < syncedLines; ++i) {
        synced.write((Line(i) + QStringLiteral("\r\n")).toLocal8Bit());
        ::fdatasync(synced.handle());
    }
    const qint64 syncedNs = timer.nsecsElapsed();
    std::printf("write + fdatasync per line:     %8.2f us/line (%d lines)\n",
                PerLineMicroseconds(syncedNs, syncedLines), syncedLines);
#endif
    return 0;
}
