#include "core/study/StudyRun.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/ScriptReader.h"
#include "core/experiment/TrialParameters.h"
#include "core/pilot/ReplayMaker.h"
#include "core/pilot/Simulation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace bl {

namespace {

const StudyParticipant* Find(const std::vector<StudyParticipant>& all, const QString& id) {
    for (const StudyParticipant& p : all) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

bool LogEnded(const QString& path) {
    try {
        const QList<QByteArray> lines =
            SplitLines(ReadRegularFile(path, QStringLiteral("trial log"), 64 << 20));
        return !lines.isEmpty() && lines.last().trimmed() == "end";
    } catch (const RuntimeError&) {
        return false;
    }
}

QByteArray Name(const QString& fileName) {
    return QByteArray("\\") + QFile::encodeName(fileName);
}

}  // namespace

QString ParticipantFolder(const QString& studyFolder, const QString& id) {
    return QDir::cleanPath(studyFolder + QStringLiteral("/data/") + id);
}

QString ParticipantScriptPath(const QString& studyFolder, const QString& id) {
    return ParticipantFolder(studyFolder, id) + QLatin1Char('/') + id + QStringLiteral(".txt");
}

QString ParticipantLogPath(const QString& studyFolder, const QString& id, int trial) {
    return ParticipantFolder(studyFolder, id) +
           QStringLiteral("/%1-trial%2.txt").arg(id, QString::number(trial));
}

ParticipantPlan PlanParticipant(const QString& studyFolder, const StudyParticipant& p,
                                const std::vector<StudyParticipant>& all) {
    ParticipantPlan plan;
    std::vector<TrialParameters> trials;
    const QString folder = ParticipantFolder(studyFolder, p.id);
    for (int t = 1; t <= p.trials; ++t) {
        TrialParameters trial;
        trial.logFile = Name(QFileInfo(ParticipantLogPath(studyFolder, p.id, t)).fileName());
        trial.label =
            QStringLiteral("%1 trial %2 (%3)")
                .arg(p.id, QString::number(t), QLatin1String(StudyConditionName(p.condition)))
                .toUtf8();
        if (p.condition == StudyCondition::Active) {
            trial.condition = "Active";
            trial.x = static_cast<float>(p.x);
            trial.epsilon = static_cast<float>(p.epsilon);
            trial.Nq = static_cast<int16_t>(p.nq);
            trial.Nmaxblock = static_cast<int16_t>(p.nmaxblock);
            trial.delta = static_cast<float>(p.delta);
            trials.push_back(trial);
            continue;
        }
        trial.condition = "Passive";
        const QString replayName = QStringLiteral("%1-trial%2-replay.txt").arg(p.id).arg(t);
        trial.replayFile = Name(replayName);
        QByteArray replay;
        if (p.condition == StudyCondition::Yoked) {
            const StudyParticipant* partner = Find(all, p.partner);
            const QString log = partner != nullptr && t <= partner->trials
                                    ? ParticipantLogPath(studyFolder, p.partner, t)
                                    : QString();
            if (log.isEmpty() || !LogEnded(log)) {
                plan.problem =
                    log.isEmpty()
                        ? QStringLiteral("%1 is yoked to %2, who has no trial %3 to watch.")
                              .arg(p.id, p.partner, QString::number(t))
                        : QStringLiteral(
                              "%1 is yoked to %2, whose log %3 is not there or not "
                              "finished: %2 runs first.")
                              .arg(p.id, p.partner, log);
                return plan;
            }
            try {
                replay =
                    ReplayScriptOf(ReadRegularFile(log, QStringLiteral("trial log")), log, nullptr);
            } catch (const RuntimeError& error) {
                plan.problem = error.message();
                return plan;
            }
        } else {
            RandomReplay settings;
            settings.x = static_cast<float>(p.x);
            settings.epsilon = static_cast<float>(p.epsilon);
            settings.nq = static_cast<int16_t>(p.nq);
            settings.blocks = static_cast<int16_t>(p.nmaxblock);
            settings.delta = static_cast<float>(p.delta);
            settings.seed = p.seed + static_cast<uint64_t>(t);
            replay = RandomReplayScript(settings);
        }
        plan.replays.emplace_back(folder + QLatin1Char('/') + replayName, replay);
        trials.push_back(trial);
    }
    plan.script = ScriptText(trials);
    plan.trials = trials;
    return plan;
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
    }
    return "not yet run";
}

ParticipantState StateOf(const QString& studyFolder, const StudyParticipant& p,
                         const std::vector<StudyParticipant>& all) {
    if (!QFileInfo(ParticipantFolder(studyFolder, p.id)).isDir()) {
        if (p.condition == StudyCondition::Yoked) {
            const StudyParticipant* partner = Find(all, p.partner);
            if (partner == nullptr ||
                StateOf(studyFolder, *partner, all) != ParticipantState::Done) {
                return ParticipantState::Waiting;
            }
        }
        return ParticipantState::NotRun;
    }
    for (int t = 1; t <= p.trials; ++t) {
        if (!LogEnded(ParticipantLogPath(studyFolder, p.id, t))) {
            return ParticipantState::Incomplete;
        }
    }
    return ParticipantState::Done;
}

QString NextToRun(const QString& studyFolder, const std::vector<StudyParticipant>& all) {
    for (const StudyParticipant& p : all) {
        if (StateOf(studyFolder, p, all) == ParticipantState::NotRun) {
            return p.id;
        }
    }
    return {};
}

QString WhyNotRun(const QString& studyFolder, const std::vector<StudyParticipant>& all,
                  const QString& id, bool rerun) {
    const StudyParticipant* p = Find(all, id);
    if (p == nullptr) {
        return QStringLiteral("%1 is not in participants.csv.")
            .arg(id.isEmpty() ? QStringLiteral("\"\"") : id);
    }
    switch (StateOf(studyFolder, *p, all)) {
        case ParticipantState::NotRun:
            return {};
        case ParticipantState::Waiting:
            return QStringLiteral("%1 is yoked to %2, who is not done yet: %2 runs first.")
                .arg(id, p->partner);
        case ParticipantState::Done:
        case ParticipantState::Incomplete:
            if (rerun) {
                return {};
            }
            return QStringLiteral(
                       "%1 has run already (%2); a participant is not run again "
                       "under the same id without --rerun, which keeps their earlier "
                       "logs.")
                .arg(id, QLatin1String(ParticipantStateName(StateOf(studyFolder, *p, all))));
    }
    return {};
}

QString ClaimParticipant(const QString& studyFolder, const QString& id, bool rerun) {
    const QString data = QDir::cleanPath(studyFolder + QStringLiteral("/data"));
    if (!QDir().mkpath(data)) {
        return QStringLiteral("the folder %1 cannot be made.").arg(data);
    }
    // mkdir is one step of the file system: of two programs, one makes it and one is told
    // it exists.
    if (QDir(data).mkdir(id)) {
        return {};
    }
    if (rerun && QFileInfo(ParticipantFolder(studyFolder, id)).isDir()) {
        return {};
    }
    return QStringLiteral(
               "%1 was taken a moment ago (their folder %2 exists): another program "
               "runs them.")
        .arg(id, ParticipantFolder(studyFolder, id));
}

QByteArray SessionJson(const StudySession& session, const RunRecord* record) {
    QJsonObject json{
        {QStringLiteral("participant"), session.participant},
        {QStringLiteral("condition"), QLatin1String(StudyConditionName(session.condition))},
        {QStringLiteral("partner"), session.partner},
        {QStringLiteral("session"), session.session},
        {QStringLiteral("experimenter"), session.experimenter},
        {QStringLiteral("study"), session.study},
        {QStringLiteral("script"), session.script},
        {QStringLiteral("script_sha256"), session.scriptSha256},
        {QStringLiteral("run_record"), session.runRecord},
        {QStringLiteral("version"), session.version},
        {QStringLiteral("host"), session.host},
        {QStringLiteral("started"), session.started},
        {QStringLiteral("ended"), QJsonValue::Null},
        {QStringLiteral("status"), QStringLiteral("not started")},
        {QStringLiteral("exit_status"), QJsonValue::Null},
        {QStringLiteral("screen"), QJsonValue::Null},
    };
    if (record != nullptr) {
        json[QStringLiteral("status")] = record->status();
        if (record->ended()) {
            json[QStringLiteral("ended")] = record->endedAt();
            json[QStringLiteral("exit_status")] = record->exitStatus();
        }
        for (const RunRecord::Screen& screen : record->screens()) {
            if (screen.trials) {
                json[QStringLiteral("screen")] =
                    QJsonObject{{QStringLiteral("name"), screen.name},
                                {QStringLiteral("x"), screen.geometry.x()},
                                {QStringLiteral("y"), screen.geometry.y()},
                                {QStringLiteral("width"), screen.geometry.width()},
                                {QStringLiteral("height"), screen.geometry.height()}};
            }
        }
    }
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

QString CopyParticipant(const QString& fromStudy, const QString& toStudy, const QString& id) {
    const QString from = ParticipantFolder(fromStudy, id);
    const QString to = ParticipantFolder(toStudy, id);
    if (!QDir().mkpath(to)) {
        return QStringLiteral("the folder %1 cannot be made.").arg(to);
    }
    for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        try {
            const QByteArray content = ReadRegularFile(file.filePath(), QStringLiteral("file"));
            const QString target = QDir(to).filePath(file.fileName());
            if (const QString problem = WriteWholeFile(target, content); !problem.isEmpty()) {
                return QStringLiteral("%1 cannot be written: %2").arg(target, problem);
            }
        } catch (const RuntimeError& error) {
            return QStringLiteral("%1: %2").arg(file.filePath(), error.detail());
        }
    }
    return {};
}

StudySimulation SimulateStudy(const std::vector<StudyParticipant>& all, const QString& outFolder,
                              const LearnerChoice& learner) {
    StudySimulation result;
    for (const StudyParticipant& p : all) {
        if (StateOf(outFolder, p, all) == ParticipantState::Done) {
            continue;  // their own data, copied in
        }
        const QString folder = ParticipantFolder(outFolder, p.id);
        if (!QDir().mkpath(folder)) {
            result.problem = QStringLiteral("%1: the folder %2 cannot be made.").arg(p.id, folder);
            return result;
        }
        const ParticipantPlan plan = PlanParticipant(outFolder, p, all);
        if (!plan.problem.isEmpty()) {
            result.problem = plan.problem;
            return result;
        }
        for (const auto& [path, content] : plan.replays) {
            if (const QString problem = WriteWholeFile(path, content); !problem.isEmpty()) {
                result.problem = QStringLiteral("%1 cannot be written: %2").arg(path, problem);
                return result;
            }
        }
        const QString script = ParticipantScriptPath(outFolder, p.id);
        if (const QString problem = WriteWholeFile(script, plan.script); !problem.isEmpty()) {
            result.problem = QStringLiteral("%1 cannot be written: %2").arg(script, problem);
            return result;
        }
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
            record.RunEnded(QStringLiteral("ended by a run-time error"), error.message(), 1);
            record.Write();
            result.problem = QStringLiteral("%1: %2").arg(p.id, error.message());
            return result;
        }
        record.RunEnded(QStringLiteral("complete"), QStringLiteral("the simulated run is complete"),
                        0);
        if (const QString problem = record.Write(); !problem.isEmpty()) {
            result.problem = QStringLiteral("%1 cannot be written: %2").arg(record.path(), problem);
            return result;
        }
        ++result.participants;
    }
    return result;
}

}  // namespace bl
