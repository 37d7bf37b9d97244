#include "core/study/SimulatedStudy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSysInfo>
#include "core/common/FileAccess.h"
#include "core/common/Parallel.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/ScriptReader.h"
#include "core/experiment/TrialParameters.h"
#include "core/logs/LogFiles.h"
#include "core/pilot/ReplayMaker.h"
#include "core/pilot/Simulation.h"
#include "core/study/RunLocks.h"
#include "core/study/StudyRun.h"
#include "kernel/logs/LogFormat.h"
#include "kernel/passive/ReplayTable.h"

namespace bl {

namespace {

// One simulated session: what it adds to the study's totals, or why it could not be made.
struct SimulatedSession {
    QString problem;
    int64_t simulatedMs = 0;
    int trials = 0;
    bool firstSession = false;
};

SimulatedSession SimulateSession(const std::vector<StudyParticipant>& all, const QString& outFolder,
                                 const StudyLearner& learners, const StudyParticipant& row,
                                 int sessionNumber) {
    SimulatedSession result;
    const LearnerChoice learner = learners.For(row.condition);
    // A later session draws anew (its oracle, its simulated participant).
    StudyParticipant p = row;
    if (sessionNumber > 1) {
        p.seed =
            (p.seed + 0x9E3779B97F4A7C15ULL * static_cast<uint64_t>(sessionNumber)) % kSeedLimit;
    }
    const QString folder = SessionFolder(outFolder, p.id, sessionNumber);
    if (!QDir().mkpath(folder)) {
        result.problem = QStringLiteral("%1: the folder %2 cannot be made.").arg(p.id, folder);
        return result;
    }
    const ParticipantPlan plan = PlanParticipant(outFolder, p, all, sessionNumber);
    if (!plan.problem.isEmpty()) {
        result.problem = plan.problem;
        return result;
    }
    if (const QString problem = WriteSessionFiles(outFolder, p, plan, sessionNumber, nullptr);
        !problem.isEmpty()) {
        result.problem = problem;
        return result;
    }
    // What was run, as a real participant's session says it: the report reads this.
    // The row is the table's (the seed of a later session is derived from it).
    StudySession session = NewSession(outFolder, row, plan, sessionNumber);
    session.simulated = true;
    session.learner = learner.Name();
    const QString& script = session.script;
    RunRecord record(script, folder, folder);
    record.SetSimulation({p.seed, learner.Name()});
    SimulationOptions options;
    options.experimentFolder = folder;
    options.outFolder = folder;
    options.format = NumberFormat::English();
    options.learner = learner;
    options.seed = p.seed;
    options.checkPictures = false;
    options.record = &record;
    try {
        for (const SimulatedTrial& t : SimulateTrials(plan.trials, options)) {
            result.simulatedMs += t.durationMs;
            ++result.trials;
        }
    } catch (const RuntimeError& error) {
        record.RunEnded(RunEnd::ByRunTimeError, MessageOf(error), 1);
        record.Write();
        result.problem = QStringLiteral("%1: %2").arg(p.id, MessageOf(error));
        return result;
    }
    record.RunEnded(RunEnd::Complete, QStringLiteral("the simulated run is complete"), 0);
    if (const QString problem = record.Write(); !problem.isEmpty()) {
        result.problem = QStringLiteral("%1 cannot be written: %2").arg(record.path(), problem);
        return result;
    }
    session.started = record.started();
    const QString sessionPath = SessionPath(outFolder, p.id, sessionNumber);
    if (const QString problem = WriteWholeFile(sessionPath, SessionJson(session, &record));
        !problem.isEmpty()) {
        result.problem = QStringLiteral("%1 cannot be written: %2").arg(sessionPath, problem);
        return result;
    }
    result.firstSession = sessionNumber == 1;
    return result;
}

}  // namespace

LearnerChoice StudyLearner::For(StudyCondition condition) const {
    LearnerChoice own = learner;
    own.lapse = condition == StudyCondition::Yoked ? yokedLapse : 0.0;
    return own;
}

StudySimulation SimulateStudy(const std::vector<StudyParticipant>& all, const QString& outFolder,
                              const StudyLearner& learner) {
    StudySimulation result;
    // Every file is written whole, and all are put on the disk together at the end: a
    // simulated study is remade from its seeds.
    DeferredSyncs syncs(outFolder);
    const int sessions = ReadStudySettings(outFolder).sessions;
    // Each session is simulated from its own seed, several at once: first every active and
    // random participant's, then the yoked ones', whose replays are their partners' data.
    // The same files come out as one by one; the first problem (in that order) stops the rest.
    std::vector<std::pair<const StudyParticipant*, int>> first;
    std::vector<std::pair<const StudyParticipant*, int>> yoked;
    for (const StudyParticipant& row : all) {
        for (int sessionNumber = 1; sessionNumber <= sessions; ++sessionNumber) {
            (row.condition == StudyCondition::Yoked ? yoked : first)
                .emplace_back(&row, sessionNumber);
        }
    }
    std::atomic<bool> failed{false};
    for (const auto* pass : {&first, &yoked}) {
        InOrder<std::optional<SimulatedSession>>(
            pass->size(),
            [&](std::size_t i) -> std::optional<SimulatedSession> {
                const auto& [row, sessionNumber] = (*pass)[i];
                if (failed.load() ||
                    SessionStateOf(outFolder, *row, sessionNumber) == ParticipantState::Done) {
                    return std::nullopt;  // after a problem; or their own data, copied in
                }
                SimulatedSession made =
                    SimulateSession(all, outFolder, learner, *row, sessionNumber);
                if (!made.problem.isEmpty()) {
                    failed = true;
                }
                return made;
            },
            [&](std::size_t, std::optional<SimulatedSession>& made) {
                if (!made || !result.problem.isEmpty()) {
                    return;
                }
                if (!made->problem.isEmpty()) {
                    result.problem = made->problem;
                    return;
                }
                result.simulatedMs += made->simulatedMs;
                result.trials += made->trials;
                result.participants += made->firstSession ? 1 : 0;
            });
        if (!result.problem.isEmpty()) {
            return result;
        }
    }
    if (const QString problem = syncs.Finish(); !problem.isEmpty()) {
        result.problem = QStringLiteral("the simulated study in %1 may not be on the disk: %2")
                             .arg(outFolder, problem);
    }
    return result;
}

}  // namespace bl
