#include "core/report/TrialRecord.h"

#include "core/common/FileAccess.h"
#include "core/common/NumberText.h"
#include "core/common/ProtectedInputs.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/ScriptReader.h"
#include "core/logs/LogFormat.h"
#include "core/logs/ReplayReader.h"
#include "core/trial/Boundary.h"
#include "core/trial/FilePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>
#include <limits>

namespace bl {

namespace {

// A number of a log line, written with either decimal separator.
std::optional<double> NumberOf(const QByteArray& word) {
    QByteArray text = word;
    text.replace(',', '.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<int64_t> WholeOf(const QByteArray& word) {
    bool ok = false;
    const qlonglong value = word.toLongLong(&ok);
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

QByteArray ReadAll(const QString& path, const QString& what) {
    QFile file;
    OpenForReading(file, path, what);
    const QByteArray text = file.readAll();
    return text.mid(TextStart(text.left(3), path, what));
}

// The answers and pictures of a replay script, as the passive subject was shown them: read
// item by item as the passive trial reads it, so that the report shows what the subject saw.
void AddReplayEvents(const QString& replayPath, TrialRecord& record, Findings& findings) {
    try {
        ReplayReader reader(replayPath);
        for (std::size_t i = 0; i < kHeaderKeys.size() && !reader.AtEnd(); ++i) {
            reader.ReadItem(QString());
        }
        while (!reader.AtEnd()) {
            const LogLine row = ParseLogLine(reader.ReadItem(QString()));
            LogEvent event;
            event.line = reader.lineOfLastItem();
            event.source = QStringLiteral("replay");
            event.event = QLatin1String(EventName(row.kind));
            if (row.kind == EventKind::Scroll && row.words.size() >= 3) {
                event.value = NumberOf(row.words[1]);
                event.tick = WholeOf(row.words[2]);
                event.ms = row.words.size() >= 4 ? WholeOf(row.words[3]) : std::nullopt;
            } else if (row.kind == EventKind::Query && row.words.size() >= 4) {
                event.value = NumberOf(row.words[1]);
                event.green = row.words[2] == "0";
                event.tick = WholeOf(row.words[3]);
                event.ms = row.words.size() >= 5 ? WholeOf(row.words[4]) : std::nullopt;
            } else {
                continue;  // rows the subject was not shown
            }
            record.events.push_back(event);
        }
    } catch (const RuntimeError& error) {
        findings.Warning(replayPath, 0, error.detail());
    }
}

}  // namespace

TrialRecord ReadTrialLog(const QString& logPath, const QString& replayPath, Findings& findings) {
    TrialRecord record;
    record.logFile = logPath;
    record.replayFile = replayPath;
    const QList<QByteArray> lines = SplitLines(ReadAll(logPath, QStringLiteral("trial log")));
    const auto header = [&](int index, const char* name) -> std::optional<double> {
        const QByteArray value = index < lines.size() ? HeaderValue(lines[index], name) : "";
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
    // A header number outside what its field can hold is read as 0, with a warning: a log
    // edited by hand or cut by a crash must not make the report compute with it.
    const auto bounded = [&](int index, const char* name, double limit) {
        const double value = header(index, name).value_or(0.0);
        if (std::fabs(value) <= limit) {
            return value;
        }
        findings.Warning(logPath, index + 1,
                         QStringLiteral("%1 %2 is out of the range of the field (at most %3 "
                                        "either way); it is read as 0.")
                             .arg(QLatin1String(name), QString::number(value, 'g', 6),
                                  QString::number(limit, 'g', 6)));
        return 0.0;
    };
    constexpr double kWhole = 32767;  // the script's whole numbers are 16-bit
    constexpr double kSingle = std::numeric_limits<float>::max();
    record.x = bounded(1, "x", kSingle);
    record.epsilon = bounded(2, "epsilon", kSingle);
    record.nq = static_cast<int>(bounded(3, "Nq", kWhole));
    record.nmaxblock = bounded(4, "Nmaxblock", kWhole);
    record.delta = bounded(5, "delta", kSingle);

    bool passive = false;
    bool ended = false;
    bool hasPending = false;  // an estimate is set, until its Submit
    double pending = 0.0;
    std::optional<int64_t> pendingMs;
    EstimateTable table;
    for (qsizetype i = 6; i < lines.size(); ++i) {
        const LogLine line = ParseLogLine(lines[i]);
        const QList<QByteArray>& words = line.words;
        const EventKind kind = line.kind;
        LogEvent event;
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
                event.ms = WholeOf(words.last());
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
            ended = true;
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
    record.condition =
        passive || !replayPath.isEmpty() ? QStringLiteral("Passive") : QStringLiteral("Active");
    // A log does not say how its trial ended: the stop rule is asked as the trial asked it.
    // An "end" that it does not explain is a replay that ran out.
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
    record.ended = TrialEndKey(end);
    if (!replayPath.isEmpty()) {
        AddReplayEvents(replayPath, record, findings);
    }
    return record;
}

namespace {

// The simulated logs that the run records of each folder name, with the SHA-256 each log had
// when its simulation wrote it: a log replaced since is no longer the simulation's.
class SimulatedLogs {
  public:
    bool Contains(const QString& log) {
        const QString path = QDir::cleanPath(QFileInfo(log).absoluteFilePath());
        const QString folder = QFileInfo(path).absolutePath();
        if (!read_.contains(folder)) {
            read_.insert(folder);
            ReadFolder(folder);
        }
        const auto found = hashes_.constFind(path);
        return found != hashes_.constEnd() && *found == RunRecord::Sha256Of(path);
    }

  private:
    void ReadFolder(const QString& folder) {
        const QStringList names =
            QDir(folder).entryList({QStringLiteral("*.run.json")}, QDir::Files);
        for (const QString& name : names) {
            QByteArray text;
            try {
                text = ReadRegularFile(folder + QLatin1Char('/') + name,
                                       QStringLiteral("run record"), 16 << 20);
            } catch (const RuntimeError&) {
                continue;
            }
            const QJsonObject record = QJsonDocument::fromJson(text).object();
            if (!record.value(QStringLiteral("simulated")).toBool()) {
                continue;
            }
            for (const QJsonValue& trial : record.value(QStringLiteral("trials")).toArray()) {
                const QString log = trial[QStringLiteral("log")].toString();
                const QString hash = trial[QStringLiteral("log_sha256")].toString();
                if (!log.isEmpty() && !hash.isEmpty()) {
                    hashes_.insert(QDir::cleanPath(log), hash);
                }
            }
        }
    }

    QSet<QString> read_;
    QHash<QString, QString> hashes_;
};

}  // namespace

std::vector<TrialRecord> ReadRun(const QStringList& inputs, const QString& home,
                                 Findings& findings) {
    std::vector<TrialRecord> trials;
    SimulatedLogs simulated;
    const auto read = [&](const QString& log, const QString& replay, const QString& condition) {
        try {
            TrialRecord record = ReadTrialLog(log, replay, findings);
            ProtectInput(log, QStringLiteral("a trial log this report reads"));
            if (!replay.isEmpty()) {
                ProtectInput(replay, QStringLiteral("a replay script this report reads"));
            }
            record.trial = static_cast<int>(trials.size()) + 1;
            record.simulated = simulated.Contains(log);
            if (!condition.isEmpty()) {
                record.condition = condition;
            }
            trials.push_back(std::move(record));
        } catch (const RuntimeError& error) {
            findings.Error(log, 0, error.detail() + QStringLiteral(" The trial is left out."));
        }
    };
    for (const QString& input : inputs) {
        // A FIFO or a device is refused at once, never waited on or read without end.
        QByteArray start;
        try {
            start = ReadRegularFile(input, QStringLiteral("input"), 4096);
        } catch (const RuntimeError& error) {
            findings.Error(input, 0, error.detail());
            continue;
        }
        const QList<QByteArray> first = SplitLines(start.left(16));
        if (!first.isEmpty() && first[0].trimmed() == "start") {
            read(input, QString(), QString());
            continue;
        }
        try {
            ProtectInput(input, QStringLiteral("an experiment script this report reads"));
            ScriptReader script(input);
            const int16_t count = script.ReadTrialCount();
            for (int t = 1; t <= count; ++t) {
                const TrialParameters p = script.ReadBlock(t);
                const QString log = ExperimentFilePath(home, p.logFile);
                if (!PathExists(log)) {
                    findings.Warning(input, 0,
                                     QStringLiteral("trial %1: its log %2 does not exist; the "
                                                    "trial is left out.")
                                         .arg(QString::number(t), log));
                    continue;
                }
                read(log, p.IsActive() ? QString() : ExperimentFilePath(home, p.replayFile),
                     p.IsActive() ? QStringLiteral("Active") : QStringLiteral("Passive"));
            }
        } catch (const RuntimeError& error) {
            findings.Error(input, 0, error.detail());
        }
    }
    return trials;
}

}  // namespace bl
