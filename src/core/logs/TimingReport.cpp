/*
 * Turns one trial's timing into a line of text and into a CSV row, and adds the row to the log
 * folder's timing file. The row passes through stages whose order matters: the path is refused if
 * it is an input of the run or no regular file, what the file holds is compared with the header,
 * and then the row is written. A refusal or failure comes back as text for the caller to show, an
 * empty text as success. When a write fails part way, the file is cut back to the length it had
 * before.
 */
#include "core/logs/TimingReport.h"

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/ProtectedInputs.h"
#include "core/common/RuntimeError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bl {

namespace {

// Three decimals with a decimal point whatever the regional settings, as QString::number uses the
// C locale: 1.2 gives "1.200".
QString Ms(double value) {
    return QString::number(value, 'f', 3);
}

}  // namespace

// All values go in through one arg call, so a "%1" inside a log file's name is not taken for a
// placeholder.
QString TimingRow::Summary() const {
    return QStringLiteral(
               "timing of %1: %2 ticks in %3 ms, longest stall between ticks %4 ms, %5 "
               "wheel events, %6 pictures shown (median %7 ms, max %8 ms)")
        .arg(logFile, QString::number(ticks), QString::number(elapsedMs), Ms(longestTickGapMs),
             QString::number(wheelEvents), QString::number(picturesShown), Ms(medianShowMs),
             Ms(maxShowMs));
}

QString TimingFilePath(const QString& folder) {
    return folder + QStringLiteral("/timing.csv");
}

QString AppendTimingRow(const QString& folder, const TimingRow& row,
                        const ProtectedInputs* inputs) {
    const QString path = TimingFilePath(folder);
    CsvRows table{CsvColumns({"date_time", "log_file", "condition", "ticks", "elapsed_ms",
                              "longest_tick_gap_ms", "wheel_events", "pictures_shown",
                              "median_show_ms", "max_show_ms"},
                             {"date_time", "log_file", "condition"}),
                  {}};
    // The table has no rows yet, so this text is the header alone, to compare the file with.
    const QByteArray header = CsvText(table);
    if (const QString problem = inputs != nullptr ? inputs->InputProblem(path) : QString();
        !problem.isEmpty()) {
        return problem;
    }
    if (const QString kind = NonRegularKind(path); !kind.isEmpty()) {
        return QStringLiteral("it is %1, not a regular file").arg(kind);
    }
    QByteArray earlier;
    if (QFileInfo::exists(path)) {
        try {
            // Asks for no more than the header's length, so a file with rows behind its header
            // still compares equal below.
            earlier = ReadRegularFile(path, QStringLiteral("timing file"), header.size());
        } catch (const RuntimeError& error) {
            return DetailOf(error);
        }
        // An empty file counts as new and gets the header; one cut off within the header is
        // refused.
        if (!earlier.isEmpty() && earlier != header) {
            return QStringLiteral(
                       "it does not begin with the timing header but with \"%1\", so "
                       "it is some other file and no row is added to it")
                .arg(Excerpt(SplitLines(earlier).value(0)));
        }
    }
    table.rows.push_back({row.dateTime, row.logFile, row.condition,
                          QString::number(static_cast<qlonglong>(row.ticks)),
                          QString::number(static_cast<qlonglong>(row.elapsedMs)),
                          Ms(row.longestTickGapMs), QString::number(row.wheelEvents),
                          QString::number(row.picturesShown), Ms(row.medianShowMs),
                          Ms(row.maxShowMs)});
    const QByteArray text = CsvText(table, earlier.isEmpty());
#ifdef Q_OS_UNIX
    // Appended, not rewritten: two programs on one folder both keep their rows.
    const int fd = ::open(PathBytes(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return SystemErrorText(errno);
    }
    struct stat status {};
    // Asked again of the open descriptor, since the name may stand for something else by now.
    // O_NONBLOCK keeps the open itself from waiting on a FIFO.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return QStringLiteral("it is not a regular file");
    }
    const off_t before = status.st_size;
    qsizetype done = 0;
    QString problem = WriteAllBytes(fd, text, &done);
    // EINVAL means that this kind of file cannot be synced, which is accepted. After another sync
    // error the row is cut off again although all of it was written, so a reported problem does
    // not leave a row behind.
    if (problem.isEmpty() && ::fsync(fd) != 0 && errno != EINVAL) {
        problem = SystemErrorText(errno);
    }
    if (!problem.isEmpty() && done > 0) {
        // The part of the row that did reach the file is cut off again.
        if (::ftruncate(fd, before) != 0) {
            problem += QStringLiteral("; the part written could not be cut off again");
        }
    }
    ::close(fd);
    return problem;
#else
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return file.errorString();
    }
    const qint64 before = file.size();
    if (file.write(text) != text.size() || !file.flush()) {
        // Taken before the resize, which can replace the error text.
        const QString problem = file.errorString();
        file.resize(before);
        return problem;
    }
    return {};
#endif
}

}  // namespace bl
