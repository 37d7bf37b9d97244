#pragma once

#include "core/common/Findings.h"
#include "core/report/TrialRecord.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyRun.h"

#include <QByteArray>
#include <QString>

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
    QString learner;  // a simulated participant's learner, as their records name it
    std::vector<TrialRecord> trials;
};
// Each finished session of a participant is an entry of its own (participant, then session).
std::vector<StudyTrials> ReadStudyTrials(const QString& studyFolder,
                                         const std::vector<StudyParticipant>& participants,
                                         Findings& findings);
// Each participant's first finished session alone: what the comparison of the conditions,
// the error curves and the rates are worked out from.
std::vector<StudyTrials> FirstSessions(const std::vector<StudyTrials>& study);

// |estimate - x| in whole hundredths of the scale, from the two-decimal values the logs hold:
// an estimate on the boundary is exactly 0 off, and equal errors are equal.
int ErrorHundredths(double estimate, double x);

// The run's tables with `participant`, `study_condition` and `simulated` in front of every row
// (trials.csv: participant, study_condition, session, experimenter, partner, seed): trials,
// estimates and events of all participants, as report writes them for one run, files named
// relative to `base` (the study folder).
QByteArray StudyTrialsCsv(const std::vector<StudyTrials>& study, const QString& base);
QByteArray StudyEstimatesCsv(const std::vector<StudyTrials>& study);
QByteArray StudyEventsCsv(const std::vector<StudyTrials>& study, const QString& base);
// One row per answer seen: participant, study_condition, simulated, trial, answers (how many seen
// so far), abs_error (of the estimate the participant held then: the last one submitted with no
// more answers seen, to two decimals as the logs hold it; empty before the first).
QByteArray StudyAnswersCsv(const std::vector<StudyTrials>& study);
// README.txt of a study report: every column of its tables with its unit and type.
QByteArray StudyTablesDictionary();

}  // namespace bl
