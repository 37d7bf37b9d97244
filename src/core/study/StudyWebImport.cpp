#include "core/study/StudyWebImport.h"

#include "core/study/RunLocks.h"
#include "core/study/StudyWebCheck.h"

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/ScriptReader.h"
#include "core/logs/LogFiles.h"
#include "core/study/ParticipantRecords.h"
#include "core/study/StudyFolder.h"
#include "core/study/StudyImportFolders.h"
#include "core/study/StudyRecruitment.h"
#include "core/study/StudyRun.h"
#include "core/trial/FilePaths.h"
#include "kernel/browser/BrowserTrial.h"
#include "kernel/browser/WheelNotches.h"
#include "kernel/common/Excerpt.h"
#include "kernel/common/NumberText.h"
#include "kernel/logs/LogFormat.h"
#include "kernel/trial/TrialView.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <map>

namespace bl {

namespace {

// What the page's data may hold, at most: a participant's trials with their logs.
constexpr qint64 kMaxDataBytes = qint64(256) << 20;

// What an imported session's records say ran it: no PC of the lab, and nobody watching.
constexpr const char* kWeb = "web";

// When a session in a browser ran, by the page's clock, in the form the lab's records have: the
// run's start and end, and each trial's.
struct SessionTimes {
    QString started;
    QString ended;
    std::vector<std::pair<QString, QString>> trials;  // started, ended
};

// The page's times of `d`. A time that is none is a problem naming it; a time the data lacks
// (a page from before it kept them) is stood for by the page's start, and a note says so.
SessionTimes TimesOf(const WebParticipantData& d, const QString& importedAt, QStringList* problems,
                     QStringList* notes) {
    SessionTimes times;
    const QString who = QStringLiteral("%1: %2").arg(d.file, d.participant);
    bool bad = false;
    const auto local = [&](const QString& given, const QString& field) -> QString {
        if (given.isEmpty()) {
            return {};
        }
        const QString time = RunRecord::LocalTimeOf(given);
        if (time.isEmpty()) {
            bad = true;
            *problems << QStringLiteral(
                             "%1: %2 \"%3\" is no time with its zone (ISO 8601, as the page's "
                             "Date gives it: 2026-03-14T09:26:53.589Z).")
                             .arg(who, field, Printable(given));
        }
        return time;
    };
    times.started = local(d.page.pageStarted, QStringLiteral("page_started"));
    std::vector<std::pair<QString, QString>> given;
    for (const WebTrialData& t : d.trials) {
        given.emplace_back(local(t.startedAt, QStringLiteral("trial %1's started_at").arg(t.trial)),
                           local(t.endedAt, QStringLiteral("trial %1's ended_at").arg(t.trial)));
    }
    if (bad) {
        return times;
    }
    if (times.started.isEmpty()) {
        const auto first = std::find_if(given.begin(), given.end(),
                                        [](const auto& g) { return !g.first.isEmpty(); });
        times.started = first != given.end() ? first->first : importedAt;
        *notes << (first != given.end()
                       ? QStringLiteral("%1: the data gives no page_started: the session's start "
                                        "is its first trial's, %2.")
                             .arg(who, times.started)
                       : QStringLiteral("%1: the data gives no time of the page at all: the "
                                        "session's times are the import's, %2.")
                             .arg(who, times.started));
    }
    QStringList untimed;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const auto& [started, ended] = given[i];
        if (started.isEmpty() || ended.isEmpty()) {
            untimed << QString::number(d.trials[i].trial);
        }
        times.trials.emplace_back(started.isEmpty() ? times.started : started,
                                  ended.isEmpty() ? times.started : ended);
    }
    if (!untimed.isEmpty() && !d.page.pageStarted.isEmpty()) {
        *notes << QStringLiteral(
                      "%1: the data gives no start or end time of trial%2 %3 (a page from before "
                      "it kept them): the page's start, %4, stands for %5.")
                      .arg(who, untimed.size() == 1 ? QString() : QStringLiteral("s"),
                           untimed.join(QStringLiteral(", ")), times.started,
                           untimed.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    }
    times.ended = times.trials.empty() ? times.started : times.trials.back().second;
    return times;
}

// Trial `number` of the run record as the page ran it; its log and input record go into `files`.
RunRecord::Trial ImportedTrial(int number, const QString& home, const TrialParameters& parameters,
                               const WebTrialData& t, const std::map<QString, QString>& replaySha,
                               const std::pair<QString, QString>& startedEnded,
                               std::vector<std::pair<QString, QByteArray>>* files) {
    RunRecord::Trial trial;
    trial.number = number;
    trial.label = parameters.label;
    trial.condition = parameters.condition;
    trial.log = ExperimentFilePath(home, parameters.logFile);
    const QString logName = QFileInfo(trial.log).fileName();
    if (!parameters.IsActive()) {
        trial.replay = ExperimentFilePath(home, parameters.replayFile);
        const auto sha = replaySha.find(QFileInfo(trial.replay).fileName());
        trial.replaySha256 = sha == replaySha.end() ? QString() : sha->second;
    }
    if (!t.log.isEmpty()) {
        files->emplace_back(logName, t.log);
        trial.logSha256 = RunRecord::Sha256OfBytes(t.log);
    }
    if (!t.inputs.isEmpty()) {
        trial.inputs = InputRecordPath(trial.log);
        trial.inputsSha256 = RunRecord::Sha256OfBytes(t.inputs);
        files->emplace_back(InputRecordPath(logName), t.inputs);
    }
    trial.started = startedEnded.first;
    trial.ended = startedEnded.second;
    trial.end = QLatin1String(TrialEndText(t.end));
    trial.endKey = QLatin1String(TrialEndKey(t.end));
    return trial;
}

// Every file of `d`'s folder (name, bytes) as a lab run leaves it, made in memory: the replays
// and the script of their plan, each trial's log and input record, then the run record and
// session.json, which name every file where it will be, in DIR/data/ID.
std::vector<std::pair<QString, QByteArray>> ImportedFiles(
    const QString& studyFolder, const StudyParticipant& row, const WebParticipantData& d,
    const ParticipantPlan& plan, const SessionTimes& times, const QString& importedAt) {
    const QString home = SessionFolder(studyFolder, d.participant, 1);
    std::vector<std::pair<QString, QByteArray>> files;
    std::map<QString, QString> replaySha;
    for (const auto& [path, content] : plan.replays) {
        files.emplace_back(QFileInfo(path).fileName(), content);
        replaySha[QFileInfo(path).fileName()] = RunRecord::Sha256OfBytes(content);
    }
    const QString script = ParticipantScriptPath(studyFolder, d.participant, 1);
    files.emplace_back(QFileInfo(script).fileName(), plan.script);

    RunRecord record(script, home, home);
    record.SetRanElsewhere(QLatin1String(kWeb), times.started,
                           RunRecord::Sha256OfBytes(plan.script));
    record.SetTrialCount(static_cast<int>(plan.trials.size()));
    bool complete = d.trials.size() == plan.trials.size();
    QString message;
    // Every trial the data holds is kept, those after one the page left unfinished too.
    for (std::size_t i = 0; i < d.trials.size(); ++i) {
        const WebTrialData& t = d.trials[i];
        const RunRecord::Trial trial = ImportedTrial(static_cast<int>(i) + 1, home, plan.trials[i],
                                                     t, replaySha, times.trials[i], &files);
        record.AddTrial(trial);
        if ((t.failed || t.end == TrialEnd::ClosedEarly) && message.isEmpty()) {
            complete = false;
            message =
                t.error.isEmpty()
                    ? QStringLiteral("imported from the web: the page was left in trial %1")
                          .arg(i + 1)
                    : QStringLiteral("imported from the web: trial %1: %2").arg(i + 1).arg(t.error);
        }
    }
    if (message.isEmpty()) {
        message = complete ? QStringLiteral("imported from the web: the run is complete")
                           : QStringLiteral(
                                 "imported from the web: the page was left after "
                                 "trial %1")
                                 .arg(d.trials.size());
    }
    record.RunEnded(complete ? RunEnd::Complete : RunEnd::ByMessage, message, complete ? 0 : 1,
                    times.ended);
    files.emplace_back(QFileInfo(record.path()).fileName(), record.Json());

    // The page's other trials (the researcher's own among them) beside the logs.
    QString pageTrials;
    if (!d.pageTrials.isEmpty()) {
        pageTrials = QStringLiteral("%1-page-trials.json").arg(d.participant);
        files.emplace_back(pageTrials, QJsonDocument(d.pageTrials).toJson());
    }

    StudySession session = NewSession(studyFolder, row, plan, 1);
    session.scriptSha256 = RunRecord::Sha256OfBytes(plan.script);
    session.experimenter = QLatin1String(kWeb);
    session.host = QLatin1String(kWeb);
    session.started = times.started;
    session.runRecord = record.path();
    session.web = d.page;
    session.web.imported = importedAt;
    session.web.pageTrials = pageTrials;
    files.emplace_back(QFileInfo(SessionPath(studyFolder, d.participant)).fileName(),
                       SessionJson(session, &record));
    return files;
}

// Removes a building folder and what is in it; a line for the notes where it cannot be.
QString RemoveImportFolder(const QString& studyFolder, const QString& folder) {
    if (QDir(folder).removeRecursively()) {
        return {};
    }
    return QStringLiteral("%1 could not be removed: the next import or study check clears it.")
        .arg(InStudy(studyFolder, folder));
}

// Writes `d`'s files into a new building folder, each file synced to the disk, then the folder
// itself. Its path; or empty with `problem` set, and nothing of it left.
QString WriteImported(const QString& studyFolder, const WebParticipantData& d,
                      const std::vector<std::pair<QString, QByteArray>>& files, QString* problem,
                      QStringList* notes) {
    const QString folder = MakeImportFolder(studyFolder, d.participant, problem);
    if (folder.isEmpty()) {
        return {};
    }
    QString why;
    QString failed;
    for (const auto& [name, bytes] : files) {
        failed = folder + QLatin1Char('/') + name;
        why = WriteWholeFile(failed, bytes);
        if (!why.isEmpty()) {
            break;
        }
    }
    if (why.isEmpty()) {
        failed = folder;
        why = SyncFolder(folder);
    }
    if (why.isEmpty()) {
        return folder;
    }
    *problem = QStringLiteral("%1: %2 cannot be written: %3.")
                   .arg(d.participant, InStudy(studyFolder, failed), why);
    if (const QString left = RemoveImportFolder(studyFolder, folder); !left.isEmpty()) {
        *notes << left;
    }
    return {};
}

}  // namespace

namespace {

// Every participant's data in the files, each said problem into `problems` and each note (a
// result without a boundary trial) into `notes`.
std::vector<WebParticipantData> ReadDataFiles(const QStringList& files, QStringList* problems,
                                              QStringList* notes) {
    std::vector<WebParticipantData> data;
    for (const QString& file : files) {
        try {
            const QByteArray bytes =
                ReadWholeFileWithin(file, QStringLiteral("web data file"), kMaxDataBytes);
            for (WebParticipantData& d : ReadWebData(file, bytes, problems, notes)) {
                data.push_back(std::move(d));
            }
        } catch (const RuntimeError& error) {
            *problems << QStringLiteral("%1: %2").arg(file, DetailOf(error));
        }
    }
    return data;
}

// A warning for each recruitment id that participants share, one of them of this import
// (`seen`): the participants' ids those of this import in place of any row a stopped import
// left for them.
QStringList SharedIdWarnings(const QString& studyFolder, const RecruitmentTable& recruitment,
                             const QSet<QString>& seen,
                             const std::vector<WebParticipantData>& data) {
    QStringList warnings;
    std::vector<std::pair<QString, QString>> ids;
    for (const RecruitmentRow& row : recruitment.rows) {
        if (!seen.contains(row.participant)) {
            ids.emplace_back(row.participant, row.recruitmentId);
        }
    }
    for (const auto& [id, recruitmentId] : RecordedRecruitmentIds(studyFolder)) {
        if (!seen.contains(id) &&
            std::find(ids.begin(), ids.end(), std::pair(id, recruitmentId)) == ids.end()) {
            ids.emplace_back(id, recruitmentId);
        }
    }
    for (const WebParticipantData& d : data) {
        ids.emplace_back(d.participant, d.page.recruitmentId);
    }
    for (const SharedRecruitmentId& shared : SharedRecruitmentIds(ids)) {
        if (std::any_of(shared.participants.begin(), shared.participants.end(),
                        [&](const QString& id) { return seen.contains(id); })) {
            warnings << SharedRecruitmentIdText(shared);
        }
    }
    return warnings;
}

// The recruitment table's rows once the import is in: the earlier ones of others, then this
// import's.
std::vector<RecruitmentRow> RowsAfterImport(const std::vector<RecruitmentRow>& earlier,
                                            const QSet<QString>& seen,
                                            const std::vector<WebParticipantData>& data,
                                            const QString& importedAt) {
    std::vector<RecruitmentRow> rows;
    for (const RecruitmentRow& row : earlier) {
        if (!seen.contains(row.participant)) {
            rows.push_back(row);
        }
    }
    for (const WebParticipantData& d : data) {
        if (!d.page.recruitmentId.isEmpty()) {
            rows.push_back(RecruitmentRowOf(d.participant, d.page.recruitmentId, importedAt));
        }
    }
    return rows;
}

// Each folder put in place in one step; one that is there already is never replaced, and
// the recruitment ids of those refused leave the table again.
void PutInPlace(const QString& studyFolder, const std::vector<WebParticipantData>& data,
                const std::vector<QString>& built, bool recruitmentChanged,
                RecruitmentTable& recruitment, WebImport& result) {
    QSet<QString> refused;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const WebParticipantData& d = data[i];
        const QString home = ParticipantFolder(studyFolder, d.participant);
        bool taken = false;
        if (const QString why = RenameFolderNoReplace(built[i], home, &taken); !why.isEmpty()) {
            refused.insert(d.participant);
            result.problems
                << (taken ? QStringLiteral(
                                "%1: their folder %2 was made while the import ran (a lab PC "
                                "has taken them?): %1 is not imported, and %2 is left as it is.")
                                .arg(d.participant, InStudy(studyFolder, home))
                          : QStringLiteral("%1: %2 cannot be put in place as %3: %4; %1 is not "
                                           "imported.")
                                .arg(d.participant, InStudy(studyFolder, built[i]),
                                     InStudy(studyFolder, home), why));
            if (const QString left = RemoveImportFolder(studyFolder, built[i]); !left.isEmpty()) {
                result.notes << left;
            }
            continue;
        }
        result.imported << QStringLiteral("%1 (%2 trial%3)")
                               .arg(d.participant)
                               .arg(d.trials.size())
                               .arg(d.trials.size() == 1 ? QString() : QStringLiteral("s"));
    }
    if (!refused.isEmpty() && recruitmentChanged) {
        std::vector<RecruitmentRow> kept;
        for (const RecruitmentRow& row : recruitment.rows) {
            if (!refused.contains(row.participant)) {
                kept.push_back(row);
            }
        }
        if (kept.size() != recruitment.rows.size()) {
            recruitment.rows = kept;
            if (const QString why = WriteRecruitment(studyFolder, recruitment); !why.isEmpty()) {
                result.notes << QStringLiteral(
                                    "the recruitment ids of those not imported stay in "
                                    "recruitment.csv for now (%1): the next import or study "
                                    "check removes them.")
                                    .arg(why);
            }
        }
    }
}

// The page's times of every participant in `data` (TimesOf).
std::vector<SessionTimes> TimesOfAll(const std::vector<WebParticipantData>& data,
                                     const QString& importedAt, QStringList* problems,
                                     QStringList* notes) {
    std::vector<SessionTimes> times;
    for (const WebParticipantData& d : data) {
        times.push_back(TimesOf(d, importedAt, problems, notes));
    }
    return times;
}

// Whether two versions of the recruitment table's rows are the same text.
bool SameRows(const std::vector<RecruitmentRow>& a, const std::vector<RecruitmentRow>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const auto& x, const auto& y) { return x.text == y.text; });
}

// The folders this import built, removed again (what cannot be, said in `notes`).
void RemoveBuilt(const QString& studyFolder, const std::vector<QString>& built,
                 QStringList* notes) {
    for (const QString& folder : built) {
        if (const QString left = RemoveImportFolder(studyFolder, folder); !left.isEmpty()) {
            *notes << left;
        }
    }
}

}  // namespace

WebImport ImportWebData(const QString& studyFolder, const std::vector<StudyParticipant>& all,
                        const QStringList& files) {
    WebImport result;
    QString problem;
    const QString studyId = WebStudyId(studyFolder, false, &problem);
    if (studyId.isEmpty()) {
        result.problems << problem;
        return result;
    }
    std::vector<WebParticipantData> data = ReadDataFiles(files, &result.problems, &result.notes);
    // Held until every participant is in place: no other import writes meanwhile, so what a
    // building folder holds now was left by one that stopped.
    StudyImportLock lock;
    if (const QString why = lock.Take(studyFolder); !why.isEmpty()) {
        result.problems << QStringLiteral("%1 Nothing is imported.").arg(why);
        return result;
    }
    result.notes << ClearStoppedImports(studyFolder, lock);
    std::vector<ParticipantPlan> plans(data.size());
    const QSet<QString> seen =
        CheckWebData(studyFolder, all, studyId, data, plans, &result.problems);
    const QString importedAt = RunRecord::Now();
    const std::vector<SessionTimes> times =
        TimesOfAll(data, importedAt, &result.problems, &result.notes);
    RecruitmentTable recruitment = ReadRecruitment(studyFolder);
    if (!recruitment.problem.isEmpty()) {
        result.problems << QStringLiteral("%1 (the recruitment ids of the data go there)")
                               .arg(recruitment.problem);
    }
    if (!result.problems.isEmpty()) {
        return result;
    }

    result.warnings << SharedIdWarnings(studyFolder, recruitment, seen, data);

    // Every participant's folder built whole and on the disk before any is put in place.
    std::vector<QString> built;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto row = std::find_if(all.begin(), all.end(), [&](const StudyParticipant& p) {
            return p.id == data[i].participant;
        });
        const QString folder =
            WriteImported(studyFolder, data[i],
                          ImportedFiles(studyFolder, *row, data[i], plans[i], times[i], importedAt),
                          &problem, &result.notes);
        if (folder.isEmpty()) {
            RemoveBuilt(studyFolder, built, &result.notes);
            result.problems << QStringLiteral(
                                   "%1 Nothing was imported: what this import had written is "
                                   "removed.")
                                   .arg(problem);
            return result;
        }
        built.push_back(folder);
    }
    const std::vector<RecruitmentRow> earlier = recruitment.rows;
    const std::vector<RecruitmentRow> rows = RowsAfterImport(earlier, seen, data, importedAt);
    const bool recruitmentChanged = !SameRows(rows, earlier);
    recruitment.rows = rows;
    if (recruitmentChanged) {
        if (const QString why = WriteRecruitment(studyFolder, recruitment); !why.isEmpty()) {
            RemoveBuilt(studyFolder, built, &result.notes);
            result.problems << QStringLiteral(
                                   "%1. Nothing was imported: what this import had written is "
                                   "removed.")
                                   .arg(why);
            return result;
        }
    }

    PutInPlace(studyFolder, data, built, recruitmentChanged, recruitment, result);
    // The renames themselves on the disk.
    if (const QString why = SyncFolder(StudyFolder(studyFolder).Data()); !why.isEmpty()) {
        result.notes << QStringLiteral("data/ could not be synced to the disk: %1").arg(why);
    }
    return result;
}

}  // namespace bl
