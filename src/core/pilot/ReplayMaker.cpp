#include "core/pilot/ReplayMaker.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/ScriptReader.h"
#include "core/trial/FilePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace bl {

namespace {

QByteArray ReadWhole(const QString& path, const QString& what) {
    QFile file;
    OpenForReading(file, path, what);
    return file.readAll();
}

}  // namespace

QByteArray ReplayScriptOf(const QByteArray& activeLog, const QString& logName, bool* hasEnd) {
    const QList<QByteArray> lines = SplitLines(activeLog);
    const char* header[] = {"start", "x ", "epsilon ", "Nq ", "Nmaxblock ", "delta "};
    for (int i = 0; i < 6; ++i) {
        const bool ok =
            i < lines.size() && (i == 0 ? lines[i] == header[i] : lines[i].startsWith(header[i]));
        if (!ok) {
            throw RuntimeError(
                ErrorKind::InvalidArgument,
                QStringLiteral("%1, line %2: \"%3\" where an active trial log has \"%4...\"; only "
                               "an active trial log (start, x, epsilon, Nq, Nmaxblock, delta) "
                               "makes a replay script.")
                    .arg(logName, QString::number(i + 1),
                         i < lines.size() ? Excerpt(lines[i]) : QStringLiteral("(end of file)"),
                         QString::fromLatin1(header[i]).trimmed()));
        }
    }
    QByteArray replay;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        line.replace(',', '.');
        replay += line + "\r\n";
    }
    if (hasEnd != nullptr) {
        *hasEnd = lines.last() == "end";
    }
    return replay;
}

QString DefaultReplayPath(const QString& activeLog) {
    const QFileInfo info(activeLog);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-replay.txt"));
}

QByteArray YokedLogName(const QByteArray& activeLogName, const QString& pattern) {
    const qsizetype slash =
        std::max(activeLogName.lastIndexOf('\\'), activeLogName.lastIndexOf('/'));
    const QByteArray folder = activeLogName.left(slash + 1);
    QByteArray base = activeLogName.mid(slash + 1);
    QByteArray extension;
    if (const qsizetype dot = base.lastIndexOf('.'); dot > 0) {
        extension = base.mid(dot);
        base = base.left(dot);
    }
    if (pattern.isEmpty()) {
        return folder + base + "-yoked" + extension;
    }
    QString name = pattern;
    name.replace(QStringLiteral("{name}"), QString::fromLocal8Bit(base));
    return name.toLocal8Bit();
}

YokeResult YokeExperiment(const QString& script, const QString& home, const QString& pattern) {
    YokeResult result;
    ScriptReader reader(script);
    const int16_t count = reader.ReadTrialCount();
    QByteArray blocks;
    for (int trial = 1; trial <= count; ++trial) {
        const TrialParameters p = reader.ReadBlock(trial);
        if (!p.IsActive()) {
            continue;
        }
        const QString log = ProgramFilePath(home, p.logFile);
        if (!QFileInfo(log).isFile()) {
            result.findings.Warning(script, 0,
                                    QStringLiteral("trial %1 is skipped: its log %2 does not "
                                                   "exist (has it run?).")
                                        .arg(QString::number(trial), log));
            continue;
        }
        bool hasEnd = false;
        const QByteArray replay =
            ReplayScriptOf(ReadWhole(log, QStringLiteral("trial log")), log, &hasEnd);
        if (!hasEnd) {
            result.findings.Warning(log, 0,
                                    QStringLiteral("the log has no \"end\" line: trial %1 did "
                                                   "not finish, and its replay stops where it "
                                                   "did.")
                                        .arg(QString::number(trial)));
        }
        const QString replayPath = DefaultReplayPath(log);
        QFile existing(replayPath);
        if (existing.exists()) {
            if (!existing.open(QIODevice::ReadOnly) || existing.readAll() != replay) {
                throw RuntimeError(ErrorKind::PathFileAccessError,
                                   QStringLiteral("%1 exists and is not the replay script of %2; "
                                                  "it is left as it is. Move it away and yoke "
                                                  "again.")
                                       .arg(replayPath, log));
            }
        } else {
            if (const QString problem = WriteWholeFile(replayPath, replay); !problem.isEmpty()) {
                throw RuntimeError(
                    ErrorKind::PathFileAccessError,
                    QStringLiteral("%1 cannot be written: %2.").arg(replayPath, problem));
            }
        }
        result.replayScripts << replayPath;
        // The replay's name as the script gives it: relative to the home folder.
        const QByteArray slash = p.logFile.contains('\\') ? "\\" : "/";
        QByteArray replayName = QDir(home).relativeFilePath(replayPath).toLocal8Bit();
        if (slash == "\\") {
            replayName.replace('/', '\\');
        }
        blocks += QByteArray("yoked to trial ") + QByteArray::number(trial) + " (" + p.logFile +
                  ")\r\nPassive\r\n" + YokedLogName(p.logFile, pattern) + "\r\n" + slash +
                  replayName + "\r\n-\r\n-\r\n-\r\n-\r\n-\r\n";
        ++result.trials;
    }
    result.script = QByteArray::number(result.trials) + "\r\n" + blocks;
    return result;
}

}  // namespace bl
