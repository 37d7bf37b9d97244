#pragma once

#include "core/study/StudyWeb.h"

#include "core/common/FileAccess.h"
#include "core/common/Findings.h"
#include "core/report/Tables.h"
#include "core/report/TrialRecord.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyRun.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

#include <vector>

namespace bl {

// What a study's report is made of: the trials of every participant who is done, read from
// DIR/data/ID/ as `report` reads a run, each with the participant as they ran (their
// session.json: condition, partner, settings, seed), never as participants.csv says now.
// Participants come in the order of their ids (RecordedParticipants); one whose records cannot
// be trusted (a script, log or replay changed since the run, a partner's log that is not the
// one watched) is left out with an error naming the file.
struct StudyTrials {
    StudyParticipant participant;
    int session = 1;
    QString experimenter;
    bool simulated = false;
    bool web = false;  // ran in a browser (study import)
    QString learner;   // a simulated participant's learner, as their records name it
    std::vector<TrialRecord> trials;
    // A web session's wheel inputs of each trial, as its input record holds them (events that
    // turned the wheel a notch or more); -1 where there is no record (the lab's trials).
    std::vector<int> wheelEvents;
    // A web session's leaving of the page (jsPsych's interaction data), where its data kept it.
    std::optional<PageInteractionSummary> interactions;
    // A yoked session's start after its partner's session ended (s), where both are recorded.
    std::optional<double> yokedDelay;
};
// Each finished session of a participant is an entry of its own (participant, then session),
// with the findings in that order too. The sessions are read on several threads at once.
std::vector<StudyTrials> ReadStudyTrials(const QString& studyFolder,
                                         const std::vector<StudyParticipant>& participants,
                                         Findings& findings);
// Each participant's first finished session alone: what the comparison of the conditions,
// the error curves and the rates are worked out from.
std::vector<StudyTrials> FirstSessions(const std::vector<StudyTrials>& study);

// |estimate - x| in whole hundredths of the scale, from the two-decimal values the logs hold:
// an estimate on the boundary is exactly 0 off, and equal errors are equal.
int ErrorHundredths(double estimate, double x);

// The run's tables with `participant`, `study_condition`, `session` and `simulated` in front of
// every row (trials.csv: participant, study_condition, session, experimenter, partner, seed):
// trials, estimates and events of all participants, as report writes them for one run, files
// named relative to `base` (the study folder).
QByteArray StudyTrialsCsv(const std::vector<StudyTrials>& study, const QString& base);
QByteArray StudyEstimatesCsv(const std::vector<StudyTrials>& study);
QByteArray StudyEventsCsv(const std::vector<StudyTrials>& study, const QString& base);
// One row per answer seen: participant, study_condition, session, simulated, trial, answers (how
// many seen so far), abs_error (of the estimate the participant held then: the last one
// submitted with no more answers seen, to two decimals as the logs hold it; empty before the
// first).
QByteArray StudyAnswersCsv(const std::vector<StudyTrials>& study);
// One session's rows of each of those tables, with the table's header in front when `header`
// (the first session written): the tables are these, joined in the sessions' order.
QByteArray StudyTrialsRows(const StudyTrials& s, const QString& base, bool header);
QByteArray StudyEstimatesRows(const StudyTrials& s, bool header);
QByteArray StudyEventsRows(const StudyTrials& s, const QString& base, bool header);
QByteArray StudyAnswersRows(const StudyTrials& s, bool header);

// trials.csv, estimates.csv, events.csv and answers.csv in `folder`, written as the sessions
// are read, session by session into each table's temporary file (WholeFileWriter), so that no
// table is ever held whole; Commit puts each in place, whole, and a writer destroyed before
// it leaves every earlier table as it was. Each call returns empty, or the error naming the
// file.
class StudyTablesWriter {
  public:
    StudyTablesWriter(const QString& folder, const QString& base);
    QString Open() { return tables_.Open(); }
    // One session's rows of the four tables, each with its header line; Add writes the headers
    // of the first session added alone. Made apart from Add so that sessions' rows can be made
    // side by side and written in order.
    using Rows = std::array<QByteArray, 4>;
    static Rows RowsOf(const StudyTrials& s, const QString& base);
    QString Add(const StudyTrials& s);
    QString Add(Rows rows);
    QString Commit();
    QStringList paths() const { return tables_.paths(); }

  private:
    StreamedTables tables_;
    QString base_;
    bool first_ = true;
};

// A study report's reading: every finished session read (ReadStudyTrials) while
// StudyTablesWriter writes their run tables into `target` (made when missing), each session's
// events let go once its rows are written, so that only what the analysis needs stays in
// memory. `problem` says why the tables were not written, naming the file; with no finished
// session nothing is written, and a `target` this call had to make is removed again.
struct StudyTablesRead {
    std::vector<StudyTrials> study;
    QStringList written;  // the tables' paths
    QString problem;
};
StudyTablesRead ReadStudyIntoTables(const QString& studyFolder,
                                    const std::vector<StudyParticipant>& participants,
                                    const QString& target, Findings& findings);

// README.txt of a study report: every column of its tables with its unit and type.
QByteArray StudyTablesDictionary();

}  // namespace bl
