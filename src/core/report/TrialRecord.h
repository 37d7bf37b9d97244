#pragma once

#include "core/common/Findings.h"
#include "core/common/ProtectedInputs.h"
#include "core/experiment/TrialParameters.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace bl {

class FileSnapshots;

// One line of a trial log, or a row of the replay a passive subject watched.
struct LogEvent {
    QString file;   // the log, or the replay script
    int line = 0;   // in its file
    QString event;  // "scroll", "query", "boundary", "submit", "continue", "end"
    std::optional<double> value;
    std::optional<bool> green;    // queries
    std::optional<int64_t> tick;  // the trial's tick count (a replayed row's recorded one,
                                  // which is the passive trial's own when it fires)
    std::optional<int64_t> ms;    // on the trial's clock: a replayed row when it was shown
    bool timed = true;  // false: the line has no time of its own (submit, end); ms is then that
                        // of the event before it
    std::optional<int64_t> recordedMs;  // a replayed row: its time in the recording
    QString source;  // "subject", or "replay" for what a passive subject was shown
};

struct EstimateRecord {
    int block = 0;  // from 1
    double estimate = 0.0;
    int answersSoFar = 0;
    std::optional<int64_t> ms;
};

// One trial as its log (and, for a passive trial, its replay script) tells it.
struct TrialRecord {
    int trial = 0;
    QString condition;  // the script's condition line, or TrialKindText of the log's kind
    QString logFile;
    QString logSha256;  // of the bytes the record was read from: a run record's is held to it
    QString replayFile;
    double x = 0.0;
    double epsilon = 0.0;
    int nq = 0;
    double nmaxblock = 0.0;
    double delta = 0.0;
    std::vector<EstimateRecord> estimates;
    int answers = 0;
    int wheelSteps = 0;
    int64_t durationMs = 0;
    QString ended;  // TrialEndKey: "stop_rule", "nmaxblock", "replay_ran_out", "closed_early"
    // From the experiment script, else from a run record beside the log (NAME.run.json) that
    // names this log with its SHA-256 (the log is still the one the run wrote): the script,
    // the trial's number in it and its label; from the run record, when the run started, the
    // program version, and whether a simulation wrote the log.
    QString script;
    int scriptTrial = 0;  // 0: not known
    QString label;
    QString runStarted;
    QString programVersion;
    bool simulated = false;
    std::vector<LogEvent> events;
    // A passive trial's replayed answers (value, green), in order; kept when a long report lets
    // the events go (LetEventsGo), for the ideal learner beside it.
    std::vector<std::pair<double, bool>> answersShown;
    // An active trial's own queries and their answers (value, green), in order; kept when the
    // events go, for the study's analysis of where the queries were placed.
    std::vector<std::pair<double, bool>> queriesAsked;

    bool active() const { return condition == QLatin1String(TrialKindText(TrialKind::Active)); }
};

// Reads a trial log of either kind, under either decimal separator, complete or not. Lines it
// cannot read become warnings and the rest is read on. `replay`, if given, is the replay
// script the passive trial watched: its answers and pictures join the events.
// The log is read from `snapshots` when given.
TrialRecord ReadTrialLog(const QString& logPath, const QString& replayPath, Findings& findings,
                         FileSnapshots* snapshots = nullptr);

// The trials of a run: `inputs` is an experiment script (its logs found in `home`) or a list
// of logs. Each trial is marked simulated when a run record in its log's folder says so.
// `each`, if given, is handed every trial as soon as it is read, before the next is: it may
// write the trial's rows and let its events go.
// Its logs are read from `snapshots` when given. Each file read (the scripts, the logs and their
// replays) joins `protect`, the command's protected inputs, when given.
std::vector<TrialRecord> ReadRun(const QStringList& inputs, const QString& home, Findings& findings,
                                 const std::function<void(TrialRecord&)>& each = {},
                                 FileSnapshots* snapshots = nullptr,
                                 ProtectedInputs* protect = nullptr);
// Lets a trial's events go, keeping its replayed answers in answersShown.
void LetEventsGo(TrialRecord& trial);

}  // namespace bl
