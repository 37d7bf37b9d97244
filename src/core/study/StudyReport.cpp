/*
 * Turns the recorded sessions of a study into trials and into four CSV tables: trials, estimates,
 * events and answers. Sessions are listed once, read independently on several threads, and handed
 * on in the listed order, so findings and rows do not depend on timing. ReadStudyTrials keeps
 * whole sessions in memory, while ReadStudyIntoTables makes the rows as it reads and then lets the
 * events go. Both ways rest on ReadStudySession and the same row functions. StudyTablesWriter is
 * used in the order Open, Add for each session, Commit; the tables are in place only after Commit.
 */
#include "core/study/StudyReport.h"
#include "core/study/RunLocks.h"

#include "core/study/StudyWeb.h"
#include "core/study/WebSession.h"
#include "core/study/YokedDelay.h"

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/Parallel.h"
#include "core/report/Tables.h"
#include "core/study/StudyRun.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace bl {

namespace {

QString Bool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// participant, study_condition, session, simulated: in front of every row of a study table,
// so that the sessions of one participant are told apart.
std::vector<CsvColumn> StudyColumns() {
    return {
        {"participant", true}, {"study_condition", true}, {"session", false}, {"simulated", false}};
}
// The cells stand in the order of StudyColumns; a column added there needs its cell here.
QStringList StudyCells(const StudyTrials& s) {
    return {s.participant.id, QLatin1String(StudyConditionName(s.participant.condition)),
            QString::number(s.session), Bool(s.simulated)};
}

}  // namespace

// Both numbers are rounded to whole hundredths before subtracting, so the error is exact and equal
// errors compare equal: 1.23 against 1.50 is |123 - 150| = 27. Subtracting first would carry the
// binary rounding of both into the result.
int ErrorHundredths(double estimate, double x) {
    return std::abs(static_cast<int>(std::lround(estimate * 100.0)) -
                    static_cast<int>(std::lround(x * 100.0)));
}

namespace {

// Every recorded session of the study, participant by participant in the order of their ids.
std::vector<std::pair<QString, int>> RecordedStudySessions(const QString& studyFolder) {
    // A participant's sessions end up next to each other. FirstSessions depends on that, so the
    // list must not be sorted another way.
    std::vector<std::pair<QString, int>> sessions;
    for (const QString& id : RecordedParticipants(studyFolder)) {
        for (const int number : RecordedSessions(studyFolder, id)) {
            sessions.emplace_back(id, number);
        }
    }
    return sessions;
}

// One recorded session read: the participant's trials when the session is finished and its
// records hold, with its findings (its own, so that sessions can be read side by side and
// their findings told in order).
struct SessionRead {
    // Empty when the session is left out. The findings say why if its records are at fault; a
    // session that is merely unfinished has neither trials nor a finding from that check.
    std::optional<StudyTrials> trials;
    Findings findings;
};

// The table's rows by id: each session finds its row at once, however many there are.
using RowsById = QHash<QString, const StudyParticipant*>;

// The map points into `participants`, which must outlive it and must not grow or move while
// sessions are being read.
RowsById RowsByIdOf(const std::vector<StudyParticipant>& participants) {
    RowsById rows;
    rows.reserve(static_cast<qsizetype>(participants.size()));
    for (const StudyParticipant& p : participants) {
        if (!rows.contains(p.id)) {
            rows.insert(p.id, &p);  // a repeated id (study check's error): its first row
        }
    }
    return rows;
}

// Reads one session in steps that each may end it: find the row it ran, stop on faulty records,
// stop unless it is finished, then read its trials. It changes nothing but its own result, which
// lets several sessions be read at once.
SessionRead ReadStudySession(const QString& studyFolder, const RowsById& participants,
                             const QString& id, int number) {
    SessionRead read;
    Findings& findings = read.findings;
    // Each of the session's logs is read once: checked against its run record, told done or
    // not, and read into the report, all from the same bytes.
    FileSnapshots logs;
    const ParticipantRun run = ReadParticipantRun(studyFolder, id, true, number, &logs);
    const QString folder = SessionFolder(studyFolder, id, number);
    const StudyParticipant* row = participants.value(id, nullptr);
    StudyTrials s;
    // The row recorded with the session comes before the table's, so a later edit of
    // participants.csv does not change what is reported of a session already run.
    if (run.rowKnown) {
        s.participant = run.session.row;
    } else if (row != nullptr) {
        // A folder from before sessions recorded the whole row: the table's row, with the
        // condition and partner their session names.
        s.participant = *row;
        if (run.sessionFound) {
            s.participant.condition = run.session.row.condition;
            s.participant.partner = run.session.row.partner;
        }
    } else {
        findings.Error(folder, 0,
                       QStringLiteral("participant %1 has run, but neither their records nor "
                                      "participants.csv say what they ran; they are left out "
                                      "of the report.")
                           .arg(id));
        return read;
    }
    // Every problem gets its own error, so that all can be seen at once, but one is enough to
    // leave the session out.
    if (!run.problems.empty()) {
        for (const QString& problem : run.problems) {
            findings.Error(folder, 0,
                           problem + QStringLiteral(" %1 is left out of the report.").arg(id));
        }
        return read;
    }
    // Passed over without a finding: being unfinished is no fault. A participant running now is
    // left out whichever of their sessions this is, since that question is asked by id and not by
    // number.
    if (RunningNow(studyFolder, id) ||
        SessionStateOf(studyFolder, s.participant, number, &logs) != ParticipantState::Done) {
        return read;  // only finished sessions are reported
    }
    s.session = number;
    s.experimenter = run.session.experimenter;
    s.simulated = run.session.simulated;
    s.web = run.session.web.ran;
    s.learner = run.session.learner;
    s.interactions = InteractionSummaryOf(run.session.web);
    s.yokedDelay = YokedDelaySeconds(studyFolder, run.session);
    s.trials = ReadRun({run.session.script}, folder, findings, {}, &logs);
    // One entry per trial, in the order of the trials, with -1 for a count that is not known or a
    // session that was not on the web. A 0 therefore means that no wheel input was counted.
    for (const TrialRecord& t : s.trials) {
        s.wheelEvents.push_back(s.web ? WheelInputsOfRecord(InputRecordPath(t.logFile)).value_or(-1)
                                      : -1);
    }
    read.trials = std::move(s);
    return read;
}

}  // namespace

std::vector<StudyTrials> ReadStudyTrials(const QString& studyFolder,
                                         const std::vector<StudyParticipant>& participants,
                                         Findings& findings) {
    std::vector<StudyTrials> study;
    const std::vector<std::pair<QString, int>> sessions = RecordedStudySessions(studyFolder);
    const RowsById rows = RowsByIdOf(participants);
    // The first function runs on several threads and touches only shared data that stays
    // unchanged. The second gets the results in order, which is why it may append to `findings`
    // and `study` without a lock.
    InOrder<SessionRead>(
        sessions.size(),
        [&](std::size_t i) {
            return ReadStudySession(studyFolder, rows, sessions[i].first, sessions[i].second);
        },
        [&](std::size_t, SessionRead& read) {
            findings.Append(read.findings);
            if (read.trials) {
                study.push_back(std::move(*read.trials));
            }
        });
    // These sessions do not enter `study`; the warning is their one trace in the result.
    for (const QString& left : LeftWebSessions(studyFolder)) {
        findings.Warning(left, 0,
                         QStringLiteral("a web session left unfinished (silent past the "
                                        "server's --abandon-after), kept aside; its row was "
                                        "offered again. It is left out of the report."));
    }
    return study;
}

// Compares with the last one kept, so it needs each participant's sessions side by side. The first
// session is the first one in `study`: if session 1 was left out as unfinished, session 2 is
// taken. The sessions are copied with their trials.
std::vector<StudyTrials> FirstSessions(const std::vector<StudyTrials>& study) {
    std::vector<StudyTrials> first;
    for (const StudyTrials& s : study) {
        if (first.empty() || first.back().participant.id != s.participant.id) {
            first.push_back(s);
        }
    }
    return first;
}

QByteArray StudyTrialsRows(const StudyTrials& s, const QString& base, bool header) {
    const StudyParticipant& p = s.participant;
    // These columns and the cells given to the writer below go by position, and the cells are
    // repeated in front of every trial's row.
    const std::vector<CsvColumn> front = {{"participant", true}, {"study_condition", true},
                                          {"session", false},    {"experimenter", true},
                                          {"partner", true},     {"seed", false},
                                          {"web", false}};
    std::vector<CsvColumn> columns = TrialsColumns();
    columns.push_back({"wheel_events", false});
    // With wheel_events before them these make five added columns, in the order of the five cells
    // returned for each trial below.
    for (const char* column :
         {"page_blurs", "page_away_ms", "page_fullscreen_exits", "yoked_delay_s"}) {
        columns.push_back({column, false});
    }
    CsvWriter csv(columns, header, front,
                  {p.id, QLatin1String(StudyConditionName(p.condition)), QString::number(s.session),
                   s.experimenter, p.partner, QString::number(p.seed), Bool(s.web)});
    WriteTrials(csv, s.trials, base, [&](std::size_t trial) {
        // A list shorter than the trials counts as not known instead of being read past its end.
        const int events = trial < s.wheelEvents.size() ? s.wheelEvents[trial] : -1;
        const std::optional<PageInteractionSummary>& left = s.interactions;
        // An unknown figure is an empty cell and a 0 is a real count. The page figures and the
        // delay belong to the whole session and come again in each trial's row, so they must not
        // be summed over trials.
        return QStringList{events < 0 ? QString() : QString::number(events),
                           left ? QString::number(left->blurs) : QString(),
                           left ? QString::number(left->awayMs) : QString(),
                           left ? QString::number(left->fullscreenExits) : QString(),
                           YokedDelayText(s.yokedDelay)};
    });
    return csv.text();
}

QByteArray StudyEstimatesRows(const StudyTrials& s, bool header) {
    CsvWriter csv(EstimatesColumns(), header, StudyColumns(), StudyCells(s));
    WriteEstimates(csv, s.trials);
    return csv.text();
}

// Needs the events still in the trials: it has to run before LetEventsGo, as it does in
// ReadStudyIntoTables.
QByteArray StudyEventsRows(const StudyTrials& s, const QString& base, bool header) {
    CsvWriter csv(EventsColumns(), header, StudyColumns(), StudyCells(s));
    WriteEvents(csv, s.trials, base);
    return csv.text();
}

namespace {

// answers.csv of one session: a row per answer seen, with the error of the estimate held then.
std::vector<CsvColumn> AnswersColumns() {
    return CsvColumns({"trial", "answers", "abs_error"}, {});
}

// Walks answers and estimates side by side, which needs the estimates in rising order of
// answersSoFar. With 4 answers and estimates after 2 (error 0.50) and after 4 (error 0.10), the
// rows are blank, 0.50, 0.50, 0.10.
void WriteAnswers(CsvWriter& csv, const StudyTrials& s) {
    for (const TrialRecord& t : s.trials) {
        std::size_t next = 0;
        std::optional<int> held;
        for (int seen = 1; seen <= t.answers; ++seen) {
            // A loop and not a single test, because several estimates may fall on the same count;
            // the last of them is held. One made before any answer is held from the first row on.
            while (next < t.estimates.size() && t.estimates[next].answersSoFar <= seen) {
                held = ErrorHundredths(t.estimates[next].estimate, t.x);
                ++next;
            }
            // The error goes from hundredths back to the scale, 27 giving 0.27. Before the first
            // estimate the cell is blank, as no error exists yet.
            csv.Row({QString::number(t.trial), QString::number(seen),
                     held ? QString::number(*held / 100.0, 'f', 2) : QString()});
        }
    }
}

// answers.csv with no session in it: its header alone.
QByteArray AnswersHeader() {
    return CsvWriter(AnswersColumns(), true, StudyColumns()).text();
}

}  // namespace

QByteArray StudyAnswersRows(const StudyTrials& s, bool header) {
    CsvWriter csv(AnswersColumns(), header, StudyColumns(), StudyCells(s));
    WriteAnswers(csv, s);
    return csv.text();
}

namespace {

// Puts the sessions' rows together under one header, asked of the first session alone. An empty
// study gives an empty array, without even a header.
template <typename Rows>
QByteArray Joined(const std::vector<StudyTrials>& study, const Rows& rows) {
    QByteArray out;
    bool header = true;
    for (const StudyTrials& s : study) {
        out += rows(s, header);
        header = false;
    }
    return out;
}

}  // namespace

QByteArray StudyTrialsCsv(const std::vector<StudyTrials>& study, const QString& base) {
    return Joined(study, [&](const StudyTrials& s, bool h) { return StudyTrialsRows(s, base, h); });
}

QByteArray StudyEstimatesCsv(const std::vector<StudyTrials>& study) {
    return Joined(study, [](const StudyTrials& s, bool h) { return StudyEstimatesRows(s, h); });
}

QByteArray StudyEventsCsv(const std::vector<StudyTrials>& study, const QString& base) {
    return Joined(study, [&](const StudyTrials& s, bool h) { return StudyEventsRows(s, base, h); });
}

// Unlike the three tables above, this one has its header even for an empty study, as
// StudyTablesWriter::Commit also sees to.
QByteArray StudyAnswersCsv(const std::vector<StudyTrials>& study) {
    if (study.empty()) {
        return AnswersHeader();
    }
    return Joined(study, [](const StudyTrials& s, bool h) { return StudyAnswersRows(s, h); });
}

// The order of the names is the index of each table: RowsOf returns its rows in this order, Add
// writes by it, and Commit names answers.csv as 3. A change here must be made in all of them.
StudyTablesWriter::StudyTablesWriter(const QString& folder, const QString& base)
    : tables_(folder, {QStringLiteral("trials.csv"), QStringLiteral("estimates.csv"),
                       QStringLiteral("events.csv"), QStringLiteral("answers.csv")}),
      base_(base) {}

// Makes every table with its header, because a session on its own thread cannot tell whether it
// will be written first; Add takes the surplus headers off. It is given `base` and uses no
// writer's state, so threads can call it together.
StudyTablesWriter::Rows StudyTablesWriter::RowsOf(const StudyTrials& s, const QString& base) {
    return {StudyTrialsRows(s, base, true), StudyEstimatesRows(s, true),
            StudyEventsRows(s, base, true), StudyAnswersRows(s, true)};
}

QString StudyTablesWriter::Add(const StudyTrials& s) {
    return Add(RowsOf(s, base_));
}

// Stops at the first table that cannot be written. The tables before it then already hold this
// session's rows, so after a problem the set is uneven and must not be committed.
QString StudyTablesWriter::Add(Rows rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!first_) {
            // Each table's header is its first line: only the first session's is written.
            const qsizetype end = rows[i].indexOf('\n');
            // Cuts through the first line break: a,b then 1,2 leaves 1,2. Rows without a break are
            // a header alone and are emptied.
            rows[i].remove(0, end < 0 ? rows[i].size() : end + 1);
        }
        if (QString problem = tables_.Write(i, rows[i]); !problem.isEmpty()) {
            return problem;
        }
    }
    first_ = false;
    return {};
}

QString StudyTablesWriter::Commit() {
    // `first_` is still true when no Add has succeeded. The header is written here because Add,
    // which otherwise brings it, was not called.
    if (first_) {
        // No session at all: the answers table still has its header.
        if (QString problem = tables_.Write(3, AnswersHeader()); !problem.isEmpty()) {
            return problem;
        }
    }
    return tables_.Commit();
}

// A failed write does not stop the reading: the remaining sessions still give their findings and
// enter `study`, but no more rows are written and nothing is committed. The sessions returned have
// lost their events, so what needs them must be made from the rows or from what LetEventsGo keeps.
StudyTablesRead ReadStudyIntoTables(const QString& studyFolder,
                                    const std::vector<StudyParticipant>& participants,
                                    const QString& target, Findings& findings) {
    StudyTablesRead read;
    // Asked before mkpath, after which a new folder could not be told from an old one.
    const bool made = !QFileInfo(target).isDir();
    if (!QDir().mkpath(target)) {
        read.problem = QStringLiteral("%1: error: the folder cannot be made.").arg(target);
        return read;
    }
    {
        // The writer lives in this inner block so that it is gone, with its temporary files,
        // before the folder is removed below; while they lay there the folder would not be empty.
        StudyTablesWriter tables(target, studyFolder);
        read.problem = tables.Open();
        // The sessions are read and their rows made on several threads at once; the rows are
        // written, and the sessions kept (without their events), in order.
        struct Made {
            SessionRead read;
            StudyTablesWriter::Rows rows;
        };
        const std::vector<std::pair<QString, int>> sessions = RecordedStudySessions(studyFolder);
        const RowsById rows = RowsByIdOf(participants);
        InOrder<Made>(
            sessions.size(),
            [&](std::size_t i) {
                Made session{
                    ReadStudySession(studyFolder, rows, sessions[i].first, sessions[i].second), {}};
                // The rows come first, since the events table is made from the events that are
                // dropped next. Dropping them here, on the reading thread, keeps a large study
                // from holding all its events in memory.
                if (session.read.trials) {
                    session.rows = StudyTablesWriter::RowsOf(*session.read.trials, studyFolder);
                    for (TrialRecord& t : session.read.trials->trials) {
                        LetEventsGo(t);
                    }
                }
                return session;
            },
            [&](std::size_t, Made& session) {
                findings.Append(session.read.findings);
                if (!session.read.trials) {
                    return;
                }
                // `problem` may already be set by Open or an earlier Add; then the rows are
                // dropped and the first problem is the one reported.
                if (read.problem.isEmpty()) {
                    read.problem = tables.Add(std::move(session.rows));
                }
                read.study.push_back(std::move(*session.read.trials));
            });
        // With no finished session nothing is committed, not even the headers.
        if (!read.study.empty() && read.problem.isEmpty()) {
            read.problem = tables.Commit();
            read.written = tables.paths();
        }
    }  // tables not committed leave with their temporary files
    // A folder that was there before the call is left alone, even if it is empty.
    if (read.study.empty() && made) {
        QDir().rmdir(target);  // only if it is still empty
    }
    return read;
}

}  // namespace bl
