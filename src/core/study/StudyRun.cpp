/*
 * Works out from the folders and logs on disk where each participant of a study stands, whether a
 * session may run now, and which script and replays it needs. No state is kept between calls: a
 * participant counts as begun once their folder exists, and a session as done once its folder
 * exists and its trials' logs have ended. The functions build on one another for a run: WhyNotRun
 * decides, ClaimParticipant takes the folder, PlanParticipant works out the files in memory,
 * WriteSessionFiles puts them on disk, and NewSession describes the result, so the script must be
 * written before NewSession hashes it. Failures come back as text, and an empty string means there
 * is no objection.
 */
#include "core/study/StudyRun.h"
#include "core/study/RunLocks.h"
#include "core/study/WebSession.h"
#include "core/study/YokedDelay.h"

#include "core/common/Parallel.h"
#include "core/logs/LogFiles.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/ScriptReader.h"
#include "core/experiment/TrialParameters.h"
#include "core/pilot/ReplayMaker.h"
#include "core/pilot/Simulation.h"
#include "kernel/logs/LogFormat.h"
#include "kernel/passive/ReplayTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSysInfo>

namespace bl {

namespace {

// The result points into `all`, so it holds only while that vector is neither changed nor
// destroyed. Null means that no row has this id, which covers a yoked row naming a partner who
// isn't in the table.
const StudyParticipant* Find(const std::vector<StudyParticipant>& all, const QString& id) {
    for (const StudyParticipant& p : all) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

// A log that can't be read counts as not ended, so a missing file and one cut short give the same
// answer; WaitingReason tells them apart with PathExists.
bool LogEnded(const QString& path, FileSnapshots* snapshots = nullptr) {
    try {
        return LogHasEnded(SplitLines(ReadThrough(snapshots, path, QStringLiteral("trial log"))));
    } catch (const RuntimeError&) {
        return false;
    }
}

// The trials a participant's session runs: as it ran (its session.json), else as the table
// says.
int TrialsOf(const QString& studyFolder, const StudyParticipant& p, int session = 1) {
    // The recorded count wins over the table's because the table may have been edited since the
    // run: a participant who ran 3 trials and whose row now says 5 is done after 3 ended logs.
    const ParticipantRun run = ReadParticipantRun(studyFolder, p.id, false, session);
    return run.rowKnown ? run.session.row.trials : p.trials;
}

// Why trial `t` of a yoked participant's partner cannot be watched, or empty (and `log` is the
// partner's log): it must be the partner's ended log, a regular file inside DIR/data, with the
// SHA-256 their run record holds for it.
QString PartnerLogProblem(const QString& studyFolder, const StudyParticipant& p,
                          const std::vector<StudyParticipant>& all, int t, QString* log,
                          int session) {
    // The checks go from the cheap and likely to the costly: row, folder and trial number, then an
    // ended log, then its place on disk, then its hash. The order also picks the message, so a
    // partner who simply hasn't run yet is reported as that and not as a missing record.
    const StudyParticipant* partner = Find(all, p.partner);
    // Asked before the trial count, because for a session without a folder the useful answer is
    // that the partner runs first. Session 1 skips this and falls through to the check of the log
    // itself.
    if (partner != nullptr && session > 1 &&
        !QFileInfo(SessionFolder(studyFolder, p.partner, session)).isDir()) {
        return QStringLiteral(
                   "%1 is yoked to %2, whose session %3 has not run yet: %2 runs "
                   "first.")
            .arg(p.id, p.partner, QString::number(session));
    }
    if (partner == nullptr || t > TrialsOf(studyFolder, *partner, session)) {
        return QStringLiteral("%1 is yoked to %2, who has no trial %3 to watch.")
            .arg(p.id, p.partner, QString::number(t));
    }
    *log = ParticipantLogPath(studyFolder, p.partner, t, session);
    const QString shown = InStudy(studyFolder, *log);
    if (!LogEnded(*log)) {
        return QStringLiteral(
                   "%1 is yoked to %2, whose log %3 is not there or not finished: %2 "
                   "runs first.")
            .arg(p.id, p.partner, shown);
    }
    // The name alone is not enough: a link, or a path that leads out of the data folder, could
    // show a log that the partner's run did not write there.
    if (QFileInfo(*log).isSymLink() || !IsInside(*log, StudyFolder(studyFolder).Data())) {
        return QStringLiteral(
                   "%1 is yoked to %2, but %3 is a symbolic link, not the log %2's run "
                   "wrote: it is not shown.")
            .arg(p.id, p.partner, shown);
    }
    const QString script = ParticipantScriptPath(studyFolder, p.partner, session);
    const RunRecordFiles record = ReadRunRecordFiles(
        RunRecord::PathFor(script, SessionFolder(studyFolder, p.partner, session)));
    // The run record's entries are matched by comparing path strings, so the log's path is made
    // absolute and cleaned of "." and ".." first; a relative path would match none of them.
    const QString absolute = QDir::cleanPath(QFileInfo(*log).absoluteFilePath());
    const auto named = std::find_if(record.trials.begin(), record.trials.end(),
                                    [&](const auto& trial) { return trial.log == absolute; });
    // An entry without a hash is treated like no entry at all, since there is then nothing to
    // compare the log with.
    if (named == record.trials.end() || named->logSha256.isEmpty()) {
        return QStringLiteral(
                   "%1 is yoked to %2, but no run record of %2 holds the SHA-256 of "
                   "%3: it is not shown.")
            .arg(p.id, p.partner, shown);
    }
    if (RunRecord::Sha256Of(*log) != named->logSha256) {
        return QStringLiteral(
                   "%1 is yoked to %2, but %3 is not the log %2's run wrote (its "
                   "SHA-256 is not the one their run record holds): it is not shown.")
            .arg(p.id, p.partner, shown);
    }
    return {};
}

// Why a yoked participant's session cannot watch every trial of their partner's, or empty.
QString PartnerLogsProblem(const QString& studyFolder, const StudyParticipant& p,
                           const std::vector<StudyParticipant>& all, int session) {
    // Counts the watching participant's own trials, since each of them needs a partner log with
    // the same number: with 4 trials here and 3 on the partner's side, trial 4 is reported as
    // having nothing to watch. The first problem ends the loop.
    for (int t = 1; t <= p.trials; ++t) {
        QString log;
        if (const QString problem = PartnerLogProblem(studyFolder, p, all, t, &log, session);
            !problem.isEmpty()) {
            return problem;
        }
    }
    return {};
}

QByteArray Name(const QString& fileName) {
    return QByteArray("\\") + QFile::encodeName(fileName);
}

// The replay of random answers that trial `t` of a passive participant watches, and the
// make-replay command that makes it again; why it cannot be made, or empty.
QString RandomReplay(const StudyParticipant& p, int t, QByteArray* replay, QStringList* rebuild) {
    // The trial number is added to the participant's seed below, so each trial gets its own replay
    // and the same row gives the same seeds again: seed 100 gives 101 for trial 1 and 103 for
    // trial 3. The rebuild command carries this sum, not the participant's seed.
    UniformQueryReplay settings;
    settings.x = static_cast<float>(p.x);
    settings.epsilon = static_cast<float>(p.epsilon);
    settings.nq = static_cast<int16_t>(p.nq);
    settings.blocks = static_cast<int16_t>(p.nmaxblock);
    settings.delta = static_cast<float>(p.delta);
    settings.seed = p.seed + static_cast<uint64_t>(t);
    try {
        *replay = UniformQueryReplayScript(settings);
    } catch (const RuntimeError& error) {
        return QStringLiteral("%1, trial %2: %3").arg(p.id, QString::number(t), DetailOf(error));
    }
    const auto number = [](double value) {
        // The shortest text that reads back as the same double, so 0.1 is written as 0.1 and no
        // digits are lost between the table and the command.
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    };
    *rebuild << QStringLiteral("--random") << QStringLiteral("--x") << number(p.x)
             << QStringLiteral("--epsilon") << number(p.epsilon) << QStringLiteral("--nq")
             << QString::number(p.nq) << QStringLiteral("--blocks") << QString::number(p.nmaxblock)
             << QStringLiteral("--delta") << number(p.delta) << QStringLiteral("--seed")
             << QString::number(settings.seed);
    return {};
}

}  // namespace

// Writes nothing to disk. Callers must look at `problem` first: on failure the plan comes back
// early, possibly with the replays of earlier trials in it but with an empty script and no trials.
ParticipantPlan PlanParticipant(const QString& studyFolder, const StudyParticipant& p,
                                const std::vector<StudyParticipant>& all, int session) {
    ParticipantPlan plan;
    std::vector<TrialParameters> trials;
    const QString folder = SessionFolder(studyFolder, p.id, session);
    for (int t = 1; t <= p.trials; ++t) {
        TrialParameters trial;
        trial.logFile =
            Name(QFileInfo(ParticipantLogPath(studyFolder, p.id, t, session)).fileName());
        trial.label =
            QStringLiteral("%1 trial %2 (%3)")
                .arg(p.id, QString::number(t), QLatin1String(StudyConditionName(p.condition)))
                .toUtf8();
        // An active trial takes its settings straight from the row and needs no replay, so it is
        // complete here; the other conditions go on to get a replay file and the command that
        // rebuilds it.
        if (p.condition == StudyCondition::Active) {
            trial.condition = TrialKindText(TrialKind::Active);
            trial.x = static_cast<float>(p.x);
            trial.epsilon = static_cast<float>(p.epsilon);
            trial.Nq = static_cast<int16_t>(p.nq);
            trial.Nmaxblock = static_cast<int16_t>(p.nmaxblock);
            trial.delta = static_cast<float>(p.delta);
            trials.push_back(trial);
            continue;
        }
        trial.condition = TrialKindText(TrialKind::Passive);
        const QString replayName = QStringLiteral("%1-trial%2-replay.txt").arg(p.id).arg(t);
        QStringList rebuild = {QStringLiteral("boundary-lab"), QStringLiteral("make-replay")};
        trial.replayFile = Name(replayName);
        QByteArray replay;
        if (p.condition == StudyCondition::Yoked) {
            QString log;
            // Checked again for each trial even if WhyNotRun has already passed the session,
            // because the partner's files may have changed in between.
            plan.problem = PartnerLogProblem(studyFolder, p, all, t, &log, session);
            if (!plan.problem.isEmpty()) {
                return plan;
            }
            // The log's path is given relative to the session's folder and the output name added
            // further down is a bare file name, so the finished command is meant to be run from
            // inside that folder.
            rebuild << QDir(folder).relativeFilePath(log);
            try {
                const QByteArray text = ReadRegularFile(log, QStringLiteral("trial log"));
                replay = ReplayScriptOf(text, log, nullptr);
                // The limit is on rows of the finished replay, not on lines of the log, so it can
                // be tested only after the conversion. Exactly kCapacity rows still fit.
                if (const qsizetype rows = SplitLines(replay).size();
                    rows > ReplayTable::kCapacity) {
                    plan.problem = QStringLiteral(
                                       "%1 cannot watch %2: its replay would have %3 "
                                       "rows, and a replay holds at most %4.")
                                       .arg(p.id, InStudy(studyFolder, log), QString::number(rows),
                                            QString::number(ReplayTable::kCapacity));
                    return plan;
                }
                // The hash is taken from the bytes the replay was just made from, not from a
                // second reading of the file, so the record names exactly what the participant is
                // shown.
                plan.partnerLogs.push_back({t, log, RunRecord::Sha256OfBytes(text)});
            } catch (const RuntimeError& error) {
                plan.problem = MessageOf(error);
                return plan;
            }
        } else if (plan.problem = RandomReplay(p, t, &replay, &rebuild); !plan.problem.isEmpty()) {
            return plan;
        }
        // Replays, rebuild commands and the trial are added together, once nothing can fail any
        // more for this trial, so the entries of `replays` and `rebuild` stay in step.
        plan.replays.emplace_back(folder + QLatin1Char('/') + replayName, replay);
        plan.rebuild.push_back(rebuild << replayName);
        trials.push_back(trial);
    }
    plan.script = ScriptText(trials);
    plan.trials = trials;
    return plan;
}

// Puts `content` at `path`, first moving a different earlier file aside. `keptAs` may be null, and
// is set only when something was moved. If the earlier file can't be read or moved, nothing is
// written, so it isn't lost.
QString WriteKeepingEarlier(const QString& path, const QByteArray& content, QString* keptAs) {
    QByteArray earlier;
    try {
        // With no file there, `earlier` is set to the new content, so the comparison below finds
        // no difference and nothing is kept aside. An existing empty file does differ from a
        // non-empty content and is kept.
        earlier = PathExists(path) ? ReadRegularFile(path, QStringLiteral("file")) : content;
    } catch (const RuntimeError& error) {
        return QStringLiteral("%1: %2").arg(path, DetailOf(error));
    }
    if (earlier != content) {
        QString problem;
        const QString aside = KeepAside(path, &problem);
        if (!problem.isEmpty()) {
            return QStringLiteral("%1: %2").arg(path, problem);
        }
        if (keptAs != nullptr) {
            *keptAs = aside;
        }
    }
    if (const QString problem = WriteWholeFile(path, content); !problem.isEmpty()) {
        return QStringLiteral("%1 cannot be written: %2").arg(path, problem);
    }
    return {};
}

// Stops at the first failure and leaves the files written before it in place. `keptAside` may be
// null; otherwise it gains one "name as newname" entry for each file that was moved.
QString WriteSessionFiles(const QString& studyFolder, const StudyParticipant& p,
                          const ParticipantPlan& plan, int session, QStringList* keptAside) {
    std::vector<std::pair<QString, QByteArray>> files = plan.replays;
    // The script goes last because it names the replays: if a replay can't be written, no new
    // script is left pointing at it.
    files.emplace_back(ParticipantScriptPath(studyFolder, p.id, session), plan.script);
    for (const auto& [path, content] : files) {
        QString aside;
        if (const QString problem = WriteKeepingEarlier(path, content, &aside);
            !problem.isEmpty()) {
            return problem;
        }
        if (!aside.isEmpty() && keptAside != nullptr) {
            *keptAside << QStringLiteral("%1 as %2")
                              .arg(QFileInfo(path).fileName(), QFileInfo(aside).fileName());
        }
    }
    return {};
}

// Call this after WriteSessionFiles: the script's hash is read from the file on disk, not from
// `plan.script`. The start time is the moment of this call.
StudySession NewSession(const QString& studyFolder, const StudyParticipant& p,
                        const ParticipantPlan& plan, int session) {
    StudySession record;
    record.row = p;
    record.session = session;
    record.study = QDir::cleanPath(QFileInfo(studyFolder).absoluteFilePath());
    record.script = ParticipantScriptPath(studyFolder, p.id, session);
    record.scriptSha256 = RunRecord::Sha256Of(record.script);
    record.runRecord = RunRecord::PathFor(record.script, SessionFolder(studyFolder, p.id, session));
    record.version = QCoreApplication::applicationVersion();
    record.host = QSysInfo::machineHostName();
    record.started = RunRecord::Now();
    record.partnerLogs = plan.partnerLogs;
    record.replayCommands = plan.rebuild;
    return record;
}

const char* ParticipantStateName(ParticipantState state) {
    switch (state) {
        case ParticipantState::NotRun:
            return "not yet run";
        case ParticipantState::Waiting:
            return "waiting for a partner";
        case ParticipantState::Incomplete:
            return "incomplete";
        case ParticipantState::Done:
            return "done";
        case ParticipantState::Running:
            return "running now";
    }
    return "not yet run";
}

// The folder is looked at first, because its existence alone separates NotRun and Waiting from the
// other states. Running then comes before the logs, which are naturally unfinished during a run.
// In a design of two sessions, a participant who has finished session 1 and not begun session 2 is
// Incomplete.
ParticipantState StateOf(const QString& studyFolder, const StudyParticipant& p,
                         const std::vector<StudyParticipant>& all) {
    if (!QFileInfo(ParticipantFolder(studyFolder, p.id)).isDir()) {
        return WaitingReason(studyFolder, p, all).isEmpty() ? ParticipantState::NotRun
                                                            : ParticipantState::Waiting;
    }
    if (RunningNow(studyFolder, p.id)) {
        return ParticipantState::Running;
    }
    // Done when every session of the design is.
    const int sessions = ReadStudySettings(studyFolder).sessions;
    for (int session = 1; session <= sessions; ++session) {
        if (SessionStateOf(studyFolder, p, session) != ParticipantState::Done) {
            return ParticipantState::Incomplete;
        }
    }
    return ParticipantState::Done;
}

// Judges by the folder and the logs alone, so it gives NotRun, Incomplete or Done; a session in
// progress shows as Incomplete, and callers who care must ask RunningNow themselves.
ParticipantState SessionStateOf(const QString& studyFolder, const StudyParticipant& p, int session,
                                FileSnapshots* snapshots) {
    if (!QFileInfo(SessionFolder(studyFolder, p.id, session)).isDir()) {
        return ParticipantState::NotRun;
    }
    const int trials = TrialsOf(studyFolder, p, session);
    for (int t = 1; t <= trials; ++t) {
        if (!LogEnded(ParticipantLogPath(studyFolder, p.id, t, session), snapshots)) {
            return ParticipantState::Incomplete;
        }
    }
    return ParticipantState::Done;
}

// Empty for anyone who isn't yoked or whose folder already exists. StateOf and this function call
// each other along a chain of partners: if C is yoked to B and B to A, asking about C asks about
// B, then A. The chain stops at the first one who has a folder or isn't yoked. After
// ClaimParticipant has made the folder this no longer objects, so ask before claiming.
QString WaitingReason(const QString& studyFolder, const StudyParticipant& p,
                      const std::vector<StudyParticipant>& all) {
    if (p.condition != StudyCondition::Yoked ||
        QFileInfo(ParticipantFolder(studyFolder, p.id)).isDir()) {
        return {};
    }
    const StudyParticipant* partner = Find(all, p.partner);
    // Done covers each session of the design, so with two sessions the partner has to finish both
    // before this participant's first one.
    if (partner == nullptr || StateOf(studyFolder, *partner, all) != ParticipantState::Done) {
        QString unfinished;
        for (int t = 1; partner != nullptr && t <= TrialsOf(studyFolder, *partner); ++t) {
            const QString log = ParticipantLogPath(studyFolder, p.partner, t);
            // Looks for the first log that exists but has not ended, so that the message can point
            // to a partner's broken-off run. Logs that don't exist add nothing, since the partner
            // has simply not come that far.
            if (PathExists(log) && !LogEnded(log)) {
                unfinished = QStringLiteral(" (their log %1 has no \"end\" line)")
                                 .arg(InStudy(studyFolder, log));
                break;
            }
        }
        return QStringLiteral("%1 is yoked to %2, who is not done yet%3: %2 runs first.")
            .arg(p.id, p.partner, unfinished);
    }
    // A partner who is done may still have logs that can't be shown, for example with a changed
    // hash, so the participant goes on waiting with that reason.
    return PartnerLogsProblem(studyFolder, p, all, 1);
}

// Takes the first match in the order of `all`. An empty result covers both nobody being ready and
// a session beyond the design.
QString NextToRun(const QString& studyFolder, const std::vector<StudyParticipant>& all,
                  int session) {
    if (!SessionPastDesign(studyFolder, session).isEmpty()) {
        return {};
    }
    for (const StudyParticipant& p : all) {
        // For session 1 the state is enough, because NotRun already means that no partner is being
        // waited for. A later session depends on the session before it and on the partner's logs,
        // which WhyNotRun checks.
        if (session <= 1 ? StateOf(studyFolder, p, all) == ParticipantState::NotRun
                         : WhyNotRun(studyFolder, all, p.id, false, session).isEmpty()) {
            return p.id;
        }
    }
    return {};
}

QString SessionPastDesign(const QString& studyFolder, int session) {
    const int sessions = ReadStudySettings(studyFolder).sessions;
    if (session <= sessions) {
        return {};
    }
    return QStringLiteral(
               "session %1 is past the study's design: study.json gives each participant %2 "
               "session(s).")
        .arg(QString::number(session), QString::number(sessions));
}

// Gives the reason a session may not start, or empty when it may. `rerun` lifts only the objection
// that the session has already run; a participant who is running, waiting or missing from the
// table is refused either way.
QString WhyNotRun(const QString& studyFolder, const std::vector<StudyParticipant>& all,
                  const QString& id, bool rerun, int session) {
    if (const QString past = SessionPastDesign(studyFolder, session); !past.isEmpty()) {
        return past;
    }
    const StudyParticipant* p = Find(all, id);
    if (p == nullptr) {
        return QStringLiteral("%1 is not in participants.csv.")
            .arg(id.isEmpty() ? QStringLiteral("\"\"") : id);
    }
    if (session > 1) {
        if (RunningNow(studyFolder, id)) {
            // The lock is asked a second time for its text and the run may have ended between the
            // two calls, hence the fallback wording.
            return QStringLiteral("%1 is running now (%2); nothing of theirs is touched.")
                .arg(id, RunningNow(studyFolder, id).value_or(QStringLiteral("a moment ago")));
        }
        // Applies to a rerun as well: session 3 can't start while session 2 is incomplete,
        // whatever the flag says.
        if (SessionStateOf(studyFolder, *p, session - 1) != ParticipantState::Done) {
            return QStringLiteral("%1's session %2 is not done yet: it runs before session %3.")
                .arg(id, QString::number(session - 1), QString::number(session));
        }
        const ParticipantState state = SessionStateOf(studyFolder, *p, session);
        if (state != ParticipantState::NotRun && !rerun) {
            return QStringLiteral(
                       "%1's session %2 has run already (%3); a session is not run "
                       "again without --rerun, which keeps its earlier logs.")
                .arg(id, QString::number(session), QLatin1String(ParticipantStateName(state)));
        }
        // Asked for a first run of the session only. On a rerun the partner's logs are still
        // checked by PlanParticipant, which returns the problem in its plan.
        if (p->condition == StudyCondition::Yoked && state == ParticipantState::NotRun) {
            return PartnerLogsProblem(studyFolder, *p, all, session);
        }
        return {};
    }
    const ParticipantState state = StateOf(studyFolder, *p, all);
    switch (state) {
        case ParticipantState::NotRun:
            return {};
        case ParticipantState::Waiting:
            return WaitingReason(studyFolder, *p, all);
        case ParticipantState::Running:
            return QStringLiteral("%1 is running now (%2); nothing of theirs is touched.")
                .arg(id, RunningNow(studyFolder, id).value_or(QStringLiteral("a moment ago")));
        case ParticipantState::Done:
        case ParticipantState::Incomplete:
            if (rerun) {
                return {};
            }
            return QStringLiteral(
                       "%1 has run already (%2); a participant is not run again "
                       "under the same id without --rerun, which keeps their earlier "
                       "logs.")
                .arg(id, QLatin1String(ParticipantStateName(state)));
    }
    return {};
}

namespace {

// A row's notes beyond its state: a yoked session's start after its partner's end, and its
// web sessions left unfinished and kept aside.
QString StatusNotes(const QString& folder, const StudyParticipant& p, ParticipantState state) {
    // Each note starts with its own "; ", so the result can be appended straight to the text after
    // the state, and is empty when there is nothing to say.
    QString notes;
    if (p.condition == StudyCondition::Yoked && state != ParticipantState::NotRun &&
        state != ParticipantState::Waiting) {
        const QString delay = YokedDelayText(
            YokedDelaySeconds(folder, ReadParticipantRun(folder, p.id, false).session));
        if (!delay.isEmpty()) {
            notes += QStringLiteral("; began %1 s after %2's end").arg(delay, p.partner);
        }
    }
    for (const QString& left : LeftWebSessions(folder, p.id)) {
        notes += QStringLiteral("; left on the web before, kept in %1").arg(InStudy(folder, left));
    }
    return notes;
}

}  // namespace

// Builds a heading, one line for each participant, a line about web sessions left behind if there
// are any, and a closing line of totals. With `tableHasErrors` nobody is named as next.
QStringList StudyStatusLines(const QString& folder,
                             const std::vector<StudyParticipant>& participants,
                             bool tableHasErrors) {
    QStringList lines;
    const StudySettings settings = ReadStudySettings(folder);
    // Indexed by the value of ParticipantState, so its size must grow with the enum; a sixth state
    // would otherwise be counted past the end.
    int counts[5] = {};
    lines << QStringLiteral("%1  %2  %3  %4")
                 .arg(QStringLiteral("participant"), -12)
                 .arg(QStringLiteral("condition"), -9)
                 .arg(QStringLiteral("partner"), -10)
                 .arg(QStringLiteral("state"));
    for (const StudyParticipant& p : participants) {
        const ParticipantState state = StateOf(folder, p, participants);
        ++counts[static_cast<int>(state)];
        QString why;
        if (state == ParticipantState::Running) {
            why = QStringLiteral(" (%1)").arg(RunningNow(folder, p.id).value_or(QString()));
            if (const QString web = WebSessionLive(folder, p.id); !web.isEmpty()) {
                why += QStringLiteral("; ") + web;
            }
        } else if (state == ParticipantState::Waiting) {
            why = QStringLiteral(": ") + WaitingReason(folder, p, participants);
        } else if (p.line == 0) {
            // Reached only for someone neither running nor waiting, since those states have
            // already used `why` for their own reason.
            why = QStringLiteral(" (no row in participants.csv)");
        }
        // Each session where there are several, or should be.
        std::vector<int> sessions = RecordedSessions(folder, p.id);
        // Joins the sessions found on disk with those the design asks for, without duplicates:
        // records of 1 and 3 in a design of two sessions give 1, 2, 3. A recorded session beyond
        // the design is thus still shown, and a missing one appears as not yet run.
        for (int n = 1; n <= settings.sessions; ++n) {
            if (std::find(sessions.begin(), sessions.end(), n) == sessions.end()) {
                sessions.push_back(n);
            }
        }
        std::sort(sessions.begin(), sessions.end());
        why += StatusNotes(folder, p, state);
        if (sessions.size() > 1 && state != ParticipantState::Waiting) {
            QStringList each;
            for (const int n : sessions) {
                each << QStringLiteral("%1 %2").arg(
                    QString::number(n),
                    QLatin1String(ParticipantStateName(SessionStateOf(folder, p, n))));
            }
            why += QStringLiteral("; sessions: ") + each.join(QStringLiteral(", "));
        }
        lines << QStringLiteral("%1  %2  %3  %4%5")
                     .arg(p.id, -12)
                     .arg(QLatin1String(StudyConditionName(p.condition)), -9)
                     .arg(p.partner.isEmpty() ? QStringLiteral("-") : p.partner, -10)
                     .arg(QLatin1String(ParticipantStateName(state)), why);
    }
    if (const qsizetype left = LeftWebSessions(folder).size(); left > 0) {
        lines << QStringLiteral(
                     "%1 web session(s) left unfinished, kept aside in %2 and their rows "
                     "offered again")
                     .arg(QString::number(left), QDir(folder).filePath(QStringLiteral("left")));
    }
    QString next = tableHasErrors ? QString() : NextToRun(folder, participants);
    // Once everyone has begun, whoever may run a later session is next.
    for (int n = 2; !tableHasErrors && next.isEmpty() && n <= settings.sessions; ++n) {
        if (const QString id = NextToRun(folder, participants, n); !id.isEmpty()) {
            next = QStringLiteral("%1 (session %2)").arg(id, QString::number(n));
        }
    }
    lines << QStringLiteral(
                 "%1 done, %2 running now, %3 incomplete, %4 not yet run, %5 "
                 "waiting; next: %6")
                 .arg(QString::number(counts[static_cast<int>(ParticipantState::Done)]),
                      QString::number(counts[static_cast<int>(ParticipantState::Running)]),
                      QString::number(counts[static_cast<int>(ParticipantState::Incomplete)]),
                      QString::number(counts[static_cast<int>(ParticipantState::NotRun)]),
                      QString::number(counts[static_cast<int>(ParticipantState::Waiting)]),
                      tableHasErrors   ? QStringLiteral("none until study check finds no error")
                      : next.isEmpty() ? QStringLiteral("none")
                                       : next);
    return lines;
}

// Takes the session by making its folder; empty means the caller has it. For session 1 that is the
// participant's own folder, for a later one a folder inside it, so each session can be claimed
// separately.
QString ClaimParticipant(const QString& studyFolder, const QString& id, bool rerun, int session) {
    const StudyFolder study(studyFolder);
    const QString data = study.Data();
    const QString parent = session <= 1 ? data : study.Participant(id);
    const QString name =
        session <= 1 ? id : QFileInfo(SessionFolder(studyFolder, id, session)).fileName();
    // Making the parent succeeds when it already exists, so it decides nothing between two
    // programs; the single mkdir below does, and must not be replaced by mkpath.
    if (!QDir().mkpath(parent)) {
        return QStringLiteral("the folder %1 cannot be made.").arg(parent);
    }
    // mkdir is one step of the file system: of two programs, one makes it and one is told
    // it exists.
    if (QDir(parent).mkdir(name)) {
        return {};
    }
    const QString folder = SessionFolder(studyFolder, id, session);
    // A rerun expects the folder to be there and goes on in it. Without `rerun`, and also when
    // mkdir failed for another reason and no folder exists, the claim is refused.
    if (rerun && QFileInfo(folder).isDir()) {
        return {};
    }
    return QStringLiteral(
               "%1 was taken a moment ago (their folder %2 exists): another program "
               "runs them.")
        .arg(id, folder);
}

// Stops at the first error and leaves what has been copied so far in the target study, so a failed
// copy may be partial.
QString CopyParticipant(const QString& fromStudy, const QString& toStudy, const QString& id) {
    // Every session of theirs, each folder's files as they are.
    std::vector<int> sessions = RecordedSessions(fromStudy, id);
    // With no recorded session the first one is still tried, so files in a folder without a record
    // are copied too. If that folder doesn't exist, the listing is empty and just an empty target
    // folder is made.
    if (sessions.empty()) {
        sessions.push_back(1);
    }
    for (const int session : sessions) {
        const QString from = SessionFolder(fromStudy, id, session);
        const QString to = SessionFolder(toStudy, id, session);
        if (!QDir().mkpath(to)) {
            return QStringLiteral("the folder %1 cannot be made.").arg(to);
        }
        // Takes plain files directly in the folder and skips links and subfolders. Later sessions,
        // which lie in subfolders of the participant's folder, are copied by their own turn of the
        // outer loop.
        for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files | QDir::NoSymLinks)) {
            try {
                const QByteArray content = ReadRegularFile(file.filePath(), QStringLiteral("file"));
                const QString target = QDir(to).filePath(file.fileName());
                if (const QString problem = WriteWholeFile(target, content); !problem.isEmpty()) {
                    return QStringLiteral("%1 cannot be written: %2").arg(target, problem);
                }
            } catch (const RuntimeError& error) {
                return QStringLiteral("%1: %2").arg(file.filePath(), DetailOf(error));
            }
        }
    }
    return {};
}

}  // namespace bl
