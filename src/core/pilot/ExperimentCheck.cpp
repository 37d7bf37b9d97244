/*
 * Checks an experiment script and the files it names before a run, and collects errors and
 * warnings with the line each belongs to. A Checker reads the script, walks its trial blocks in
 * order and then looks at the stimulus pictures; the logs and replay scripts of earlier trials are
 * remembered so that later ones can be compared with them. A passive trial's replay script is
 * really loaded by a trial that is started and never ticked, then read once more as text.
 * CheckInAdvance does the whole check on a thread of its own and hands the findings over once,
 * provided the script and settings are still the same. TimingFileProblem is a separate, narrower
 * check for names that clash with the timing file.
 */
#include "core/pilot/ExperimentCheck.h"

#include "core/common/FileAccess.h"
#include "core/common/ProtectedInputs.h"
#include "core/common/RuntimeError.h"
#include "core/desktop/DesktopTrial.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/ScriptReader.h"
#include "core/experiment/TrialParameters.h"
#include "core/logs/LogFiles.h"
#include "core/logs/TimingReport.h"
#include "core/trial/FilePaths.h"
#include "kernel/logs/LogFormat.h"
#include "kernel/logs/ReplayReader.h"
#include "kernel/trial/Boundary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

#include <cmath>
#include <map>
#include <system_error>

namespace bl {

namespace {

using namespace scriptblock;

// Matches a comma with a digit right behind it and nothing but spaces, a sign and digits before
// it: "0,1" and ",5" match, but "3, 4" does not (a space follows the comma) and neither does
// "1.5,2" (a point comes first). Latin-1 gives one character for each byte, so no byte sequence
// can fail to convert.
bool HasDecimalComma(const QByteArray& text) {
    static const QRegularExpression comma(QStringLiteral("^\\s*[+-]?\\d*,\\d"));
    return comma.match(QString::fromLatin1(text)).hasMatch();
}

// Looser than the run's own test, as case and outer spaces are ignored. It serves to notice a
// shifted block, not to decide how a trial runs.
bool LooksLikeCondition(const QByteArray& text) {
    const QByteArray word = text.trimmed().toLower();
    return word == "active" || word == "passive";
}

// Holds the state of one check: the findings grow as the checks proceed, and the two maps fill in
// trial order, so a lookup sees the earlier trials and not the later ones. A fresh object is
// needed for each check.
class Checker {
  public:
    Checker(const QString& script, const CheckOptions& options)
        : script_(script), options_(options) {}

    // The checks of one replay script alone, as Run makes them of each.
    Findings ReplayOnly(const TrialParameters& trial, const QString& replay) {
        CheckReplay(trial, replay, 0);
        return found_;
    }

    // Faults that leave nothing sensible to read (no file, no lines, no usable count) end the
    // check at once. The others are collected and the check goes on, so one pass shows as many of
    // them as it can.
    Findings Run() {
        QByteArray text;
        try {
            QFile file;
            OpenForReading(file, script_, QStringLiteral("experiment script"));
            text = file.readAll();
            text = text.mid(TextStart(text.left(3), script_, QStringLiteral("experiment script")));
        } catch (const RuntimeError& error) {
            found_.Error(script_, 0, DetailOf(error));
            return found_;
        }
        if (const QString timing = TimingFilePath(options_.experimentFolder);
            SamePlace(script_, timing)) {
            found_.Error(script_, 0,
                         QStringLiteral("the experiment script is the timing file %1 of its run, "
                                        "to which a row is added after every trial (the name "
                                        "timing.csv in the log folder is the program's own); "
                                        "give the script another name.")
                             .arg(timing));
        }
        lines_ = SplitLines(text);
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            // Done for all lines before one of them is parsed or quoted. A single such line ends
            // the check, as the rest of the file would give only noise.
            if (lines_[i].size() > kMaxScriptLineBytes) {
                found_.Error(script_, static_cast<int>(i + 1),
                             QStringLiteral("the line is longer than 1 MiB; this is not an "
                                            "experiment script."));
                return found_;
            }
        }
        if (lines_.isEmpty()) {
            found_.Error(script_, 0,
                         QStringLiteral("the script is empty; line 1 must hold the "
                                        "number of trials."));
            return found_;
        }
        int count = 0;
        try {
            count = FloorToInt16(
                LeadingNumber(lines_[0]),
                QStringLiteral("line 1 (the number of trials): \"%1\"").arg(Excerpt(lines_[0])));
        } catch (const RuntimeError& error) {
            found_.Error(script_, 1, DetailOf(error));
            return found_;
        }
        // Comes after the number is read and does not end the check: with "3,5" the error is
        // reported and the blocks of 3 trials are still checked.
        CommaError(1, "the number of trials");
        if (count <= 0) {
            found_.Error(script_, 1,
                         QStringLiteral("the script lists no trials (line 1 reads as %1).")
                             .arg(QString::number(count)));
            return found_;
        }
        for (int trial = 1; trial <= count; ++trial) {
            const int first = BlockFirstLine(trial);
            // The block's last line is first + kBlockLines - 1, both ends counted; a script ending
            // exactly there is whole. Later trials lie further down and would fail the same way,
            // so the first one missing is reported and the loop ends. The pictures are checked all
            // the same.
            if (first + kBlockLines - 1 > lines_.size()) {
                found_.Error(
                    script_, static_cast<int>(lines_.size()),
                    QStringLiteral("the script ends at line %1, but trial %2 needs "
                                   "lines %3 to %4 (the script says %5 trials).")
                        .arg(QString::number(lines_.size()), QString::number(trial),
                             QString::number(first), QString::number(first + kBlockLines - 1),
                             QString::number(count)));
                break;
            }
            CheckBlock(trial, first);
        }
        CheckPictures();
        return found_;
    }

  private:
    // Numbers lines from 1, as the messages do, and does not check the range: Run makes sure that
    // a block lies within the script before CheckBlock asks for its lines.
    const QByteArray& Line(int number) const { return lines_[number - 1]; }

    // A decimal comma can only be a mistake: the run reads a number up to its first character
    // that is no part of one, so "0,1" would run as 0.
    void CommaError(int line, const char* field) {
        if (HasDecimalComma(Line(line))) {
            found_.Error(script_, line,
                         QStringLiteral("%1 \"%2\" is written with a decimal comma, which the "
                                        "run would read as %3 (its whole part). Write a decimal "
                                        "point.")
                             .arg(QLatin1String(field), Excerpt(Line(line)),
                                  QString::number(std::floor(LeadingNumber(Line(line))))));
        }
    }

    // A file name from the script: its faults, and its path in the experiment folder.
    QString CheckName(int line, int trial, const char* field) {
        // Returns an empty path when the name cannot be used at all, and the callers then skip
        // what they would check about the path. A name that earns just a warning still gives its
        // path, so those checks go on.
        const QByteArray& name = Line(line);
        const QString what =
            QStringLiteral("%1 of trial %2").arg(QLatin1String(field), QString::number(trial));
        if (const QString problem = FileNameProblem(name); !problem.isEmpty()) {
            found_.Error(script_, line, QStringLiteral("%1: %2.").arg(what, problem));
            return {};
        }
        if (name.isEmpty()) {
            found_.Error(script_, line, QStringLiteral("%1 is empty.").arg(what));
            return {};
        }
        // The name is put straight behind the folder: with the folder /lab/exp, the name "log.txt"
        // becomes /lab/explog.txt, while "\log.txt" lies inside the folder.
        if (name[0] != '\\' && name[0] != '/') {
            found_.Warning(
                script_, line,
                QStringLiteral("%1 \"%2\" does not start with a separator: it is "
                               "written beside the experiment folder, as \"%3\". Write "
                               "\"\\%2\".")
                    .arg(
                        what, QString::fromLocal8Bit(name),
                        QFileInfo(ExperimentFilePath(options_.experimentFolder, name)).fileName()));
        }
        const QString path = ExperimentFilePath(options_.experimentFolder, name);
        if (!IsInside(path, options_.experimentFolder)) {
            found_.Warning(
                script_, line,
                QStringLiteral("%1 \"%2\" climbs out of the experiment folder: it "
                               "names %3. Keep the experiment's files inside %4.")
                    .arg(what, Excerpt(name), ResolvedPath(path), options_.experimentFolder));
        }
        // Cleaned of "." and ".." parts and doubled separators, because logs_ and inputs_ are
        // keyed by this text: /lab/a/../r.txt and /lab/r.txt must be the same key. Symbolic links
        // are not resolved here.
        return QDir::cleanPath(path);
    }

    // The log is checked before the replay script, so the trial's own log is already in logs_ when
    // the replay is looked up there. The two kinds of trial part after the log: an active trial
    // takes its numbers from the script, a passive one takes Nmaxblock and delta from its replay
    // script.
    void CheckBlock(int trial, int first) {
        const int conditionLine = first + Condition;
        const int logLine = first + LogFile;
        const int replayLine = first + ReplayFile;
        TrialParameters p;
        p.condition = Line(conditionLine);
        // Both halves are needed: a condition one line too low hints at a shift only if the line
        // where it belongs does not hold one as well.
        if (LooksLikeCondition(Line(logLine)) && !LooksLikeCondition(p.condition)) {
            found_.Warning(
                script_, conditionLine,
                QStringLiteral("trial %1: the condition is read from this line "
                               "(\"%2\"), and the next line holds \"%3\": a line too "
                               "many or too few above shifts every field.")
                    .arg(QString::number(trial), Excerpt(p.condition), Excerpt(Line(logLine))));
        }
        // Catches "active" or "Active " with a space behind it. The block is then checked as the
        // passive trial it will be, so a missing replay script may be reported as well.
        if (!p.IsActive() && p.condition.trimmed().toLower() == "active") {
            found_.Warning(script_, conditionLine,
                           QStringLiteral("trial %1: the condition \"%2\" is not exactly "
                                          "\"Active\", so the trial runs as passive.")
                               .arg(QString::number(trial), Excerpt(p.condition)));
        }
        const QString log = CheckName(logLine, trial, "the log file");
        p.logFile = Line(logLine);
        if (!log.isEmpty()) {
            CheckLog(log, logLine, trial);
        }
        if (p.IsActive()) {
            CheckActiveNumbers(trial, first);
            return;
        }
        const QString replay = CheckName(replayLine, trial, "the replay script");
        p.replayFile = Line(replayLine);
        if (!replay.isEmpty() && SamePlace(replay, TimingFilePath(options_.experimentFolder))) {
            found_.Error(script_, replayLine,
                         QStringLiteral("the replay script of trial %1 is the timing file %2, to "
                                        "which a row is added after every trial; give it another "
                                        "name.")
                             .arg(QString::number(trial), replay));
        }
        if (!replay.isEmpty() && SamePlace(replay, RunRecordPath())) {
            found_.Error(script_, replayLine,
                         QStringLiteral("the replay script of trial %1 is the run record %2, "
                                        "which the run writes; give it another name.")
                             .arg(QString::number(trial), replay));
        }
        // Must come before the search in logs_ below: this trial's own log is in there by now, so
        // the search would take it for an earlier trial's and leave without the error.
        if (!replay.isEmpty() && SamePlace(replay, log)) {
            found_.Error(script_, replayLine,
                         QStringLiteral("the replay script of trial %1 is its own log %2: the "
                                        "trial would empty what it replays (a run-time error at "
                                        "Start); give the log another name.")
                             .arg(QString::number(trial), log));
            return;
        }
        // A replay that an earlier trial of this run writes (a recording replayed at once) is
        // not there yet, or is a leftover of an earlier run: the file now is not the one the
        // passive trial will load. The run checks it when that trial has ended.
        if (!replay.isEmpty() && std::any_of(logs_.begin(), logs_.end(), [&](const auto& earlier) {
                return SamePlace(replay, earlier.first);
            })) {
            return;
        }
        if (!replay.isEmpty()) {
            // Entered before the replay is checked, whatever the outcome, so that a later trial
            // whose log has this path is reported. A replay used by several trials keeps the line
            // of the latest.
            inputs_[replay] = replayLine;
            CheckReplay(p, replay, replayLine);
        }
    }

    QString RunRecordPath() const { return RunRecord::PathFor(script_, options_.experimentFolder); }

    // The clashes with other files are tested one by one, so a log can earn several errors. The
    // last group, about the folder and the file itself, gives one finding at most.
    void CheckLog(const QString& log, int line, int trial) {
        const QFileInfo info(log);
        if (SamePlace(log, TimingFilePath(options_.experimentFolder))) {
            found_.Error(script_, line,
                         QStringLiteral("the log of trial %1 is the timing file %2, to which a "
                                        "row is added after every trial; give it another name.")
                             .arg(QString::number(trial), log));
        }
        if (SamePlace(log, RunRecordPath())) {
            found_.Error(script_, line,
                         QStringLiteral("the log of trial %1 is the run record %2, which the "
                                        "run writes; give it another name.")
                             .arg(QString::number(trial), log));
        }
        if (SamePlace(log, script_)) {
            found_.Error(script_, line,
                         QStringLiteral("the log of trial %1 is the experiment script itself; "
                                        "it would be overwritten.")
                             .arg(QString::number(trial)));
        }
        // Compares by the cleaned path. If three trials write one log, the second error names the
        // line of the second trial and not of the first, as each trial replaces the entry.
        if (const auto earlier = logs_.find(log); earlier != logs_.end()) {
            found_.Error(script_, line,
                         QStringLiteral("trial %1 writes the same log as the trial at line %2 "
                                        "(%3): the later trial would put the earlier one's log "
                                        "aside as a backup.")
                             .arg(QString::number(trial), QString::number(earlier->second), log));
        }
        // For example, trial 1 replays a file and trial 3 is to write its log under that name. The
        // opposite order, a log that is replayed later, is allowed and is dealt with in
        // CheckBlock.
        if (const auto input = inputs_.find(log); input != inputs_.end()) {
            found_.Error(script_, line,
                         QStringLiteral("the log of trial %1 is the replay script named at line "
                                        "%2 (%3).")
                             .arg(QString::number(trial), QString::number(input->second), log));
        }
        // Stays behind both lookups, or a log would be found as its own earlier one. It is entered
        // even after an error, so that later trials are still compared with it.
        logs_[log] = line;
        if (const QString problem = InstalledDataProblem(log); !problem.isEmpty()) {
            found_.Error(script_, line,
                         QStringLiteral("the log of trial %1, %2, cannot be written: %3.")
                             .arg(QString::number(trial), log, problem));
        }
        // The order matters: without a folder there is no sense in asking whether it can be
        // written, and the file is looked at last.
        const QFileInfo folder(info.absolutePath());
        if (!folder.isDir()) {
            found_.Error(script_, line,
                         QStringLiteral("the folder of the log %1 does not exist.").arg(log));
        } else if (!folder.isWritable()) {
            found_.Error(script_, line,
                         QStringLiteral("the folder of the log %1 is not writable.").arg(log));
        } else if (const QString kind = NonRegularKind(log); !kind.isEmpty()) {
            found_.Error(script_, line,
                         QStringLiteral("the log %1 is %2, not a regular file.").arg(log, kind));
        } else if (info.exists() && info.size() > 0) {
            found_.Warning(script_, line,
                           QStringLiteral("the log %1 exists already; the run will keep it as "
                                          "%2.1 (or the next free number).")
                               .arg(log, info.fileName()));
        }
    }

    void CheckActiveNumbers(int trial, int first) {
        const auto field = [&](int index, const char* name) {
            return QStringLiteral("%1 of trial %2: \"%3\"")
                .arg(QLatin1String(name), QString::number(trial), Excerpt(Line(first + index)));
        };
        const auto number = [&](int index) { return LeadingNumber(Line(first + index)); };
        // Must follow the order of the field lines from X on and have one name for each: the loop
        // uses the same i for the name and for the line first + X + i.
        const char* names[] = {"x", "epsilon", "Nq", "Nmaxblock", "delta"};
        for (int i = 0; i < kLines - X; ++i) {
            CommaError(first + X + i, names[i]);
        }
        float epsilon = 0.0f;
        float delta = 0.0f;
        int nmaxblock = 0;
        // Each field is converted in a Try of its own, so a number that cannot be read is reported
        // at its line and the fields after it are still checked.
        Try(first + X, [&] {
            const float x = ToSingle(number(X), field(X, "x"));
            if (x < -8.0f || x > 8.0f) {
                found_.Warning(script_, first + X,
                               QStringLiteral("x of trial %1 is %2, off the scale of -8 to 8: "
                                              "every value lies on one side of it.")
                                   .arg(QString::number(trial), QString::number(x)));
            }
        });
        Try(first + Epsilon, [&] {
            epsilon = ToSingle(number(Epsilon), field(Epsilon, "epsilon"));
            // Both ends are allowed: 0 and 1 pass, 1.01 does not.
            if (epsilon < 0.0f || epsilon > 1.0f) {
                found_.Error(script_, first + Epsilon,
                             QStringLiteral("epsilon of trial %1 is %2; a probability lies "
                                            "from 0 to 1.")
                                 .arg(QString::number(trial), QString::number(epsilon)));
            }
        });
        Try(first + Nq, [&] {
            const int16_t nq = FloorToInt16(number(Nq), field(Nq, "Nq"));
            // Tests the floored number, so an Nq of 0.5 counts as 0 and is refused.
            if (nq < 1) {
                found_.Error(script_, first + Nq,
                             QStringLiteral("%1 gives %2 queries per block; an active trial "
                                            "needs at least 1.")
                                 .arg(field(Nq, "Nq"), QString::number(nq)));
            }
        });
        bool nmaxRead = false;
        Try(first + Nmaxblock, [&] {
            nmaxblock = FloorToInt16(number(Nmaxblock), field(Nmaxblock, "Nmaxblock"));
            // Reached only if the conversion did not throw, so the flag tells an Nmaxblock that
            // was read as 0 from one that could not be read.
            nmaxRead = true;
        });
        bool deltaRead = false;
        Try(first + Delta, [&] {
            delta = ToSingle(number(Delta), field(Delta, "delta"));
            deltaRead = true;
        });
        if (nmaxRead) {
            // A delta that could not be read has its own error already. It is passed as 1, because
            // the 0 it still holds would bring the further warning that neither rule can stop the
            // trial.
            StopWarnings(first + Nmaxblock, trial, nmaxblock, deltaRead ? delta : 1.0f);
        }
    }

    void StopWarnings(int line, int trial, double nmaxblock, float delta) {
        if (nmaxblock > 1000) {
            found_.Warning(script_, line,
                           QStringLiteral("Nmaxblock of trial %1 is %2: a trial holds at most "
                                          "1000 estimates, so it ends with an error if delta "
                                          "never stops it first.")
                               .arg(QString::number(trial), QString::number(nmaxblock)));
        }
        // Either rule alone is enough to stay silent: Nmaxblock 0 with delta 0.5 gives no warning
        // here, Nmaxblock 0 with delta 0 does.
        if (nmaxblock <= 0 && delta <= 0.0f) {
            found_.Warning(script_, line,
                           QStringLiteral("trial %1 has Nmaxblock %2 and delta %3: neither rule "
                                          "can stop it, so it runs until the 1000th estimate "
                                          "ends it with an error.")
                               .arg(QString::number(trial), QString::number(nmaxblock),
                                    QString::number(delta)));
        }
    }

    // Works in two passes: loading the replay in a real trial brings out the errors the run itself
    // would meet, and reading the file as text then finds what loads but was probably not meant.
    // The trial loads the file that p names in the experiment folder, while the second pass opens
    // `replay`, so both must be the same file.
    void CheckReplay(const TrialParameters& p, const QString& replay, int line) {
        // Loaded as the passive trial loads it, with its log in a folder of its own.
        QTemporaryDir scratch;
        TrialEnvironment environment{options_.experimentFolder, options_.format, nullptr,
                                     [] { return 0.5f; },       scratch.path(),  {}};
        environment.tickClock = [] { return int64_t{0}; };  // loaded, never replayed
        NullTrialView view;  // replay scripts load as a passive trial's Start loads them
        bool loaded = false;
        double nmaxblock = 0;
        float delta = 0;
        int boundaries = 0;
        int answers = 0;
        try {
            DesktopTrial trial(TrialKind::Passive, view, environment);
            TrialParameters probe = p;
            // Start creates the log before it reads the replay script. The probe therefore gets a
            // log name of its own, which falls into the scratch folder, and the real log is left
            // untouched. The trial ends with the try block, before the scratch folder is removed.
            probe.logFile = "/check-log.txt";
            trial.Open(probe);
            trial.Click(Control::Start);
            // Belongs to the trial and is gone after the try block, so the numbers needed later
            // are copied to the variables outside it.
            const PassiveTrial& replayed = *trial.passive();
            nmaxblock = replayed.nmaxblock();
            delta = replayed.delta();
            // The rows as the replay has them, each of its kind.
            for (int row = 0; row < replayed.table().rowCount(); ++row) {
                boundaries += replayed.table().Row(row).kind == EventKind::Boundary;
                answers += replayed.table().Row(row).kind == EventKind::Query;
            }
            // Set last: after an error the counts may be 0 or incomplete, and the warnings drawn
            // from them would mislead.
            loaded = true;
        } catch (const RuntimeError& error) {
            found_.Error(script_, line, MessageOf(error));
        }
        QFile file(replay);
        // The kind is asked first because opening a FIFO for reading would wait for a writer.
        if (!NonRegularKind(replay).isEmpty() || !file.open(QIODevice::ReadOnly)) {
            return;
        }
        // Reads no more than the replay reader itself accepts, which bounds the memory a huge file
        // can take.
        const QList<QByteArray> rows = SplitLines(file.read(ReplayReader::kMaxFileBytes));
        if (!rows.isEmpty() && rows[0].trimmed() == kStartLine) {
            found_.Warning(replay, 1,
                           QStringLiteral("the replay script begins with \"start\": it is an "
                                          "active log as it stands, so its header is read one "
                                          "line off (Nmaxblock from the Nq line). Make the "
                                          "replay script with: boundary-lab make-replay LOG."));
        }
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // The row "boundary 1,5" would be read as two items, "boundary 1" and "5". One warning
            // does for the whole file, since making the script anew mends all of its rows.
            if (rows[i].contains(',')) {
                found_.Warning(replay, static_cast<int>(i + 1),
                               QStringLiteral("\"%1\" holds a comma, which ends a replay item: "
                                              "a decimal comma breaks the row. Make the replay "
                                              "script with: boundary-lab make-replay LOG.")
                                   .arg(Excerpt(rows[i])));
                break;
            }
        }
        if (loaded) {
            if (answers == 0) {
                // It plays (boundary estimates only), which may be meant: a warning.
                found_.Warning(replay, 0,
                               QStringLiteral("the replay script has no \"query\" row: the "
                                              "subject will see no answers (is it the replay of "
                                              "a passive log?). Make it from an active trial log "
                                              "with: boundary-lab make-replay LOG."));
            }
            // Here Nmaxblock is the only rule left and the rows cannot reach it: with Nmaxblock
            // 10, delta 0 and 7 boundary rows, the replay runs out first. Written as !(delta > 0),
            // the test also takes a NaN for no rule.
            if (nmaxblock > boundaries && !(delta > 0)) {
                found_.Warning(replay, 0,
                               QStringLiteral("the replay has %1 boundary rows, fewer than its "
                                              "Nmaxblock %2: the trial ends when the replay runs "
                                              "out.")
                                   .arg(QString::number(boundaries), QString::number(nmaxblock)));
            } else if (nmaxblock > boundaries && !RecordingConverged(rows, nmaxblock, delta)) {
                found_.Warning(replay, 0,
                               QStringLiteral("the replay has %1 boundary rows, fewer than its "
                                              "Nmaxblock %2: unless delta stops it, the trial "
                                              "ends when the replay runs out.")
                                   .arg(QString::number(boundaries), QString::number(nmaxblock)));
            }
        }
    }

    // Whether the recorded estimates (the replay's boundary rows) met the stop rule at the
    // last of them: the recorded trial ended by converging, and a replay of it is whole.
    static bool RecordingConverged(const QList<QByteArray>& rows, double nmaxblock, float delta) {
        EstimateTable estimates;
        int16_t count = 0;
        for (const QByteArray& row : rows) {
            // Split as text and not taken from the loaded table: "boundary 1.25" gives two words,
            // the second being the estimate. Rows of another kind or without a value are passed
            // over.
            const std::vector<std::string> words = SplitWords(row.trimmed().toStdString());
            if (words.size() < 2 || words[0] != "boundary") {
                continue;
            }
            // The table is full and a further estimate would be written past its end. A recording
            // this long is not counted as converged.
            if (count >= EstimateTable::kSize) {
                return false;
            }
            estimates.Set(count++, static_cast<float>(LeadingNumber(words[1])));
        }
        // Asked once, with all estimates in the table, since what counts is how the recording
        // ended. Without an estimate the rule is not asked at all.
        return count > 0 && StopRuleHolds(count, nmaxblock, delta, estimates);
    }

    void CheckPictures() {
        const QString root =
            options_.pictureFolder.isEmpty() ? options_.experimentFolder : options_.pictureFolder;
        // The text "x" is no real picture: any text gives the same folder, and this way the
        // folder's place is known to StimulusPicturePath alone.
        const QString folder =
            QFileInfo(StimulusPicturePath(root, QStringLiteral("x"))).absolutePath();
        if (!QFileInfo(folder).isDir()) {
            found_.Error(folder, 0,
                         QStringLiteral("the stimulus pictures' folder does not exist; make the "
                                        "pictures with: boundary-lab-make-stimuli %1")
                             .arg(root.isEmpty() ? QStringLiteral("/") : root));
            // Otherwise each picture in the missing folder would be reported as well.
            return;
        }
        QStringList texts;
        for (const std::string& text : StimulusPictureTexts(options_.format)) {
            texts << QString::fromStdString(text);
        }
        int bad = 0;
        for (const QString& text : texts) {
            const QString path = StimulusPicturePath(root, text);
            QString problem =
                QFileInfo(path).isFile() ? QString() : QStringLiteral("it does not exist");
            // The probe is optional and is asked only about files that exist; without one, a
            // picture passes by being there.
            if (problem.isEmpty() && options_.probePicture) {
                problem = options_.probePicture(path);
            }
            if (problem.isEmpty()) {
                continue;
            }
            // Counts all bad pictures but lists the first 10. With 12 bad ones there are 10 errors
            // and a last one giving the total of 12; with exactly 10 there is no total.
            if (++bad <= 10) {
                found_.Error(path, 0,
                             QStringLiteral("stimulus picture for the value text \"%1\": %2.")
                                 .arg(text, problem));
            }
        }
        if (bad > 10) {
            found_.Error(folder, 0,
                         QStringLiteral("%1 stimulus pictures in all are missing or cannot be "
                                        "read (the first 10 are listed). Under these regional "
                                        "settings the names are like w_%2.jpg.")
                             .arg(QString::number(bad),
                                  QString::fromStdString(ValueText(0.05, options_.format))));
        }
    }

    // Turns a run-time error thrown by the check into a finding at the given line. The rest of
    // that check is skipped, so whatever it sets after the throwing call keeps its earlier value.
    template <typename Check>
    void Try(int line, Check check) {
        try {
            check();
        } catch (const RuntimeError& error) {
            found_.Error(script_, line, DetailOf(error));
        }
    }

    QString script_;
    // A reference, not a copy: the options must outlive the Checker. The functions below use a
    // temporary one within a single statement, so their argument does.
    const CheckOptions& options_;
    QList<QByteArray> lines_;
    std::map<QString, int> logs_;    // path -> script line
    std::map<QString, int> inputs_;  // replay path -> script line
    Findings found_;
};

}  // namespace

// Serves for a replay that CheckExperiment passes over because an earlier trial of the run writes
// it; the file must be complete by the time of the call.
Findings CheckReplayOfRun(const QString& script, const TrialParameters& trial,
                          const QString& replay, const CheckOptions& options) {
    return Checker(script, options).ReplayOnly(trial, replay);
}

Findings CheckExperiment(const QString& script, const CheckOptions& options) {
    return Checker(script, options).Run();
}

CheckInAdvance::CheckInAdvance(QString script, CheckOptions options)
    : script_(std::move(script)), options_(std::move(options)) {
    try {
        // The thread works on its own copies, so neither the caller's values nor this object's
        // members are shared with it. A picture probe in the options is called on that thread too.
        // With std::launch::async the work begins now; a deferred one would wait until Take and
        // save no time.
        findings_ = std::async(std::launch::async, [script = script_, options = options_] {
            return CheckExperiment(script, options);
        });
    } catch (const std::system_error&) {
        // No thread to spare: nothing is begun, and Start checks as it would without.
    }
}

// The check cannot be broken off, so the destructor waits for it to end. After Take, or when no
// thread could be started, there is no valid future, and waiting on one is not allowed.
CheckInAdvance::~CheckInAdvance() {
    if (findings_.valid()) {
        findings_.wait();
    }
}

// Waits for the check if it is still going and gives its findings once: get leaves the future
// invalid, so a second call returns nothing. With another script, folder or format it also returns
// nothing, and the findings stay for a later call that matches. The picture probe is not part of
// the comparison.
std::optional<Findings> CheckInAdvance::Take(const QString& script, const CheckOptions& options) {
    if (!findings_.valid() || script != script_ ||
        options.experimentFolder != options_.experimentFolder ||
        options.pictureFolder != options_.pictureFolder || !(options.format == options_.format)) {
        return std::nullopt;
    }
    return findings_.get();
}

// Takes the two folders apart: replay scripts are looked for in `home`, logs and the timing file
// in `logFolder`. An empty text means that no clash was found, not that the script is in order.
QString TimingFileProblem(const QString& script, const QString& home, const QString& logFolder) {
    const QString timing = TimingFilePath(logFolder);
    if (SamePlace(script, timing)) {
        return QStringLiteral(
                   "the experiment script %1 is the timing file %2, to which a row is "
                   "added after every trial; rename the script. No trial was started.")
            .arg(script, timing);
    }
    QString problem;
    try {
        ForEachBlock(script, [&](int trial, const TrialParameters& p) {
            const QString log = ExperimentFilePath(logFolder, p.logFile);
            const QString replay = ExperimentFilePath(home, p.replayFile);
            const bool isLog = SamePlace(log, timing);
            // An active trial's replay line is left out, as such a trial replays nothing. When
            // both names of a passive trial clash, the message speaks of the log.
            if (isLog || (!p.IsActive() && SamePlace(replay, timing))) {
                problem = QStringLiteral(
                              "the %1 of trial %2, %3, is the timing file %4, to which a "
                              "row is added after every trial; give it another name. No "
                              "trial was started.")
                              .arg(isLog ? QStringLiteral("log") : QStringLiteral("replay script"),
                                   QString::number(trial), isLog ? log : replay, timing);
                // Ends the walk at the first clash, which is the one reported.
                return false;
            }
            return true;
        });
    } catch (const RuntimeError&) {
        // The run reports what is wrong with the script where it is wrong.
    }
    return problem;
}

}  // namespace bl
