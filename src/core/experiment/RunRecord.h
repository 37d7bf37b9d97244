#pragma once

#include "core/experiment/TrialParameters.h"

#include <QByteArray>
#include <QJsonObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace bl {

class FileSnapshots;

// How a run ended: the one vocabulary of the start screen, the simulations and the run
// record, which stores its text as "status".
enum class RunEnd {
    Running,         // not ended yet
    Complete,        // every trial ran
    ByExperimenter,  // Ctrl+Shift+Q
    BySignal,        // SIGTERM, SIGINT, SIGHUP
    ByRunTimeError,  // an error ended it, with its message
    ByMessage,       // another early end, with its message
};
// As the run record stores it and the status window says it: "running", "complete",
// "ended by the experimenter", "ended by a signal", "ended by a run-time error", "ended".
QString RunEndText(RunEnd end);

// The record of how one run was made: NAME.run.json in the log folder, where NAME is the
// experiment script's name less its last extension. It says which program version ran which
// script (and which bytes of it: its SHA-256) when, on which host and screens, each trial's
// label, condition, log and replay script (with its SHA-256) and how the trial ended, how the
// run ended and its exit status, and for a simulation its seed and learner. The record is
// written whole each time it changes (at the start, as each trial starts and ends, at the
// end), so that it always says how far the run got; an earlier record of that name is first
// kept aside as NAME.run.json.1 (.2, ...), as earlier logs are. The trial logs are not touched.
//
// Every file and folder is named relative to the record's own folder ("s01-active.txt",
// "../replays/r.txt"), so that a record copied or moved with its folder still names its
// files, and no record shows where on the lab's machine the folder was. Records of version 1
// named them absolutely (RunRecordFiles reads both).
class RunRecord {
  public:
    static constexpr int kVersion = 2;

    struct Screen {
        QString name;
        QRect geometry;
        bool trials = false;        // the trial windows open here
        bool experimenter = false;  // the start screen and the status window are here

        // Its name and geometry as a run record writes them (session.json too):
        // {"name", "x", "y", "width", "height"}.
        QJsonObject PlaceJson() const;
    };
    struct Trial {
        int number = 0;
        QByteArray label;
        QByteArray condition;
        QString log;
        QString replay;  // passive trials
        QString replaySha256;
        QString started;  // ISO 8601 with the time zone's offset
        QString ended;    // empty while the trial runs
        QString end;      // how it ended ("Nmaxblock reached", ...); "running" while it runs
        QString endKey;   // the same as one word of the report's tables
        QString keptEarlierLog;
        QString logSha256;  // of the log as the trial left it
        // A browser's trial: the page's record of its input, a file beside the log.
        QString inputs;
        QString inputsSha256;
    };
    struct Simulation {
        uint64_t seed = 0;
        QString learner;
    };

    // The record of a run of `script` whose logs go to `logFolder` and whose replay scripts
    // are looked up in `experimentFolder`; begins now. Nothing is written before Write.
    RunRecord(const QString& script, const QString& experimentFolder, const QString& logFolder);

    // Where the record of a run of `script` goes.
    static QString PathFor(const QString& script, const QString& logFolder);
    const QString& path() const { return path_; }

    void SetScreens(std::vector<Screen> screens) { screens_ = std::move(screens); }
    void SetSimulation(const Simulation& simulation) { simulation_ = simulation; }
    void SetTrialCount(int count) { trialCount_ = count; }
    void TrialStarted(int number, const TrialParameters& parameters, const QString& log,
                      const QString& replay);
    // The log of the trial that started last is open; an earlier log of its name was kept
    // aside as `keptEarlierLog` (empty: there was none).
    void TrialLogOpened(const QString& keptEarlierLog);
    // The trial that started last has ended; its log is hashed as it now is.
    void TrialEnded(const QString& end, const QString& endKey);
    // The run has ended: how (stored as RunEndText), the line that told it and the program's
    // exit status. A trial still running ends with it. `at` is when (empty: now).
    void RunEnded(RunEnd end, const QString& message, int exitStatus, const QString& at = {});

    // A run made elsewhere and recorded afterwards (a session in a browser, imported): where it
    // ran, when it began, and the SHA-256 of its script's bytes, which need not be on the disk
    // yet. Its trials come whole through AddTrial.
    void SetRanElsewhere(const QString& host, const QString& started, const QString& scriptSha256);
    // A trial that has ended already, every field given: its times, how it ended, the SHA-256
    // of its log and its replay as the run had them.
    void AddTrial(Trial trial) { trials_.push_back(std::move(trial)); }

    const std::vector<Trial>& trials() const { return trials_; }
    const std::vector<Screen>& screens() const { return screens_; }
    const QString& started() const { return started_; }
    const QString& endedAt() const { return ended_; }  // empty while the run goes on
    const QString& script() const { return script_; }
    int trialCount() const { return trialCount_; }
    bool ended() const { return exitStatus_.has_value(); }
    const QString& status() const { return status_; }
    int exitStatus() const { return exitStatus_.value_or(0); }
    QByteArray Json() const;
    // Writes the record whole. Empty when it was written, else why not.
    QString Write();

    // The hex SHA-256 of a regular file's bytes; empty if it cannot be read.
    static QString Sha256Of(const QString& path);
    // The hex SHA-256 of bytes read already (a log parsed, a replay planned).
    static QString Sha256OfBytes(const QByteArray& bytes);
    // The same, of the file's bytes in `snapshots` (read into it now if they are not yet).
    static QString Sha256Of(const QString& path, FileSnapshots* snapshots);
    // Now, as ISO 8601 to the millisecond with the local time zone's offset.
    static QString Now();
    // A time given as ISO 8601 with its zone (a browser's Date: "2026-03-14T09:26:53.589Z") in
    // Now's form; empty when it is no such time (a time without its zone is none: whose local
    // time it was is not known).
    static QString LocalTimeOf(const QString& iso);

  private:
    // `path` (absolute) as the record names it: relative to the record's folder.
    QString Relative(const QString& path) const;

    QString path_;
    QString script_;
    QString scriptSha256_;
    QString experimentFolder_;
    QString logFolder_;
    QString host_;
    QString started_;
    QString ended_;
    std::vector<Screen> screens_;
    std::optional<Simulation> simulation_;
    int trialCount_ = 0;
    std::vector<Trial> trials_;
    QString status_ = RunEndText(RunEnd::Running);
    QString message_;
    std::optional<int> exitStatus_;
    bool keptEarlier_ = false;  // the first Write has kept an earlier record aside
};

// What a run record file says of the files of its run, read back whatever its version: the
// record's trials with their logs and replay scripts as paths in the folder where the record
// lies now (a version 1 record's absolute names are taken relative to the log folder it
// named, so that a copied folder still matches), the script likewise. Errors (not a record,
// unreadable) leave `problem` set and the rest empty.
struct RunRecordFiles {
    struct Trial {
        int number = 0;
        QString label;
        QString log;  // absolute, in the record's folder as it is now
        QString logSha256;
        QString replay;
        QString replaySha256;
        QString inputs;
        QString inputsSha256;
        QString end;
    };
    QString path;
    int recordVersion = 0;
    bool simulated = false;
    QString started;
    QString ended;  // empty while the run goes on
    QString programVersion;
    QString status;
    QString host;
    QString script;
    QString scriptSha256;
    std::vector<Trial> trials;
    QString problem;
};
RunRecordFiles ReadRunRecordFiles(const QString& recordPath);

}  // namespace bl
