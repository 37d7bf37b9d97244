#include "core/report/TrialRecord.h"

#include "core/common/FileAccess.h"
#include "core/common/NumberText.h"
#include "core/common/ProtectedInputs.h"
#include "core/common/RuntimeError.h"
#include "core/desktop/DesktopTrial.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/ScriptReader.h"
#include "core/logs/LogFiles.h"
#include "core/trial/FilePaths.h"
#include "kernel/logs/LogFormat.h"
#include "kernel/logs/ReplayReader.h"
#include "kernel/passive/ReplayTable.h"
#include "kernel/trial/Boundary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace bl {

namespace {

// A number of a log line, written with either decimal separator.
std::optional<double> NumberOf(QByteArrayView word) {
    QByteArray text = word.toByteArray();
    text.replace(',', '.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<int64_t> WholeOf(QByteArrayView word) {
    bool ok = false;
    const qlonglong value = word.toByteArray().toLongLong(&ok);
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

// The replay table of a replay script, loaded as the passive trial loads it (its own checks,
// its own rows), with the trial's log kept in memory.
std::optional<ReplayTable> LoadReplayTable(const QString& replayPath, Findings& findings) {
    TrialEnvironment environment{
        QString(), NumberFormat::English(), nullptr, [] { return 0.5f; }, QString(), QString()};
    environment.logsInMemory = true;
    environment.tickClock = [] { return int64_t{0}; };  // loaded, never replayed
    NullTrialView view;
    try {
        DesktopTrial trial(TrialKind::Passive, view, environment);
        TrialParameters parameters;
        parameters.logFile = "/report-log.txt";
        parameters.replayFile = QFile::encodeName(replayPath);
        trial.Open(parameters);
        trial.Click(Control::Start);
        return trial.passive()->table();
    } catch (const RuntimeError& error) {
        findings.Warning(replayPath, 0,
                         DetailOf(error) + QStringLiteral(" Its rows are left out of the report."));
        return std::nullopt;
    }
}

// The answers and pictures of a replay script, as the passive subject was shown them: read
// item by item as the passive trial reads it, and each placed on the passive trial's clock
// where the trial showed it (ReplayShownAt, anchored at the log's Continue and Submit times).
// Rows the trial never reached are left out; the recording's own times stay in recordedMs.
void AddReplayEvents(const QString& replayPath, bool ended, TrialRecord& record,
                     Findings& findings) {
    const std::optional<ReplayTable> table = LoadReplayTable(replayPath, findings);
    if (!table) {
        return;
    }
    // Submit has no time of its own in a passive log: the time of the subject's last action
    // before it (setting the estimate) stands for it.
    std::vector<int64_t> continues;
    std::vector<int64_t> submits;
    int64_t last = 0;
    for (const LogEvent& event : record.events) {
        if (event.event == u"continue" && event.ms) {
            continues.push_back(*event.ms);
        } else if (event.event == u"submit") {
            submits.push_back(last);
        }
        if (event.ms) {
            last = *event.ms;
        }
    }
    // A trial that its stop rule ended at a Submit went no further: the replay never resumed
    // after that Submit.
    if (!submits.empty() &&
        (record.ended == QLatin1String(TrialEndKey(TrialEnd::NmaxblockReached)) ||
         record.ended == QLatin1String(TrialEndKey(TrialEnd::Converged)))) {
        submits.pop_back();
    }
    const std::vector<std::optional<int64_t>> shown = ReplayShownAt(*table, continues, submits);
    try {
        ReplayReader reader = OpenReplayScript(replayPath);
        for (std::size_t i = 0; i < kHeaderKeys.size() && !reader.AtEnd(); ++i) {
            reader.ReadItem("");
        }
        for (std::size_t row = 0; !reader.AtEnd(); ++row) {
            const LogLine line = ParseLogLine(reader.ReadItem(""));
            // A trial cut short (no "end") shows nothing after the last moment its log knows.
            if (row >= shown.size() || !shown[row] || (!ended && *shown[row] > last)) {
                continue;
            }
            LogEvent event;
            event.file = replayPath;
            event.line = reader.lineOfLastItem();
            event.source = QStringLiteral("replay");
            event.event = QLatin1String(EventName(line.kind));
            event.ms = shown[row];
            if (line.kind == EventKind::Scroll && line.words.size() >= 3) {
                event.value = NumberOf(line.words[1]);
                event.tick = WholeOf(line.words[2]);
                event.recordedMs = line.words.size() >= 4 ? WholeOf(line.words[3]) : std::nullopt;
            } else if (line.kind == EventKind::Query && line.words.size() >= 4) {
                event.value = NumberOf(line.words[1]);
                event.green = line.words[2] == "0";
                event.tick = WholeOf(line.words[3]);
                event.recordedMs = line.words.size() >= 5 ? WholeOf(line.words[4]) : std::nullopt;
            } else {
                continue;  // rows the subject was not shown
            }
            record.events.push_back(event);
        }
    } catch (const RuntimeError& error) {
        findings.Warning(replayPath, 0, DetailOf(error));
    }
    // One clock: the subject's actions and what the replay showed, in the order they happened
    // (an action without a time of its own keeps its place after the one before it).
    std::vector<std::pair<int64_t, LogEvent>> ordered;
    int64_t at = 0;
    for (LogEvent& event : record.events) {
        if (event.ms) {
            at = *event.ms;
        }
        ordered.emplace_back(at, std::move(event));
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    record.events.clear();
    for (auto& [time, event] : ordered) {
        record.events.push_back(std::move(event));
    }
}

// The header's numbers into `record`: a header number outside what its field can hold is read
// as 0, with a warning, since a log edited by hand or cut by a crash must not make the report
// compute with it.
void ReadHeader(const QList<QByteArray>& lines, const QString& logPath, TrialRecord& record,
                Findings& findings) {
    const auto header = [&](HeaderKey key) -> std::optional<double> {
        const int index = static_cast<int>(HeaderLineIndex(key, HeaderOf::TrialLog));
        const char* name = HeaderKeyName(key);
        const QByteArray value = HeaderField(lines, key, HeaderOf::TrialLog);
        if (value.isEmpty()) {
            findings.Warning(
                logPath, index + 1,
                QStringLiteral("the header line \"%1 ...\" is missing.").arg(QLatin1String(name)));
            return std::nullopt;
        }
        return NumberOf(value);
    };
    if (lines.isEmpty() || lines[0] != kStartLine) {
        findings.Warning(logPath, 1, QStringLiteral("a trial log begins with \"start\"."));
    }
    const auto bounded = [&](HeaderKey key, double limit) {
        const double value = header(key).value_or(0.0);
        if (std::fabs(value) <= limit) {
            return value;
        }
        const char* name = HeaderKeyName(key);
        findings.Warning(logPath, static_cast<int>(HeaderLineIndex(key, HeaderOf::TrialLog)) + 1,
                         QStringLiteral("%1 %2 is out of the range of the field (at most %3 "
                                        "either way); it is read as 0.")
                             .arg(QLatin1String(name), QString::number(value, 'g', 6),
                                  QString::number(limit, 'g', 6)));
        return 0.0;
    };
    constexpr double kWhole = 32767;  // the script's whole numbers are 16-bit
    constexpr double kSingle = std::numeric_limits<float>::max();
    record.x = bounded(HeaderKey::X, kSingle);
    record.epsilon = bounded(HeaderKey::Epsilon, kSingle);
    record.nq = static_cast<int>(bounded(HeaderKey::Nq, kWhole));
    record.nmaxblock = bounded(HeaderKey::Nmaxblock, kWhole);
    record.delta = bounded(HeaderKey::Delta, kSingle);
}

// The events of the log's lines into `record`, each estimate submitted also into `table`;
// whether the lines are those of a passive trial.
bool ReadEvents(const QList<QByteArray>& lines, const QString& logPath, TrialRecord& record,
                EstimateTable& table, Findings& findings) {
    bool passive = false;
    bool hasPending = false;  // an estimate is set, until its Submit
    double pending = 0.0;
    std::optional<int64_t> pendingMs;
    for (qsizetype i = 6; i < lines.size(); ++i) {
        const LogLine line = ParseLogLine(lines[i]);
        const std::vector<std::string>& words = line.words;
        const EventKind kind = line.kind;
        LogEvent event;
        event.file = logPath;
        event.line = static_cast<int>(i + 1);
        event.event = QLatin1String(EventName(kind));
        event.source = QStringLiteral("subject");
        bool ok = true;
        if (kind == EventKind::Scroll || kind == EventKind::Boundary) {
            // Active: name value tick ms; passive: name value ms.
            ok = words.size() == 4 || words.size() == 3;
            if (ok) {
                passive = passive || words.size() == 3;
                event.value = NumberOf(words[1]);
                event.tick = words.size() == 4 ? WholeOf(words[2]) : std::nullopt;
                event.ms = WholeOf(words.back());
                ok = event.value.has_value() && event.ms.has_value();
            }
            if (ok && kind == EventKind::Scroll) {
                ++record.wheelSteps;
            } else if (ok) {
                hasPending = true;
                pending = *event.value;
                pendingMs = event.ms;
            }
        } else if (kind == EventKind::Query) {
            ok = words.size() == 5;
            if (ok) {
                event.value = NumberOf(words[1]);
                event.green = words[2] == "0";
                event.tick = WholeOf(words[3]);
                event.ms = WholeOf(words[4]);
                ok = event.value.has_value() && event.ms.has_value();
                ++record.answers;
            }
        } else if (kind == EventKind::Continue) {
            passive = true;
            ok = words.size() == 2 && WholeOf(words[1]).has_value();
            if (ok) {
                event.ms = WholeOf(words[1]);
                ++record.answers;
            }
        } else if (kind == EventKind::Submit) {
            if (!hasPending) {
                findings.Warning(logPath, static_cast<int>(i + 1),
                                 QStringLiteral("a Submit without a boundary before it."));
            } else {
                const int block = static_cast<int>(record.estimates.size()) + 1;
                record.estimates.push_back({block, pending, record.answers, pendingMs});
                if (block <= EstimateTable::kSize) {
                    table.Set(block - 1, static_cast<float>(pending));
                }
                hasPending = false;
            }
        } else if (kind == EventKind::End) {
            // Whether the trial ended is the log's last line's to say (LogHasEnded).
        } else {
            ok = false;
        }
        if (!ok) {
            findings.Warning(logPath, static_cast<int>(i + 1),
                             QStringLiteral("\"%1\" is not a line of a trial log; it is left out.")
                                 .arg(Excerpt(lines[i])));
            continue;
        }
        if (event.ms) {
            record.durationMs = std::max(record.durationMs, *event.ms);
        }
        record.events.push_back(event);
    }
    return passive;
}

// How the trial ended. A log does not say: the stop rule is asked as the trial asked it. An
// "end" that it does not explain is a replay that ran out.
TrialEnd EndOf(const TrialRecord& record, bool ended, const EstimateTable& table) {
    const int count = static_cast<int>(record.estimates.size());
    TrialEnd end = ended ? TrialEnd::ReplayRanOut : TrialEnd::ClosedEarly;
    if (ended && static_cast<double>(count) == record.nmaxblock) {
        end = TrialEnd::NmaxblockReached;
    } else if (ended && count > 0 && count <= EstimateTable::kSize) {
        if (const TrialEnd rule = EndAfterSubmission(static_cast<int16_t>(count), record.nmaxblock,
                                                     static_cast<float>(record.delta), table);
            rule != TrialEnd::Running) {
            end = rule;
        }
    }
    return end;
}

}  // namespace

TrialRecord ReadTrialLog(const QString& logPath, const QString& replayPath, Findings& findings,
                         FileSnapshots* snapshots) {
    TrialRecord record;
    record.logFile = logPath;
    record.replayFile = replayPath;
    // Read once: the bytes parsed are the bytes whose SHA-256 is held against the run record.
    const QByteArray bytes = ReadThrough(snapshots, logPath, QStringLiteral("trial log"));
    record.logSha256 = RunRecord::Sha256OfBytes(bytes);
    const QList<QByteArray> lines =
        SplitLines(bytes.mid(TextStart(bytes.left(3), logPath, QStringLiteral("trial log"))));
    ReadHeader(lines, logPath, record, findings);
    const bool ended = LogHasEnded(lines);
    EstimateTable table;
    const bool passive = ReadEvents(lines, logPath, record, table, findings);
    record.condition = QLatin1String(
        TrialKindText(passive || !replayPath.isEmpty() ? TrialKind::Passive : TrialKind::Active));
    const TrialEnd end = EndOf(record, ended, table);
    record.ended = QLatin1String(TrialEndKey(end));
    if (!replayPath.isEmpty()) {
        AddReplayEvents(replayPath, ended, record, findings);
    }
    // Every event on the trial's clock: a line without a time of its own (submit, end) takes
    // that of the event before it, and says so.
    int64_t last = 0;
    for (LogEvent& event : record.events) {
        if (event.ms) {
            last = *event.ms;
        } else {
            event.ms = last;
            event.timed = false;
        }
    }
    return record;
}

namespace {

// What the run records of each folder say of the logs they name, each with the SHA-256 the log
// had when its run wrote it: a log replaced since is no longer that run's.
class RunRecords {
  public:
    struct Entry {
        QString sha256;
        bool simulated = false;
        QString started;
        QString version;
        QString script;
        int number = 0;
        QString label;
    };

    // The run record's entry of `log`, if the log is still the bytes it recorded (`sha256`, of
    // the bytes just read).
    const Entry* Find(const QString& log, const QString& sha256) {
        const QString path = QDir::cleanPath(QFileInfo(log).absoluteFilePath());
        const QString folder = QFileInfo(path).absolutePath();
        if (!read_.contains(folder)) {
            read_.insert(folder);
            ReadFolder(folder);
        }
        const auto found = entries_.constFind(path);
        if (found == entries_.constEnd() || found->sha256 != sha256) {
            return nullptr;
        }
        return &*found;
    }

  private:
    void ReadFolder(const QString& folder) {
        const QStringList names =
            QDir(folder).entryList({QStringLiteral("*.run.json")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            const RunRecordFiles record = ReadRunRecordFiles(folder + QLatin1Char('/') + name);
            for (const RunRecordFiles::Trial& trial : record.trials) {
                Entry entry;
                entry.sha256 = trial.logSha256;
                entry.simulated = record.simulated;
                entry.started = record.started;
                entry.version = record.programVersion;
                entry.script = record.script;
                entry.number = trial.number;
                entry.label = trial.label;
                if (!trial.log.isEmpty() && !entry.sha256.isEmpty()) {
                    entries_.insert(trial.log, entry);
                }
            }
        }
    }

    QSet<QString> read_;
    QHash<QString, Entry> entries_;
};

// What the run record that wrote the log says of it: whether it was simulated, when and by
// which version, and (for a log given alone) the script and trial it ran.
void AddWhatItsRunSays(TrialRecord& record, RunRecords& records) {
    if (const RunRecords::Entry* run = records.Find(record.logFile, record.logSha256)) {
        record.simulated = run->simulated;
        record.runStarted = run->started;
        record.programVersion = run->version;
        if (record.script.isEmpty()) {
            record.script = run->script;
            record.scriptTrial = run->number;
            record.label = run->label.trimmed();
        }
    }
}

}  // namespace

void LetEventsGo(TrialRecord& trial) {
    if (trial.events.empty()) {
        return;
    }
    trial.answersShown.clear();
    trial.queriesAsked.clear();
    for (const LogEvent& e : trial.events) {
        if (e.event == u"query" && e.value && e.green) {
            if (e.source == u"replay") {
                trial.answersShown.emplace_back(*e.value, *e.green);
            } else if (e.source == u"subject" && trial.active()) {
                trial.queriesAsked.emplace_back(*e.value, *e.green);
            }
        }
    }
    std::vector<LogEvent>().swap(trial.events);
}

std::vector<TrialRecord> ReadRun(const QStringList& inputs, const QString& home, Findings& findings,
                                 const std::function<void(TrialRecord&)>& each,
                                 FileSnapshots* snapshots, ProtectedInputs* protect) {
    const auto protectInput = [protect](const QString& path, const QString& what) {
        if (protect != nullptr) {
            protect->Protect(path, what);
        }
    };
    std::vector<TrialRecord> trials;
    RunRecords records;
    const auto read = [&](const QString& log, const QString& replay, const QString& condition,
                          const QString& script, int scriptTrial, const QByteArray& label) {
        try {
            TrialRecord record = ReadTrialLog(log, replay, findings, snapshots);
            protectInput(log, QStringLiteral("a trial log this report reads"));
            if (!replay.isEmpty()) {
                protectInput(replay, QStringLiteral("a replay script this report reads"));
            }
            record.trial = static_cast<int>(trials.size()) + 1;
            record.script = script;
            record.scriptTrial = scriptTrial;
            record.label = QString::fromLocal8Bit(label).trimmed();
            AddWhatItsRunSays(record, records);
            if (script.isEmpty() && replay.isEmpty() && !record.active()) {
                findings.Warning(log, 0,
                                 QStringLiteral("a passive trial's log, given without its "
                                                "experiment script: its replay script is not "
                                                "known, so the answers it was shown are left out "
                                                "of events.csv. Give the script instead."));
            }
            if (!condition.isEmpty()) {
                record.condition = condition;
            }
            if (each) {
                each(record);
            }
            trials.push_back(std::move(record));
        } catch (const RuntimeError& error) {
            findings.Error(log, 0, DetailOf(error) + QStringLiteral(" The trial is left out."));
        }
    };
    for (const QString& input : inputs) {
        // A FIFO or a device is refused at once, never waited on or read without end.
        QByteArray start;
        try {
            start = ReadRegularFile(input, QStringLiteral("input"), 4096);
        } catch (const RuntimeError& error) {
            findings.Error(input, 0, DetailOf(error));
            continue;
        }
        const QList<QByteArray> first = SplitLines(start.left(16));
        if (!first.isEmpty() && first[0].trimmed() == "start") {
            read(input, QString(), QString(), QString(), 0, QByteArray());
            continue;
        }
        try {
            protectInput(input, QStringLiteral("an experiment script this report reads"));
            ForEachBlock(input, [&](int t, const TrialParameters& p) {
                const QString log = ExperimentFilePath(home, p.logFile);
                if (!PathExists(log)) {
                    findings.Warning(input, 0,
                                     QStringLiteral("trial %1: its log %2 does not exist; the "
                                                    "trial is left out.")
                                         .arg(QString::number(t), log));
                    return true;
                }
                read(log, p.IsActive() ? QString() : ExperimentFilePath(home, p.replayFile),
                     QLatin1String(TrialKindText(p.kind())),
                     QDir::cleanPath(QFileInfo(input).absoluteFilePath()), t, p.label);
                return true;
            });
        } catch (const RuntimeError& error) {
            findings.Error(input, 0, DetailOf(error));
        }
    }
    return trials;
}

}  // namespace bl
