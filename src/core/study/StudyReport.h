#pragma once

#include "core/common/Findings.h"
#include "core/report/TrialRecord.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyRun.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <utility>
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
    std::vector<TrialRecord> trials;
};
// Each finished session of a participant is an entry of its own (participant, then session).
std::vector<StudyTrials> ReadStudyTrials(const QString& studyFolder,
                                         const std::vector<StudyParticipant>& participants,
                                         Findings& findings);
// Each participant's first finished session alone: what the comparison of the conditions,
// the error curves and the rates are worked out from.
std::vector<StudyTrials> FirstSessions(const std::vector<StudyTrials>& study);

// The run's tables with `participant`, `study_condition` and `simulated` in front of every row
// (trials.csv: participant, study_condition, session, experimenter, partner, seed): trials,
// estimates and events of all participants, as report writes them for one run, files named
// relative to `base` (the study folder).
QByteArray StudyTrialsCsv(const std::vector<StudyTrials>& study, const QString& base);
QByteArray StudyEstimatesCsv(const std::vector<StudyTrials>& study);
QByteArray StudyEventsCsv(const std::vector<StudyTrials>& study, const QString& base);
// One row per answer seen: participant, study_condition, simulated, trial, answers (how many seen
// so far), abs_error (of the estimate the participant held then: the last one submitted with no
// more answers seen; empty before the first).
QByteArray StudyAnswersCsv(const std::vector<StudyTrials>& study);
// README.txt of a study report: every column of its tables with its unit and type.
QByteArray StudyTablesDictionary();

// A median with its 95 % bootstrap interval (percentiles of the medians of `resamples`
// resamples drawn with a fixed seed: the same data give the same interval).
struct MedianInterval {
    double median = 0.0;
    double low = 0.0;
    double high = 0.0;
    int n = 0;
};
MedianInterval BootstrapMedian(const std::vector<double>& values, int resamples = 2000,
                               uint64_t seed = 1);

// A condition's absolute error by the number of answers seen: at each count at which
// participants of the condition gave an estimate, the median over them with its interval.
struct ErrorCurve {
    StudyCondition condition = StudyCondition::Active;
    std::vector<int> answers;
    std::vector<MedianInterval> error;
};
std::vector<ErrorCurve> ErrorCurves(const std::vector<StudyTrials>& study);

// Errors below this are counted at it on log scales and in the fitted rates: the scale's
// values lie 0.05 apart, so an estimate on the boundary's own value has an error of 0.
inline constexpr double kErrorFloor = 0.01;

// The ideal learner of each condition, by answers seen: for each participant the references
// report draws beside a run (ReferencesFor: the bisection learner on an active participant's
// settings, the median of runs / participants simulated runs, at least 1; for a passive one
// the same learner's belief updated from the very answers they were shown, taken where they
// estimated); the curve is at each count of answers the median over the condition's
// participants (low and high are the median too), the rate is fitted to those points as
// FittedRates fits the participants' estimates.
struct IdealLearners {
    std::vector<ErrorCurve> curves;
    std::map<StudyCondition, double> rate;
};
IdealLearners IdealFor(const std::vector<StudyTrials>& study, int runs = 60);

// How fast a condition's error falls: the slope `rate` of log(error) = a - rate * answers,
// fitted by least squares over every estimate of its participants (error at least
// kErrorFloor), so that the error shrinks by a factor exp(-rate) with each answer seen. The
// interval is the 2.5 and 97.5 percentiles over 2000 seeded resamples of the participants.
// `ideal` is the condition's ideal learner's rate (NaN without one).
struct FittedRate {
    StudyCondition condition = StudyCondition::Active;
    int participants = 0;
    int estimates = 0;
    double rate = 0.0;
    double low = 0.0;
    double high = 0.0;
    double ideal = 0.0;
};
std::vector<FittedRate> FittedRates(const std::vector<StudyTrials>& study,
                                    const IdealLearners& ideal);
// condition, participants, estimates, rate_per_answer, ci_low, ci_high, halving_answers
// (ln 2 / rate: answers to halve the error), ideal_rate_per_answer.
QByteArray RatesCsv(const std::vector<FittedRate>& rates);

// The final error of each participant's first trial (the last estimate's |estimate - x|),
// by condition in the table's order, with its median and interval.
struct ConditionFinals {
    StudyCondition condition = StudyCondition::Active;
    std::vector<QString> participants;
    std::vector<double> errors;
    MedianInterval median;
};
std::vector<ConditionFinals> FinalErrors(const std::vector<StudyTrials>& study);

// How much larger the median final error of `other` is than that of `active`, with a 95 %
// interval from 2000 seeded resamples of each: above 0 at the interval's low end, the active
// advantage is found.
struct Advantage {
    double difference = 0.0;
    double low = 0.0;
    double high = 0.0;
};
Advantage ActiveAdvantage(const std::vector<double>& active, const std::vector<double>& other);

// The final errors by condition with the median and its interval, and the difference of the
// medians of each condition from the active one with its interval: the active advantage.
QByteArray ComparisonCsv(const std::vector<StudyTrials>& study);

// The study report's analysis: the conditions compared on each participant's first session
// (FirstSessions): the error curves, the ideal learners, the fitted rates, the final errors,
// and comparison.csv and rates.csv.
struct StudyAnalysis {
    int participants = 0;
    std::vector<ErrorCurve> curves;
    IdealLearners ideal;
    std::vector<FittedRate> rates;
    std::vector<ConditionFinals> finals;
    QByteArray comparisonCsv;
    QByteArray ratesCsv;
};
StudyAnalysis AnalyseStudy(const std::vector<StudyTrials>& study);
// The study report's tables by file name, every session in them, files named relative to
// `base`: trials, estimates, events and answers, the analysis' comparison and rates, and
// README.txt.
std::vector<std::pair<QString, QByteArray>> StudyReportTables(const std::vector<StudyTrials>& study,
                                                              const StudyAnalysis& analysis,
                                                              const QString& base);

// How often a study of n participants per condition finds the active advantage: over the
// repeats of a simulated study, for each n of `sizes`, the first n participants of each
// condition (in the table's order) compared as ComparisonCsv compares them.
struct PowerRow {
    int perCondition = 0;
    int repeats = 0;
    double yokedFound = 0.0;   // share of repeats, 0 to 1 (NaN: no yoked participants)
    double randomFound = 0.0;  // (NaN: no random participants)
    double medianRandomAdvantage = 0.0;
};
std::vector<PowerRow> PowerTable(const std::vector<std::vector<StudyTrials>>& repeats,
                                 const std::vector<int>& sizes);
// The same from each repeat's final errors alone (FinalErrors), so that a simulation of many
// repeats keeps only those, never the repeats' trials.
std::vector<PowerRow> PowerTableOfFinals(const std::vector<std::vector<ConditionFinals>>& repeats,
                                         const std::vector<int>& sizes);
// The power table of simulated repeats, at PowerSizes of the smallest condition of the
// first repeat.
std::vector<PowerRow> PowerOfRepeats(const std::vector<std::vector<ConditionFinals>>& repeats);

// One repeat of a simulated study (study simulate): into `home`, laid out as a study folder
// of its own (participants.csv with the repeat's seeds, study.json as the study's), the
// participants who are done in `studyFolder` copied as they are when `rest`, the others
// simulated (SimulateStudy); with `keepFinals` their final errors read back, for the power
// table. `problem` says why it stopped, naming the file or participant.
struct StudyRepeat {
    StudySimulation simulation;
    int copied = 0;
    std::vector<ConditionFinals> finals;
    QString problem;
};
StudyRepeat SimulateRepeat(const QString& studyFolder,
                           const std::vector<StudyParticipant>& participants, const QString& home,
                           int repeat, const LearnerChoice& learner, bool rest, bool keepFinals,
                           Findings& findings);

// The sizes a power table is worked out at: 5 (or `most`, if fewer) to `most`, about ten.
std::vector<int> PowerSizes(int most);
QByteArray PowerCsv(const std::vector<PowerRow>& rows);

}  // namespace bl
