/*
 * Turns active trials into material for passive ones: a replay script is an active trial's log
 * without its first line and with decimal points. That log comes either from a finished run, when
 * a whole experiment is yoked, or from a simulated trial whose learner asks uniform queries; both
 * go through ReplayScriptOf, which refuses unsuitable logs by throwing. Yoking has two stages:
 * YokeExperiment reads and decides everything in memory, then WriteYokeFiles puts the replays and
 * folders on disk. A log refused halfway through an experiment therefore leaves the disk as it
 * was.
 */
#include "core/pilot/ReplayMaker.h"

#include "core/logs/LogFiles.h"
#include "kernel/passive/ReplayTable.h"

#include "core/common/FileAccess.h"
#include "core/common/ProtectedInputs.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/ScriptReader.h"
#include "core/pilot/Simulation.h"
#include "core/trial/FilePaths.h"
#include "kernel/logs/LogFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace bl {

// Checks the whole log before converting any of it, and throws on the first line that doesn't fit.
// `logName` serves only the messages. `hasEnd` may be null; a log without an end is still
// converted, and the caller decides what to make of it.
QByteArray ReplayScriptOf(const QByteArray& activeLog, const QString& logName, bool* hasEnd) {
    const QList<QByteArray> lines = SplitLines(activeLog);
    for (int i = 0; i < 6; ++i) {
        const char* key = i == 0 ? kStartLine : kHeaderKeys[static_cast<std::size_t>(i - 1)];
        const bool ok =
            i == 0
                ? !lines.isEmpty() && lines[0] == kStartLine
                : !HeaderField(lines, static_cast<HeaderKey>(i - 1), HeaderOf::TrialLog).isEmpty();
        if (!ok) {
            throw RuntimeErrorOf(
                ErrorKind::InvalidArgument,
                QStringLiteral("%1, line %2: \"%3\" where an active trial log has \"%4...\"; only "
                               "an active trial log (start, x, epsilon, Nq, Nmaxblock, delta) "
                               "makes a replay script.")
                    .arg(logName, QString::number(i + 1),
                         i < lines.size() ? Excerpt(lines[i]) : QStringLiteral("(end of file)"),
                         QLatin1String(key)));
        }
    }
    // A passive log has the same header: its own lines tell it apart. An active log's "scroll"
    // and "boundary" lines carry a tick count and the ms, a passive log's only the ms, and only
    // a passive log has "continue".
    bool answers = false;
    // Starts behind the six header lines, which the loop above has already checked. One query
    // anywhere is enough to count as an answer.
    for (qsizetype i = 6; i < lines.size(); ++i) {
        const LogLine line = ParseLogLine(lines[i]);
        const bool passiveLine =
            line.kind == EventKind::Continue ||
            ((line.kind == EventKind::Scroll || line.kind == EventKind::Boundary) &&
             line.words.size() == 3);
        if (passiveLine) {
            throw RuntimeErrorOf(
                ErrorKind::InvalidArgument,
                QStringLiteral("%1, line %2: \"%3\" is a line of a passive trial log; only an "
                               "active trial log makes a replay script (a replay of a replay "
                               "would show the next subject no answers).")
                    .arg(logName, QString::number(i + 1), Excerpt(lines[i])));
        }
        answers = answers || line.kind == EventKind::Query;
    }
    if (!answers) {
        throw RuntimeErrorOf(ErrorKind::InvalidArgument,
                             QStringLiteral("%1 has no \"query\" line: the trial ended before its "
                                            "first answer, so its replay would show the next "
                                            "subject nothing.")
                                 .arg(logName));
    }
    // Starts at 1 because the replay leaves out the start line and begins with the x header. A log
    // written with decimal commas becomes one with points, so 1,25 turns into 1.25, and each line
    // ends in CR LF whatever ending the log had.
    QByteArray replay;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        line.replace(',', '.');
        replay += line + "\r\n";
    }
    if (hasEnd != nullptr) {
        *hasEnd = LogHasEnded(lines);
    }
    return replay;
}

// Returns the first problem found, or an empty string when the settings can be simulated. The
// ranges of epsilon, x and delta are written as negated comparisons so that NaN, which fails every
// comparison, is refused as well.
QString UniformQueryReplayProblem(const UniformQueryReplay& settings) {
    if (!(settings.epsilon >= 0.0f && settings.epsilon <= 1.0f)) {
        return QStringLiteral("--epsilon is the chance that an answer is wrong: from 0 to 1.");
    }
    if (!(std::fabs(settings.x) <= 8.0f)) {
        return QStringLiteral("--x is the true boundary on the scale: from -8 to 8.");
    }
    if (settings.nq < 1) {
        return QStringLiteral("--nq is a whole number from 1 to 32767.");
    }
    if (settings.blocks < 1 || settings.blocks > kMaxReplayBlocks) {
        return QStringLiteral(
                   "--blocks is a whole number from 1 to %1: a trial holds at most %1 "
                   "estimates.")
            .arg(kMaxReplayBlocks);
    }
    // Each factor may be in range while the product is too large. It is computed in 64 bits so
    // that it cannot overflow before it is compared.
    if (static_cast<int64_t>(settings.nq) * settings.blocks > kMaxReplayAnswers) {
        return QStringLiteral(
                   "--nq times --blocks is at most %1 answers: a replay script "
                   "holds at most 100000 rows.")
            .arg(kMaxReplayAnswers);
    }
    // Infinity passes the first test, so it needs the second.
    if (!(settings.delta >= 0.0f) || !std::isfinite(settings.delta)) {
        return QStringLiteral("--delta is 0 or more.");
    }
    return {};
}

// Simulates one active trial in memory and converts its log just as a real one, so the replay has
// the same form. Throws for settings out of range, and for a result with more rows than a replay
// table holds, which is known only after the simulation.
QByteArray UniformQueryReplayScript(const UniformQueryReplay& settings) {
    if (const QString problem = UniformQueryReplayProblem(settings); !problem.isEmpty()) {
        throw RuntimeErrorOf(ErrorKind::InvalidArgument, problem);
    }
    TrialParameters trial;
    trial.condition = TrialKindText(TrialKind::Active);
    trial.logFile = "/random-replay-log.txt";
    trial.x = settings.x;
    trial.epsilon = settings.epsilon;
    trial.Nq = settings.nq;
    trial.Nmaxblock = settings.blocks;
    trial.delta = settings.delta;
    SimulationOptions options;
    options.format = NumberFormat::English();
    options.learner.kind = Learner::UniformQueries;
    options.seed = settings.seed;
    options.checkPictures = false;
    options.logsInMemory = true;
    // One trial goes in, so the front element read below is its result.
    const std::vector<SimulatedTrial> run = SimulateTrials({trial}, options);
    bool hasEnd = false;
    QByteArray replay =
        ReplayScriptOf(run.front().logText, QStringLiteral("the random replay's log"), &hasEnd);
    // Its rows depend on the draws (the wheel's steps between the values): a replay the
    // passive trial cannot load is never written.
    if (const qsizetype rows = SplitLines(replay).size(); rows > ReplayTable::kCapacity) {
        throw RuntimeErrorOf(
            ErrorKind::InvalidArgument,
            QStringLiteral("the random replay would have %1 rows (its answers and "
                           "the wheel steps between them), and a replay holds at "
                           "most %2: give fewer --blocks or --nq.")
                .arg(QString::number(rows), QString::number(ReplayTable::kCapacity)));
    }
    return replay;
}

// Puts the replay beside its log. Only the last extension is dropped: s01.a.txt gives
// s01.a-replay.txt.
QString DefaultReplayPath(const QString& activeLog) {
    const QFileInfo info(activeLog);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-replay.txt"));
}

// Without a pattern the yoked log stays in the active log's folder with its extension:
// "\logs\s01.txt" gives "\logs\s01-yoked.txt". A pattern replaces the whole name, folder and
// extension included, and {name} stands for the bare base: "/yoked/{name}.txt" gives
// "/yoked/s01.txt".
QByteArray YokedLogName(const QByteArray& activeLogName, const QString& pattern) {
    // Either separator may occur in a script, so the later one ends the folder. With none the
    // result is -1, which makes the folder empty and the base the whole name.
    const qsizetype slash =
        std::max(activeLogName.lastIndexOf('\\'), activeLogName.lastIndexOf('/'));
    const QByteArray folder = activeLogName.left(slash + 1);
    QByteArray base = activeLogName.mid(slash + 1);
    QByteArray extension;
    // A dot in first place is part of the name, not the start of an extension, so ".log" becomes
    // ".log-yoked".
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

// Builds one passive trial for each active trial whose log exists, in script order. Trials that
// aren't active are passed over silently, missing logs with a warning. Nothing is written here:
// the result carries the new script, the replays still to write and the folders still to make.
// `protect` may be null; otherwise it learns of the script and logs read here, so that later
// writes can be checked against them.
YokeResult YokeExperiment(const QString& script, const QString& home, const QString& pattern,
                          ProtectedInputs* protect) {
    YokeResult result;
    const auto protectInput = [protect](const QString& path, const QString& what) {
        if (protect != nullptr) {
            protect->Protect(path, what);
        }
    };
    protectInput(script, QStringLiteral("the experiment script this command reads"));
    std::vector<TrialParameters> yoked;
    ForEachBlock(script, [&](int trial, const TrialParameters& p) {
        if (!p.IsActive()) {
            return true;
        }
        const QString log = ExperimentFilePath(home, p.logFile);
        if (!PathExists(log)) {
            result.findings.Warning(script, 0,
                                    QStringLiteral("trial %1 is skipped: its log %2 does not "
                                                   "exist (has it run?).")
                                        .arg(QString::number(trial), log));
            return true;
        }
        bool hasEnd = false;
        const QByteArray replay =
            ReplayScriptOf(ReadRegularFile(log, QStringLiteral("trial log")), log, &hasEnd);
        protectInput(log, QStringLiteral("an active trial log this command reads"));
        if (!hasEnd) {
            result.findings.Warning(log, 0,
                                    QStringLiteral("the log has no \"end\" line: trial %1 did "
                                                   "not finish, and its replay stops where it "
                                                   "did.")
                                        .arg(QString::number(trial)));
        }
        const QString replayPath = DefaultReplayPath(log);
        // A replay left by an earlier yoking is accepted if its bytes match, so the command can be
        // repeated; it is then listed but not written again. Any other content stops the whole
        // yoking rather than being overwritten.
        if (PathExists(replayPath)) {
            // A FIFO or a device under the name is refused, never waited on.
            if (ReadRegularFile(replayPath, QStringLiteral("replay script")) != replay) {
                throw RuntimeErrorOf(ErrorKind::PathFileAccessError,
                                     QStringLiteral("%1 exists and is not the replay script of %2; "
                                                    "it is left as it is. Move it away and yoke "
                                                    "again.")
                                         .arg(replayPath, log));
            }
        } else {
            result.replaysToWrite.push_back({replayPath, replay});
        }
        result.replayScripts << replayPath;
        // The replay's name as the script gives it: relative to the experiment folder.
        const QByteArray slash = p.logFile.contains('\\') ? "\\" : "/";
        QByteArray replayName = QDir(home).relativeFilePath(replayPath).toLocal8Bit();
        // QDir answers with forward slashes, so they are turned round when the active log's name
        // uses backslashes: "\logs\s01.txt" leads to "\logs\s01-replay.txt".
        if (slash == "\\") {
            replayName.replace('/', '\\');
        }
        const QByteArray yokedLog = YokedLogName(p.logFile, pattern);
        const QString yokedFolder = QFileInfo(ExperimentFilePath(home, yokedLog)).absolutePath();
        // Several trials often share a folder, so it is noted once, and only if it isn't there
        // yet.
        if (!result.foldersToMake.contains(yokedFolder) && !QFileInfo(yokedFolder).isDir()) {
            result.foldersToMake << yokedFolder;
        }
        TrialParameters passive;
        passive.label = "yoked to trial " + QByteArray::number(trial) + " (" + p.logFile + ")";
        passive.condition = TrialKindText(TrialKind::Passive);
        passive.logFile = yokedLog;
        passive.replayFile = slash + replayName;
        yoked.push_back(passive);
        ++result.trials;
        return true;
    });
    result.script = ScriptText(yoked);
    return result;
}

// Returns an empty string on success, otherwise the first problem, and stops there; replays
// already written stay. A repeated yoking finds those unchanged and accepts them. The new script
// itself is not written here but remains in `result.script` for the caller.
QString WriteYokeFiles(const YokeResult& result, const ProtectedInputs* inputs) {
    for (const auto& [path, content] : result.replaysToWrite) {
        if (const QString problem = WriteWholeFile(path, content, inputs); !problem.isEmpty()) {
            return QStringLiteral("%1 cannot be written: %2.").arg(path, problem);
        }
    }
    for (const QString& folder : result.foldersToMake) {
        if (!QDir().mkpath(folder)) {
            return QStringLiteral("the folder %1 for the yoked logs cannot be made.").arg(folder);
        }
    }
    return {};
}

}  // namespace bl
