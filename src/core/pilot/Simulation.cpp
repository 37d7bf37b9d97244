#include "core/pilot/Simulation.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/desktop/DesktopTrial.h"
#include "core/experiment/Runner.h"
#include "core/experiment/ScriptReader.h"
#include "core/logs/LogFiles.h"
#include "core/trial/FilePaths.h"
#include "kernel/logs/LogFormat.h"
#include "kernel/logs/ReplayReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace bl {

namespace {

// A trial clock that moves only when the simulation says so, in nanoseconds.
class SimulatedCounter : public Counter {
  public:
    // One count is one nanosecond, so the code below converts to and from milliseconds with a
    // factor of 1'000'000.
    int64_t Frequency() override { return 1'000'000'000; }
    int64_t Count() override { return ns; }
    int64_t ns = 0;
};

// The trial's view without a window: it keeps what the controller shows, and checks that each
// picture the trial asks for is a file, as the window would find out when loading it.
class SimulatedView : public TrialView {
  public:
    SimulatedView(const WindowDesign& design, QString folder, bool check)
        : pictureFolder(std::move(folder)), checkPictures(check) {
        // Every control as a fresh trial window has it.
        seen.enabled.fill(true);
        for (const ControlDesign& control : design.controls) {
            seen.visible[Index(control.control)] = control.visible;
            seen.enabled[Index(control.control)] = control.enabled;
        }
    }

    void SetVisible(Control c, bool visible) override { seen.visible[Index(c)] = visible; }
    void SetEnabled(Control c, bool enabled) override { seen.enabled[Index(c)] = enabled; }
    bool ShowsPictures() const override { return checkPictures; }
    void ShowPicture(const std::string& valueText) override {
        if (!checkPictures) {
            return;
        }
        CheckStimulusPictureExists(
            StimulusPicturePath(pictureFolder, QString::fromStdString(valueText)));
    }
    bool PointOverPicture(int32_t, int32_t) override { return true; }
    void EndTrial() override {
        ended = true;
        if (onEnd) {
            onEnd();
        }
    }

    static std::size_t Index(Control c) { return static_cast<std::size_t>(c); }

    TrialObservation seen;
    QString pictureFolder;
    bool checkPictures = true;
    bool ended = false;
    // RunTrial sets this to a lambda that holds the trial by reference, so it must not be called
    // once that trial's scope has ended.
    std::function<void()> onEnd;
};

}  // namespace

float ReplayEpsilonOf(const QString& path) {
    return ReplayHeaderEpsilon([&] { return OpenReplayScript(path); });
}

namespace {

class SimulationHost : public RunnerHost {
  public:
    // The participant's seed is the oracle's with some bits flipped by a nonzero constant. The two
    // seeds therefore differ for every options.seed, yet both still follow from that one number.
    SimulationHost(const SimulationOptions& options,
                   const std::function<void(const SimulatedTrial&)>& done)
        : options_(options),
          done_(done),
          participant_(options.learner, options.seed ^ 0x5DEECE66DULL),
          draws_(SeededDraws(options.seed)) {}

    // There is no start screen to move and nobody to read a message, so these calls do nothing;
    // the text given to ShowMessage is dropped.
    void MoveStartScreenAway() override {}
    void RestoreStartScreen() override {}
    void ShowMessage(const QString&) override {}
    void EndProgram() override {}

    void RunTrial(const TrialParameters& parameters, int number, int count) override {
        if (options_.record != nullptr) {
            options_.record->SetTrialCount(count);
        }
        SimulatedTrial result;
        result.number = static_cast<int>(trials.size()) + 1;
        result.condition = QString::fromLocal8Bit(parameters.condition);
        TrialEnvironment environment{
            options_.experimentFolder, options_.format,       &counter_, draws_,
            options_.outFolder,        options_.pictureFolder};
        environment.logsInMemory = options_.logsInMemory;
        environment.tickClock = [this] { return counter_.ns; };
        environment.inputs = &inputs;
        result.logPath = environment.LogPath(parameters.logFile);
        if (!options_.logsInMemory) {
            QDir().mkpath(QFileInfo(result.logPath).absolutePath());
        }
        RunRecord* record = options_.record;
        if (record != nullptr) {
            record->TrialStarted(
                number, parameters, result.logPath,
                parameters.IsActive() ? QString() : environment.ReplayPath(parameters.replayFile));
        }
        const auto ended = [&](const auto& trial) {
            result.ended = QLatin1String(TrialEndText(trial.trialEnd()));
            if (options_.logsInMemory) {
                result.logText = trial.log().text();
            }
            if (record != nullptr) {
                record->TrialLogOpened(trial.log().backupPath());
                record->TrialEnded(result.ended, QLatin1String(TrialEndKey(trial.trialEnd())));
                WriteRecord();
            }
        };
        const int64_t startNs = counter_.ns;
        SimulatedView view(WindowDesignOf(parameters.kind()), environment.PictureFolder(),
                           options_.checkPictures);
        DesktopTrial trial(parameters.kind(), view, environment);
        view.onEnd = [&] { trial.Close(); };
        participant_.StartTrial(ParticipantEpsilon(parameters, environment));
        trial.Open(parameters);
        Drive(view, trial, parameters);
        Summarise(result, trial.estimateCount(), trial.estimates());
        ended(trial);
        if (parameters.IsActive()) {
            result.x = parameters.x;
            result.xKnown = true;
        } else {
            ReadHeaderX(result);
        }
        result.answers = participant_.answersSeen();
        result.durationMs = (counter_.ns - startNs) / 1'000'000;
        trials.push_back(result);
        if (done_) {
            done_(result);
        }
    }

    std::vector<SimulatedTrial> trials;
    // The run's own protected inputs: its script while it is read, a replay while it plays.
    ProtectedInputs inputs;

  private:
    void Drive(SimulatedView& view, DesktopTrial& trial, const TrialParameters& parameters) {
        // A trial that has not ended after a simulated week will not end.
        constexpr int64_t kLimitMs = 7LL * 24 * 3600 * 1000;
        const int64_t startNs = counter_.ns;
        while (!view.ended) {
            if ((counter_.ns - startNs) / 1'000'000 > kLimitMs) {
                throw RuntimeErrorOf(ErrorKind::InvalidArgument,
                                     QStringLiteral("the simulated trial with the log %1 did not "
                                                    "end within a simulated week.")
                                         .arg(QString::fromLocal8Bit(parameters.logFile)));
            }
            view.seen.active = trial.kind() == TrialKind::Active;  // a passive one reads the screen
            view.seen.timerRunning = trial.ticking();
            view.seen.stimulusValue = trial.stimulusValue();
            view.seen.answerValue = trial.answerValue();
            const ParticipantAction action = participant_.Next(view.seen);
            Advance(view, trial, WaitMs(trial, action));
            if (view.ended || action.kind == ParticipantAction::Kind::Wait) {
                continue;
            }
            Perform(trial, action);
        }
    }

    // Time passes: the trial's own tick source, on the simulated clock, delivers the ticks it
    // owes. Where the ticks only count (nothing happens at a tick, and the trial ends only
    // when the participant acts: an active trial) time passes at once and the ticks owed are
    // delivered together. Otherwise the clock moves to the tick at which the trial next needs
    // the participant (a replay's answer, boundary or end), the rows between firing on their
    // ticks within that one poll, or past the time while the trial waits for the participant:
    // the same ticks and rows, without a poll a millisecond.
    // How long the participant's action takes to come. One who only watches a running replay
    // (it draws nothing, and what it watches for comes only with the replay's next answer or
    // boundary) watches until then, not a millisecond at a time.
    static int64_t WaitMs(const DesktopTrial& trial, const ParticipantAction& action) {
        const int64_t next = trial.ticking() ? trial.ticksToNextStop() : 0;
        return action.kind == ParticipantAction::Kind::Wait && next > 0
                   ? std::max<int64_t>(action.delayMs, next)
                   : action.delayMs;
    }

    void Advance(SimulatedView& view, DesktopTrial& trial, int64_t ms) {
        int64_t remaining = ms;
        while (remaining > 0 && !view.ended) {
            const int64_t next = trial.ticking() ? trial.ticksToNextStop() : 0;
            const int64_t step = next > 0 ? std::min<int64_t>(remaining, next) : remaining;
            counter_.ns += step * 1'000'000;
            remaining -= step;
            trial.ticks().Poll();
        }
    }

    // The participant's action: a wheel notch, or a press of one of the trial's controls.
    static void Perform(DesktopTrial& trial, const ParticipantAction& action) {
        if (action.kind == ParticipantAction::Kind::WheelUp ||
            action.kind == ParticipantAction::Kind::WheelDown) {
            trial.Wheel(action.kind == ParticipantAction::Kind::WheelUp ? 120 : -120, 0, 0);
        } else if (action.kind == ParticipantAction::Kind::Press) {
            trial.Click(action.control);
        }
    }

    void WriteRecord() {
        // A failed write is reported on stderr and the run goes on. The caller has to check that
        // options_.record is set, as it is dereferenced here.
        if (const QString problem = options_.record->Write(); !problem.isEmpty()) {
            std::fprintf(stderr, "Boundary Lab: the run record %s could not be written: %s\n",
                         Printable(options_.record->path()).toLocal8Bit().constData(),
                         problem.toLocal8Bit().constData());
        }
    }

    static void Summarise(SimulatedTrial& result, int16_t count, const EstimateTable& estimates) {
        result.estimates = count;
        for (int16_t i = 0; i < count && i < EstimateTable::kSize; ++i) {
            // The table's estimates are widened to double, which shows their rounding noise: 0.3
            // held as a single is about 0.30000001, times 100 rounds to 30, and 30 / 100 gives 0.3
            // again.
            result.estimateValues.push_back(
                std::round(static_cast<double>(estimates.At(i)) * 100.0) / 100.0);
        }
        if (count > 0) {
            result.finalEstimate =
                std::round(static_cast<double>(estimates.At(count - 1)) * 100.0) / 100.0;
        }
    }

    // A passive trial's true boundary is the recording's, in the log's copied header.
    static void ReadHeaderX(SimulatedTrial& result) {
        QFile log(result.logPath);
        if (!log.open(QIODevice::ReadOnly)) {
            // Leaves xKnown false, which tells an unknown boundary apart from a true one at 0.
            return;
        }
        const QByteArray start = log.readLine().trimmed();
        if (QByteArray x =
                HeaderField({start, log.readLine().trimmed()}, HeaderKey::X, HeaderOf::TrialLog);
            !x.isEmpty()) {
            // The log may use a decimal comma, so "1,25" is turned into "1.25" before it is read
            // as a number.
            result.x = LeadingNumber(x.replace(',', '.'));
            result.xKnown = true;
        }
    }

    // Both are references to the caller's objects, which must outlive the host; a temporary passed
    // to the constructor would leave them dangling.
    const SimulationOptions& options_;
    const std::function<void(const SimulatedTrial&)>& done_;
    SimulatedCounter counter_;
    Participant participant_;
    OracleDraws draws_;
};

}  // namespace

float ParticipantEpsilon(const TrialParameters& parameters, const TrialEnvironment& environment) {
    return parameters.IsActive() ? parameters.epsilon
                                 : ReplayEpsilonOf(environment.ReplayPath(parameters.replayFile));
}

// Works in two passes, because the simulated log of an early trial may fall on a file that belongs
// to a later one. All real places are gathered first, then each simulated log is compared with
// every one of them.
QString SimulatedLogProblem(const QString& script, const SimulationOptions& options) {
    std::vector<TrialParameters> blocks;
    // Blocks read before an error stay in the list and are still checked, since the run may get as
    // far as those trials.
    try {
        ForEachBlock(script, [&](int, const TrialParameters& block) {
            blocks.push_back(block);
            return true;
        });
    } catch (const RuntimeError&) {
        // The run reads the script again and reports what is wrong, where it is wrong.
    }
    // Every place a real run of the script writes or reads, by resolved path and by file.
    struct Place {
        QString path;
        QString resolved;
        std::optional<FileIdentity> identity;
        QString what;
    };
    std::vector<Place> real;
    const auto add = [&](const QString& path, const QString& what) {
        // The resolved path catches a clash with a file that does not exist yet; the identity
        // catches one file reached by two different paths.
        real.push_back({path, ResolvedPath(path), IdentityOf(path), what});
    };
    add(script, QStringLiteral("the experiment script"));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const QString trial = QString::number(i + 1);
        add(ExperimentFilePath(options.experimentFolder, blocks[i].logFile),
            QStringLiteral("the log that a real run of trial %1 writes").arg(trial));
        if (!blocks[i].IsActive()) {
            add(ExperimentFilePath(options.experimentFolder, blocks[i].replayFile),
                QStringLiteral("the replay script of trial %1").arg(trial));
        }
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const QString simulated = ExperimentFilePath(options.outFolder, blocks[i].logFile);
        const QString name = QString::fromLocal8Bit(blocks[i].logFile);
        // The log has to resolve to a place below the folder; the folder itself is refused too, as
        // it cannot be a log.
        if (!IsInside(simulated, options.outFolder) ||
            ResolvedPath(simulated) == ResolvedPath(options.outFolder)) {
            return QStringLiteral(
                       "the simulated log of trial %1, \"%2\", would be written at %3, "
                       "outside the folder for simulated logs (%4): its name climbs "
                       "out of it. Nothing was written.")
                .arg(QString::number(i + 1), name, ResolvedPath(simulated), options.outFolder);
        }
        const QString resolved = ResolvedPath(simulated);
        const auto identity = IdentityOf(simulated);
        for (const Place& place : real) {
            // The test that identity is set matters: two empty optionals compare equal, so without
            // it a simulated log that has no identity would match every real place that has none.
            if (place.resolved == resolved || (identity && place.identity == identity)) {
                return QStringLiteral(
                           "the simulated log of trial %1, \"%2\", would be written at "
                           "%3, which is %4 (%5): simulated data would take a "
                           "subject's place. Give --out a folder of its own; nothing "
                           "was written.")
                    .arg(QString::number(i + 1), name, simulated, place.what, place.path);
            }
        }
    }
    return {};
}

std::vector<SimulatedTrial> SimulateTrials(const std::vector<TrialParameters>& trials,
                                           const SimulationOptions& options) {
    // A named variable, because the host keeps a reference to it. It is empty, so RunTrial skips
    // the call.
    const std::function<void(const SimulatedTrial&)> none;
    SimulationHost host(options, none);
    for (std::size_t i = 0; i < trials.size(); ++i) {
        // Goes straight to the host, without the runner and without SimulatedLogProblem, so a
        // caller that writes logs to disk has to see to their paths.
        host.RunTrial(trials[i], static_cast<int>(i + 1), static_cast<int>(trials.size()));
    }
    return host.trials;
}

std::vector<SimulatedTrial> SimulateExperiment(
    const QString& script, const SimulationOptions& options,
    const std::function<void(const SimulatedTrial&)>& done) {
    if (const QString problem = SimulatedLogProblem(script, options); !problem.isEmpty()) {
        throw RuntimeErrorOf(ErrorKind::PathFileAccessError, problem);
    }
    SimulationHost host(options, done);
    RunExperiment(script, host, &host.inputs);
    return host.trials;
}

RecordedSimulation SimulateRecordedRun(const QString& script, SimulationOptions options,
                                       const QString& learnerName) {
    RecordedSimulation run;
    RunRecord record(script, options.experimentFolder, options.outFolder);
    record.SetSimulation({options.seed, learnerName});
    // The options were taken by value, so pointing them at this local record does not leave a
    // dangling pointer in the caller's copy.
    options.record = &record;
    run.recordPath = record.path();
    // Closes the record with the way the run ended. A failed write goes into recordProblem, apart
    // from run.problem, so a run can succeed although its record was not saved.
    const auto finish = [&](RunEnd end, const QString& message, int exitStatus) {
        if (record.trials().empty()) {
            return;  // nothing ran, nothing to record
        }
        record.RunEnded(end, message, exitStatus);
        if (const QString problem = record.Write(); !problem.isEmpty()) {
            run.recordProblem = QStringLiteral(
                                    "boundary-lab simulate: the run record %1 could "
                                    "not be written: %2")
                                    .arg(record.path(), problem);
        }
    };
    try {
        run.trials = SimulateExperiment(script, options);
    } catch (const RuntimeError& error) {
        // The assignment to run.trials did not take place, so the list stays empty here even if
        // some trials finished; the record still has those.
        run.problem = QStringLiteral("%1: error: %2").arg(script, MessageOf(error));
        finish(RunEnd::ByRunTimeError, MessageOf(error), 1);  // simulate's exit status
        return run;
    }
    // No exception and no trials means that the script held none. The record has no trial either,
    // so finish is not called.
    if (run.trials.empty()) {
        run.problem = QStringLiteral("%1: error: %2").arg(script, QLatin1String(kNoTrialsMessage));
        return run;
    }
    finish(RunEnd::Complete, QStringLiteral("the simulated run is complete"), 0);
    return run;
}

}  // namespace bl
