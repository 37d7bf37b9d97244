/*
 * Writes a study session's record as JSON, reads it back, and holds what was recorded against the
 * files on disk and the rows of participants.csv. SessionJson gives the record's bytes;
 * ReadParticipantRun goes the other way, filling one ParticipantRun that the reading and checking
 * helpers share and append their problems to. The paths expected by convention are set first, then
 * the session record replaces what it names, and only a verifying call goes on to the run record
 * and the SHA-256 comparisons. RecordedParticipants and RecordedSessions find what has run from
 * the folders alone. ParticipantsAsRun and CheckTableAgainstRuns build on these, the one to put
 * the run's values in place of the table's, the other to report where the two differ.
 */
#include "core/study/ParticipantRecords.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/study/StudyFolder.h"
#include "core/study/StudyRun.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace bl {

namespace {

// Written to new records only. ReadSessionRecord does not look at it: it knows the older form of a
// path by its being absolute.
constexpr int kSessionVersion = 2;

// An empty path stays empty, so a field that was not set reads back as not set. A file outside the
// folder gets upward steps: from /s/data/P3, the path /s/data/P1/a.log becomes ../P1/a.log.
QString RelativeTo(const QString& folder, const QString& path) {
    return path.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).relativeFilePath(path));
}

// A path of a record, relative to `folder` (or, as records of version 1 wrote it, absolute:
// then the file of that name in `folder`), made absolute.
QString InFolder(const QString& folder, const QString& named) {
    // Without this an empty name would come out as the folder itself, a path that exists.
    if (named.isEmpty()) {
        return {};
    }
    const QString relative = QDir::isAbsolutePath(named) ? QFileInfo(named).fileName() : named;
    return QDir::cleanPath(folder + QLatin1Char('/') + relative);
}

// 17 significant digits tell any two different doubles apart, so CheckTableAgainstRuns can compare
// numbers as text. The price is in the message shown: 0.1 appears as 0.10000000000000001.
QString NumberText(double value) {
    return QString::number(value, 'g', 17);
}

}  // namespace

// For messages: both paths are made absolute first, so a relative study folder and an absolute
// file still give a path from the study's root.
QString InStudy(const QString& studyFolder, const QString& path) {
    return Printable(QDir(QFileInfo(studyFolder).absoluteFilePath())
                         .relativeFilePath(QFileInfo(path).absoluteFilePath()));
}

QString SessionPath(const QString& studyFolder, const QString& id, int session) {
    return StudyFolder(studyFolder).SessionRecord(id, session);
}

namespace {

// The page's facts as a session record keeps them (a web session's).
QJsonObject WebJson(const StudySession::Web& web) {
    // WebOf is the reader of this object and must follow its names. It does not take back the
    // screen, the window or the pixel ratio, so a record that is read and written again would lose
    // them.
    QJsonObject json{
        {QStringLiteral("study_id"), web.studyId},
        {QStringLiteral("export_id"), web.exportId},
        {QStringLiteral("data_file"), web.dataFile},
        {QStringLiteral("page_started"), web.pageStarted},
        {QStringLiteral("imported"), web.imported},
        {QStringLiteral("browser"), web.browser},
        {QStringLiteral("screen"), QJsonObject{{QStringLiteral("width"), web.screenWidth},
                                               {QStringLiteral("height"), web.screenHeight}}},
        {QStringLiteral("window"), QJsonObject{{QStringLiteral("width"), web.windowWidth},
                                               {QStringLiteral("height"), web.windowHeight}}},
        {QStringLiteral("device_pixel_ratio"), web.devicePixelRatio},
        {QStringLiteral("frame_rate"), web.frameRate},
    };
    // A page that kept its interactions but had none gets an empty array, and one that did not
    // keep them gets no field. WebOf tells the two apart by whether an array is there.
    if (web.interactionsKept) {
        QJsonArray interactions;
        for (const StudySession::Web::Interaction& i : web.interactions) {
            interactions.append(QJsonObject{{QStringLiteral("event"), i.event},
                                            {QStringLiteral("time"), i.timeMs},
                                            {QStringLiteral("trial_index"), i.trialIndex},
                                            {QStringLiteral("trial_type"), i.trialType}});
        }
        json[QStringLiteral("interactions")] = interactions;
    }
    // Left out when empty; a missing field reads back as an empty string, so nothing is lost.
    if (!web.pageTrials.isEmpty()) {
        json[QStringLiteral("page_trials")] = web.pageTrials;
    }
    return json;
}

}  // namespace

// Builds the record as of before the run, then lays over it what `record` knows, when one is
// given. The paths are written relative to the folder of session.script, which must therefore be
// set; ReadSessionRecord resolves them against the session's folder, so a study that has been
// moved as a whole still reads.
QByteArray SessionJson(const StudySession& session, const RunRecord* record) {
    const QString folder = QFileInfo(session.script).absolutePath();
    const StudyParticipant& row = session.row;
    QJsonArray partnerLogs;
    for (const StudySession::PartnerLog& log : session.partnerLogs) {
        partnerLogs.append(QJsonObject{{QStringLiteral("trial"), log.trial},
                                       {QStringLiteral("log"), RelativeTo(folder, log.log)},
                                       {QStringLiteral("sha256"), log.sha256}});
    }
    QJsonArray replayCommands;
    // A command stays a list of its arguments, so one that holds spaces needs no quoting.
    for (const QStringList& command : session.replayCommands) {
        replayCommands.append(QJsonArray::fromStringList(command));
    }
    // The last fields hold the state of a session that has not run, null or "not started", and are
    // replaced below. QJsonObject keeps its keys sorted, so the order here is not the order in the
    // file.
    QJsonObject json{
        {QStringLiteral("session_record"), QStringLiteral("boundary-lab study session")},
        {QStringLiteral("session_version"), kSessionVersion},
        {QStringLiteral("participant"), row.id},
        {QStringLiteral("condition"), QLatin1String(StudyConditionName(row.condition))},
        {QStringLiteral("partner"), row.partner},
        {QStringLiteral("session"), session.session},
        {QStringLiteral("experimenter"), session.experimenter},
        {QStringLiteral("study"), RelativeTo(folder, session.study)},
        {QStringLiteral("row"), QJsonObject{{QStringLiteral("trials"), row.trials},
                                            {QStringLiteral("x"), row.x},
                                            {QStringLiteral("epsilon"), row.epsilon},
                                            {QStringLiteral("nq"), row.nq},
                                            {QStringLiteral("nmaxblock"), row.nmaxblock},
                                            {QStringLiteral("delta"), row.delta},
                                            // As text: JSON readers may keep numbers as doubles.
                                            {QStringLiteral("seed"), QString::number(row.seed)}}},
        {QStringLiteral("partner_logs"), partnerLogs},
        {QStringLiteral("replay_commands"), replayCommands},
        {QStringLiteral("simulated"), session.simulated},
        {QStringLiteral("learner"),
         session.learner.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(session.learner)},
        {QStringLiteral("script"), RelativeTo(folder, session.script)},
        {QStringLiteral("script_sha256"), session.scriptSha256},
        {QStringLiteral("run_record"), RelativeTo(folder, session.runRecord)},
        {QStringLiteral("version"), session.version},
        {QStringLiteral("host"), session.host},
        {QStringLiteral("started"), session.started},
        {QStringLiteral("ended"), QJsonValue::Null},
        {QStringLiteral("status"), QStringLiteral("not started")},
        {QStringLiteral("exit_status"), QJsonValue::Null},
        {QStringLiteral("screen"), QJsonValue::Null},
    };
    // The presence of this object is what marks a web session: ReadSessionRecord sets `ran` from
    // it.
    if (session.web.ran) {
        json[QStringLiteral("web")] = WebJson(session.web);
    }
    if (record != nullptr) {
        // The status is taken from a run still under way too; its end and exit status then stay
        // null, which tells it from one that ended.
        json[QStringLiteral("status")] = record->status();
        if (record->ended()) {
            json[QStringLiteral("ended")] = record->endedAt();
            json[QStringLiteral("exit_status")] = record->exitStatus();
        }
        // Only a screen that showed trials counts. Where several did, the last one in the record's
        // order is kept, since each overwrites the one before.
        for (const RunRecord::Screen& screen : record->screens()) {
            if (screen.trials) {
                json[QStringLiteral("screen")] = screen.PlaceJson();
            }
        }
    }
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

namespace {

// The page's facts as a session record holds them.
StudySession::Web WebOf(const QJsonObject& web) {
    StudySession::Web page;
    // The caller comes here only with a web object that is not empty, which is what says that the
    // page ran.
    page.ran = true;
    page.studyId = web.value(QStringLiteral("study_id")).toString();
    page.exportId = web.value(QStringLiteral("export_id")).toString();
    page.dataFile = web.value(QStringLiteral("data_file")).toString();
    page.pageStarted = web.value(QStringLiteral("page_started")).toString();
    page.imported = web.value(QStringLiteral("imported")).toString();
    // Only older imports wrote it here.
    page.recruitmentId = web.value(QStringLiteral("recruitment_id")).toString();
    page.browser = web.value(QStringLiteral("browser")).toString();
    page.frameRate = web.value(QStringLiteral("frame_rate")).toDouble();
    // A missing field is no array and leaves this false, while toArray() below gives an empty list
    // for it, so the loop needs no test of its own.
    page.interactionsKept = web.value(QStringLiteral("interactions")).isArray();
    for (const QJsonValue& value : web.value(QStringLiteral("interactions")).toArray()) {
        const QJsonObject i = value.toObject();
        // The time goes through a double, which holds whole milliseconds exactly up to 2^53.
        // toInt() would give 0 for a value past 2^31 - 1, which is reached after about 25 days.
        page.interactions.push_back(
            {i.value(QStringLiteral("event")).toString(),
             static_cast<qint64>(i.value(QStringLiteral("time")).toDouble()),
             i.value(QStringLiteral("trial_index")).toInt(),
             i.value(QStringLiteral("trial_type")).toString()});
    }
    page.pageTrials = web.value(QStringLiteral("page_trials")).toString();
    return page;
}

// The participant's row of participants.csv as they ran it, from their session record (shown
// as `shown` in a problem).
void ReadRowAsRun(const QJsonObject& row, const QString& shown, ParticipantRun& run) {
    // Problems go to the run's shared list, to be reported by whoever asked for the run; nothing
    // is thrown for a bad row.
    const auto problem = [&](const QString& text) { run.problems.push_back(text); };
    StudySession& session = run.session;
    run.rowKnown = true;
    StudyParticipant& p = session.row;
    p.trials = row.value(QStringLiteral("trials")).toInt();
    p.x = row.value(QStringLiteral("x")).toDouble();
    p.epsilon = row.value(QStringLiteral("epsilon")).toDouble();
    p.nq = row.value(QStringLiteral("nq")).toInt();
    p.nmaxblock = row.value(QStringLiteral("nmaxblock")).toInt();
    p.delta = row.value(QStringLiteral("delta")).toDouble();
    bool ok = false;
    // The seed is stored as text because a 64-bit integer does not survive a double. A seed that
    // is missing, negative or written as a JSON number leaves `ok` false, since toString() gives
    // an empty string for anything but text.
    p.seed = row.value(QStringLiteral("seed")).toString().toULongLong(&ok);
    if (!ok || p.trials < 1 || p.trials > kMaxTrials) {
        problem(
            QStringLiteral("%1: its row of participants.csv as run cannot be read.").arg(shown));
        // The values read so far stay in session.row, so a caller must look at rowKnown before it
        // uses them, as ParticipantsAsRun and CheckTableAgainstRuns do.
        run.rowKnown = false;
    }
}

// What the session record at `sessionPath` says of the session in `folder`.
void ReadSessionRecord(const QString& studyFolder, const QString& sessionPath,
                       const QString& folder, ParticipantRun& run) {
    // Needs session.row.id and session.session set by the caller: they say whose record is
    // expected. A bad record is noted as a problem and reading goes on, each missing field taking
    // its default.
    const auto problem = [&](const QString& text) { run.problems.push_back(text); };
    StudySession& session = run.session;
    const QString id = session.row.id;
    // Copied before the record's own number replaces it below, to serve as the fallback when the
    // record has none.
    const int sessionNumber = session.session;
    QJsonObject json;
    try {
        QJsonParseError error{};
        // The limit is 16 << 20 = 16,777,216 bytes. A RuntimeError from the reading becomes a
        // problem, and `json` then stays empty.
        json = QJsonDocument::fromJson(
                   ReadWholeFileWithin(sessionPath, QStringLiteral("session record"), 16 << 20),
                   &error)
                   .object();
        // Text that does not parse gives an empty object, whose participant would not match
        // either; the one message covers both cases. The id asked for stays in session.row
        // whatever the record says.
        if (error.error != QJsonParseError::NoError ||
            json.value(QStringLiteral("participant")).toString() != id) {
            problem(QStringLiteral("%1 is not the session record of %2.")
                        .arg(InStudy(studyFolder, sessionPath), id));
        }
    } catch (const RuntimeError& error) {
        problem(DetailOf(error));
    }
    const std::optional<StudyCondition> condition =
        StudyConditionNamed(json.value(QStringLiteral("condition")).toString());
    // Only when nothing else is wrong: a record that could not be read has no condition either,
    // and would otherwise be reported twice.
    if (!condition && run.problems.empty()) {
        problem(QStringLiteral("%1 names no condition of a study (active, yoked, random).")
                    .arg(InStudy(studyFolder, sessionPath)));
    }
    // Active stands in for a condition that could not be read; the problem noted by now is what
    // tells it from a real one.
    session.row.condition = condition.value_or(StudyCondition::Active);
    session.row.partner = json.value(QStringLiteral("partner")).toString();
    session.session = json.value(QStringLiteral("session")).toInt(sessionNumber);
    session.experimenter = json.value(QStringLiteral("experimenter")).toString();
    session.version = json.value(QStringLiteral("version")).toString();
    session.host = json.value(QStringLiteral("host")).toString();
    session.started = json.value(QStringLiteral("started")).toString();
    session.simulated = json.value(QStringLiteral("simulated")).toBool();
    session.learner = json.value(QStringLiteral("learner")).toString();
    if (const QJsonObject web = json.value(QStringLiteral("web")).toObject(); !web.isEmpty()) {
        session.web = WebOf(web);
    }
    session.scriptSha256 = json.value(QStringLiteral("script_sha256")).toString();
    // A record that names no script keeps the path the caller worked out by convention.
    if (const QString script = json.value(QStringLiteral("script")).toString(); !script.isEmpty()) {
        session.script = InFolder(folder, script);
    }
    // Without a row rowKnown is not set here, and the run's parameters count as not known.
    if (const QJsonObject row = json.value(QStringLiteral("row")).toObject(); !row.isEmpty()) {
        ReadRowAsRun(row, InStudy(studyFolder, sessionPath), run);
    }
    for (const QJsonValue& value : json.value(QStringLiteral("partner_logs")).toArray()) {
        const QJsonObject log = value.toObject();
        // Cleaned because CheckPartnerRecordings compares these paths as text: in the folder
        // /s/data/P3, ../P1/a.csv has to become /s/data/P1/a.csv to equal the partner's own path
        // for that log.
        session.partnerLogs.push_back({log.value(QStringLiteral("trial")).toInt(),
                                       QDir::cleanPath(folder + QLatin1Char('/') +
                                                       log.value(QStringLiteral("log")).toString()),
                                       log.value(QStringLiteral("sha256")).toString()});
    }
}

// Each log, input record and replay of the run as the run left it.
void CheckRunFiles(const QString& studyFolder, const RunRecordFiles& record,
                   FileSnapshots* snapshots, ParticipantRun& run) {
    // Compares the files with the hashes of the run record, trial by trial. With no run record
    // there are no trials and nothing is compared.
    const auto problem = [&](const QString& text) { run.problems.push_back(text); };
    const StudySession& session = run.session;
    for (const RunRecordFiles::Trial& trial : record.trials) {
        if (!trial.logSha256.isEmpty()) {
            // Tested before the hash, because hashing follows a link: one that points to a file of
            // the same bytes would pass.
            if (QFileInfo(trial.log).isSymLink()) {
                problem(QStringLiteral("%1 is a symbolic link, not the log its run wrote.")
                            .arg(InStudy(studyFolder, trial.log)));
            } else if (RunRecord::Sha256Of(trial.log, snapshots) != trial.logSha256) {
                problem(QStringLiteral("%1 is not the log its run wrote: it is missing or has "
                                       "changed since (its SHA-256 is not the one %2 holds).")
                            .arg(InStudy(studyFolder, trial.log),
                                 InStudy(studyFolder, session.runRecord)));
            }
        }
        if (!trial.inputs.isEmpty() && RunRecord::Sha256Of(trial.inputs) != trial.inputsSha256) {
            problem(QStringLiteral("%1 is not the page's input record of trial %2: it is missing "
                                   "or has changed since (its SHA-256 is not the one %3 holds).")
                        .arg(InStudy(studyFolder, trial.inputs), QString::number(trial.number),
                             InStudy(studyFolder, session.runRecord)));
        }
        // A replay without a recorded hash has nothing to be compared with and is passed over.
        if (!trial.replay.isEmpty() && !trial.replaySha256.isEmpty() &&
            RunRecord::Sha256Of(trial.replay) != trial.replaySha256) {
            problem(QStringLiteral("%1 is not the replay script trial %2 showed: it is missing or "
                                   "has changed since (its SHA-256 is not the one %3 holds).")
                        .arg(InStudy(studyFolder, trial.replay), QString::number(trial.number),
                             InStudy(studyFolder, session.runRecord)));
        }
    }
}

// A yoked participant's recordings: still the partner's logs as their run recorded them.
void CheckPartnerRecordings(const QString& studyFolder, const QString& id, int sessionNumber,
                            ParticipantRun& run) {
    // Compares two records, the hash this session noted for a recording and the one in the
    // partner's run record, without reading the log itself. The log's bytes are held to the
    // partner's record by CheckRunFiles when the partner's own run is verified. A session without
    // partner logs passes straight through.
    const auto problem = [&](const QString& text) { run.problems.push_back(text); };
    const StudySession& session = run.session;
    for (const StudySession::PartnerLog& log : session.partnerLogs) {
        // The partner is the one the session record names, not the table's, and their run is
        // looked for under the same session number.
        const QString partnerRecord = RunRecord::PathFor(
            ParticipantScriptPath(studyFolder, session.row.partner, sessionNumber),
            SessionFolder(studyFolder, session.row.partner, sessionNumber));
        const RunRecordFiles partner = ReadRunRecordFiles(partnerRecord);
        const auto named = std::find_if(partner.trials.begin(), partner.trials.end(),
                                        [&](const auto& t) { return t.log == log.log; });
        // A log the partner's record does not list counts as changed too; the test for the end
        // must come first, as `named` points at nothing then.
        if (named == partner.trials.end() || named->logSha256 != log.sha256) {
            problem(QStringLiteral("%1 watched a recording of %2 that %3 does not hold for it "
                                   "(SHA-256 %4): %5's log or run record has changed since.")
                        .arg(id, InStudy(studyFolder, log.log), InStudy(studyFolder, partnerRecord),
                             log.sha256.left(12), session.row.partner));
        }
    }
}

}  // namespace

// Gathers what is known of one session. The steps depend on their order: the conventional paths
// and the id first, then the session record, which may replace the script's path and hash, then
// the checks that use them. Without `verify` it stops after the session record: no file is hashed,
// the run record is not read, and only the session record's problems are listed.
ParticipantRun ReadParticipantRun(const QString& studyGiven, const QString& id, bool verify,
                                  int sessionNumber, FileSnapshots* snapshots) {
    ParticipantRun run;
    // Every path absolute, as the run records' are when read back, so that they compare.
    const QString studyFolder = QDir::cleanPath(QFileInfo(studyGiven).absoluteFilePath());
    const QString folder = SessionFolder(studyFolder, id, sessionNumber);
    StudySession& session = run.session;
    session.row.id = id;
    session.session = sessionNumber;
    session.script = ParticipantScriptPath(studyFolder, id, sessionNumber);
    // Worked out from the conventional script path, before ReadSessionRecord can put another in
    // session.script, so a record that names a different script does not move the place where the
    // run record is looked for.
    session.runRecord = RunRecord::PathFor(session.script, folder);
    const QString sessionPath = SessionPath(studyFolder, id, sessionNumber);
    const bool hasRecord = PathExists(session.runRecord);
    run.sessionFound = PathExists(sessionPath);
    const auto problem = [&](const QString& text) { run.problems.push_back(text); };
    if (run.sessionFound) {
        ReadSessionRecord(studyFolder, sessionPath, folder, run);
    }
    if (!verify) {
        return run;
    }
    // Stays empty when there is no run record; the hashes and trials below are then empty and
    // their comparisons fall away.
    RunRecordFiles record;
    if (hasRecord) {
        record = ReadRunRecordFiles(session.runRecord);
        if (!record.problem.isEmpty()) {
            problem(record.problem);
        }
        // With no session record, the run record is the only source for this. With both, the
        // session record's word stands and a disagreement is reported.
        if (!run.sessionFound) {
            session.simulated = record.simulated;
        } else if (record.simulated != session.simulated) {
            problem(QStringLiteral("%1 and %2 disagree on whether the run was simulated.")
                        .arg(InStudy(studyFolder, sessionPath),
                             InStudy(studyFolder, session.runRecord)));
        }
    }
    // The script that ran: the bytes session.json and the run record hold.
    const QString scriptSha = RunRecord::Sha256Of(session.script);
    // The session record's hash goes first and the run record's fills in for it. If neither has
    // one, the script is not checked.
    const QString recorded =
        !session.scriptSha256.isEmpty() ? session.scriptSha256 : record.scriptSha256;
    // A script that cannot be read has an empty hash, which differs from the recorded one and so
    // is reported here, with its own wording.
    if (!recorded.isEmpty() && scriptSha != recorded) {
        problem(QStringLiteral("%1 is not the script that ran: %2.")
                    .arg(InStudy(studyFolder, session.script),
                         scriptSha.isEmpty() ? QStringLiteral("it cannot be read")
                                             : QStringLiteral("its SHA-256 is not the one its "
                                                              "records hold")));
    } else if (!session.scriptSha256.isEmpty() && !record.scriptSha256.isEmpty() &&
               session.scriptSha256 != record.scriptSha256) {
        // Reached only when the script on disk matches the session record's hash, so the run
        // record is the one that holds another. A script that matches neither gives the one
        // problem above.
        problem(
            QStringLiteral("%1 and %2 name different scripts (SHA-256).")
                .arg(InStudy(studyFolder, sessionPath), InStudy(studyFolder, session.runRecord)));
    }
    CheckRunFiles(studyFolder, record, snapshots, run);
    CheckPartnerRecordings(studyFolder, id, sessionNumber, run);
    return run;
}

// Goes by the folders in data/, not by the table, so it also finds participants whose row is gone.
// Session 1 decides: its session record or, for folders without one, the run record beside it.
std::vector<QString> RecordedParticipants(const QString& studyFolder) {
    std::vector<QString> ids;
    const StudyFolder study(studyFolder);
    for (const QString& id : QDir(study.Data()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (PathExists(study.SessionRecord(id, 1)) ||
            PathExists(study.Participant(id) + QLatin1Char('/') + id +
                       QStringLiteral(".run.json"))) {
            ids.push_back(id);
        }
    }
    // Numbers compared as numbers, the rest as text: P2, P10, P010b.
    const auto parts = [](const QString& id) {
        // Cuts an id into stretches of digits and of other characters: P010b gives P, 010 and b,
        // with only 010 marked as a number.
        std::vector<std::pair<bool, QString>> out;
        for (const QChar c : id) {
            const bool digit = c.isDigit();
            if (out.empty() || out.back().first != digit) {
                out.emplace_back(digit, QString());
            }
            out.back().second += c;
        }
        return out;
    };
    std::sort(ids.begin(), ids.end(), [&](const QString& a, const QString& b) {
        const auto pa = parts(a);
        const auto pb = parts(b);
        for (std::size_t i = 0; i < std::min(pa.size(), pb.size()); ++i) {
            // P2 against P10: the P's are equal, then 2 < 10 puts P2 first, where plain text would
            // put P10 first.
            if (pa[i].first && pb[i].first) {
                const qulonglong na = pa[i].second.toULongLong();
                const qulonglong nb = pb[i].second.toULongLong();
                if (na != nb) {
                    return na < nb;
                }
            }
            // Also reached by numbers of equal value but different spelling: 010 and 10 are both
            // ten, and as text 010 comes first. Going on to the next stretch without this would
            // let P010 and P10 pass as equal up to there.
            if (pa[i].second != pb[i].second) {
                return pa[i].second < pb[i].second;
            }
        }
        // One id is the start of the other by now, or they are the same: the shorter goes first,
        // P2 before P2b.
        return pa.size() != pb.size() ? pa.size() < pb.size() : a < b;
    });
    return ids;
}

// Session 1 lies in the participant's folder itself and counts with a run record alone. Later
// sessions have a folder each, session-2 and on, and count only with a session record.
std::vector<int> RecordedSessions(const QString& studyFolder, const QString& id) {
    std::vector<int> sessions;
    const QString folder = ParticipantFolder(studyFolder, id);
    if (PathExists(StudyFolder(studyFolder).SessionRecord(id, 1)) ||
        PathExists(folder + QLatin1Char('/') + id + QStringLiteral(".run.json"))) {
        sessions.push_back(1);
    }
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("session-*")}, QDir::Dirs | QDir::NoSymLinks)) {
        bool ok = false;
        // "session-" has 8 characters, so session-3 gives 3. Names that do not end in a number are
        // skipped, and so is session-1, as the first session has no folder of its own.
        const int number = name.mid(8).toInt(&ok);
        if (ok && number > 1 && PathExists(SessionPath(studyFolder, id, number))) {
            sessions.push_back(number);
        }
    }
    // The folders come sorted by name, which puts session-10 before session-2.
    std::sort(sessions.begin(), sessions.end());
    return sessions;
}

// The table's rows in their order, each with the run's values where there is a session record,
// then the recorded participants the table lacks. A participant who has not run keeps the table's
// row.
std::vector<StudyParticipant> ParticipantsAsRun(const QString& folder,
                                                const std::vector<StudyParticipant>& table) {
    std::vector<StudyParticipant> out;
    const auto ran = [&](const StudyParticipant& row) {
        // Read without verifying: only the values are wanted, and the problems noted on the way
        // are dropped. CheckTableAgainstRuns is where they are reported.
        const ParticipantRun run = ReadParticipantRun(folder, row.id, false);
        if (!run.sessionFound) {
            return row;
        }
        // When the row as run cannot be read, its numbers come from the table, but condition and
        // partner still come from the session record. The line is always the table's, so that a
        // message can point to it.
        StudyParticipant p = run.rowKnown ? run.session.row : row;
        p.condition = run.session.row.condition;
        p.partner = run.session.row.partner;
        p.line = row.line;
        return p;
    };
    for (const StudyParticipant& row : table) {
        out.push_back(ran(row));
    }
    for (const QString& id : RecordedParticipants(folder)) {
        if (std::none_of(table.begin(), table.end(),
                         [&](const StudyParticipant& p) { return p.id == id; })) {
            // Only the id is known here; the session record fills in the rest, and without one the
            // row stays at its defaults.
            StudyParticipant row;
            row.id = id;
            out.push_back(ran(row));
        }
    }
    return out;
}

namespace {

// A session the design has no room for is no data of the study, recorded or not: an error
// each.
void CheckSessionsPastDesign(const QString& studyFolder, const QString& id, int designed,
                             Findings& findings) {
    // Looks at folder names alone, so a folder with nothing in it counts as well. Sorting by name
    // keeps the findings in a steady order.
    for (const QString& name :
         QDir(ParticipantFolder(studyFolder, id))
             .entryList({QStringLiteral("session-*")}, QDir::Dirs | QDir::NoSymLinks, QDir::Name)) {
        bool ok = false;
        const int number = name.mid(8).toInt(&ok);
        // With 2 sessions designed, session-2 passes and session-3 is an error.
        if (ok && number > designed) {
            const QString folder = SessionFolder(studyFolder, id, number);
            findings.Error(folder, 0,
                           QStringLiteral("%1 is session %2 of %3, past the study's design: "
                                          "study.json gives each participant %4 session(s). "
                                          "Raise sessions in study.json, or move the folder "
                                          "out of data/.")
                               .arg(InStudy(studyFolder, folder), QString::number(number), id,
                                    QString::number(designed)));
        }
    }
}

}  // namespace

// Goes from the runs to the table, so a row whose participant has not run yet is not looked at.
// Each session is verified in full and compared on its own: a row changed after two sessions is
// reported once for each.
void CheckTableAgainstRuns(const QString& studyFolder, const QString& tablePath,
                           const std::vector<StudyParticipant>& table, Findings& findings) {
    QStringList simulated;
    const int designed = ReadStudySettings(studyFolder).sessions;
    for (const QString& id : RecordedParticipants(studyFolder)) {
        CheckSessionsPastDesign(studyFolder, id, designed, findings);
        for (const int number : RecordedSessions(studyFolder, id)) {
            const ParticipantRun run = ReadParticipantRun(studyFolder, id, true, number);
            const QString folder = SessionFolder(studyFolder, id, number);
            const QString sessionShown = InStudy(studyFolder, SessionPath(studyFolder, id, number));
            for (const QString& problem : run.problems) {
                findings.Error(folder, 0, problem);
            }
            // Noted before the row is looked up, so a simulated participant missing from the table
            // is counted too; the test keeps one with several sessions from counting twice.
            if (run.session.simulated && !simulated.contains(id)) {
                simulated << id;
            }
            const auto row = std::find_if(table.begin(), table.end(),
                                          [&](const StudyParticipant& p) { return p.id == id; });
            if (row == table.end()) {
                findings.Error(
                    tablePath, 0,
                    QStringLiteral("participant %1 has run (%2), but participants.csv has "
                                   "no row for them that can be read: their row stays, "
                                   "as it was run.")
                        .arg(id, InStudy(studyFolder, folder)));
                continue;
            }
            if (!run.sessionFound) {
                continue;  // a folder from before session records: the table is all there is
            }
            const StudyParticipant& ran = run.session.row;
            // `now` is the table's value and `then` the run's. Both are compared as text, which is
            // why the doubles go through NumberText.
            const auto differs = [&](const char* field, const QString& now, const QString& then) {
                if (now != then) {
                    findings.Error(tablePath, row->line,
                                   QStringLiteral("participant %1: %2 is \"%3\" here, but they ran "
                                                  "with \"%4\" (%5); the table must say what was "
                                                  "run.")
                                       .arg(id, QLatin1String(field), now, then, sessionShown));
                }
            };
            differs("condition", QLatin1String(StudyConditionName(row->condition)),
                    QLatin1String(StudyConditionName(ran.condition)));
            differs("partner", row->partner, ran.partner);
            // An unreadable row would otherwise be compared by its defaults and give a false
            // difference for field after field; the problem with it is already among the findings.
            if (run.rowKnown) {
                differs("trials", QString::number(row->trials), QString::number(ran.trials));
                differs("x", NumberText(row->x), NumberText(ran.x));
                differs("epsilon", NumberText(row->epsilon), NumberText(ran.epsilon));
                differs("nq", QString::number(row->nq), QString::number(ran.nq));
                differs("nmaxblock", QString::number(row->nmaxblock),
                        QString::number(ran.nmaxblock));
                differs("delta", NumberText(row->delta), NumberText(ran.delta));
                differs("seed", QString::number(row->seed), QString::number(ran.seed));
            }
        }
    }
    if (!simulated.isEmpty()) {
        // At most five ids are named while the count stays whole: 7 simulated participants give "7
        // of the participants", five ids and then "...".
        const QStringList shown = simulated.mid(0, 5);
        findings.Warning(
            StudyFolder(studyFolder).Join(StudyFolder::kData), 0,
            QStringLiteral("%1 of the participants in data/ were simulated, as their run records "
                           "say (%2%3): they are reported as simulated, never as real data.")
                .arg(QString::number(simulated.size()), shown.join(QStringLiteral(", ")),
                     simulated.size() > shown.size() ? QStringLiteral(", ...") : QString()));
    }
}

}  // namespace bl
