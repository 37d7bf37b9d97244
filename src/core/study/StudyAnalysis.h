#pragma once

#include "core/common/Statistics.h"
#include "core/study/SimulatedStudy.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyQueries.h"
#include "core/study/StudyReport.h"
#include "core/study/StudyRun.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace bl {

// The analysis of a study: how the conditions compare, at each epsilon level on its own, on
// each participant's first trial of their first session (the final errors and the curves alike).
// Every error is worked out on the scale's grid, as whole
// hundredths of the scale from the two-decimal values of the logs, so that an estimate on the
// boundary has an error of exactly 0 and equal errors are equal: no decision here ever hangs
// on a rounding error.

// One step of the scale (0.05) in hundredths: errors at or below it have reached the scale's
// resolution.
inline constexpr int kStepHundredths = 5;
// Medians and differences are given an interval only over at least this many participants (or
// pairs): a percentile bootstrap of 2 to 4 values claims more than it knows.
inline constexpr int kFewestForInterval = 5;
// The resamples of every bootstrap interval, seeded: the same study gives the same intervals.
inline constexpr int kResamples = 2000;
// The ideal learner is simulated at least this many times a condition and level.
inline constexpr int kIdealRuns = 200;

// A median with its 95 % percentile bootstrap interval (over kResamples resamples), the
// interval unknown below kFewestForInterval values. In scale units.
struct MedianInterval {
    double median = 0.0;
    stats::Interval interval;
    int n = 0;
};
MedianInterval BootstrapMedian(const std::vector<double>& values, uint64_t seed = 1);

// The epsilon levels of a study's participants, in rising order.
std::vector<double> EpsilonLevels(const std::vector<StudyTrials>& study);

// A condition's final errors at one epsilon level: the last estimate of each participant's
// first trial.
struct ConditionFinals {
    StudyCondition condition = StudyCondition::Active;
    double epsilon = 0.0;
    std::vector<QString> participants;
    std::vector<QString> partners;  // a yoked participant's active partner; else empty
    std::vector<int> errors;        // hundredths of the scale, by participant
    int exactHits = 0;              // errors of exactly 0
    stats::Interval exactShare;     // Wilson interval of exactHits / participants
    MedianInterval median;          // scale units
};
// By level, then condition (active, yoked, random); conditions without participants left out.
std::vector<ConditionFinals> FinalErrors(const std::vector<StudyTrials>& study);

// Active against another condition at one level. Against random (independent groups): the
// Mann-Whitney U test of the final errors, and the difference of the medians (random less
// active) with a bootstrap interval resampling each group. Against yoked (each yoked
// participant paired with the active partner whose answers they saw): Wilcoxon's signed-rank
// test of the differences within pairs (yoked less partner), and the median of those
// differences with a bootstrap interval over pairs. The advantage of active is found when the
// test's two-sided p is below 0.05 and the other condition's errors lie above active's.
struct Comparison {
    double epsilon = 0.0;
    StudyCondition other = StudyCondition::Random;
    int active = 0;  // participants compared (independent groups)
    int others = 0;
    int pairs = 0;  // paired: the pairs compared
    stats::RankTest test;
    double difference = 0.0;  // scale units
    stats::Interval interval;
    bool found = false;
};
// `resamples` 0: the tests alone, no intervals (the power table's repeats).
std::vector<Comparison> CompareConditions(const std::vector<ConditionFinals>& finals,
                                          int resamples = kResamples);

// The median error by answers seen, of a condition at a level: at each count of answers at
// which its participants estimated, the median over their estimates there with its interval,
// and the share of them that were exact.
struct ErrorCurve {
    StudyCondition condition = StudyCondition::Active;
    double epsilon = 0.0;
    std::vector<int> answers;
    std::vector<MedianInterval> error;
    std::vector<double> exactShare;
};
std::vector<ErrorCurve> ErrorCurves(const std::vector<StudyTrials>& study);

// An estimate on a learning curve: of which participant (or simulated run), after how many
// answers, how far off.
struct CurvePoint {
    int group = 0;  // the participant (or simulated run), from 0
    int answers = 0;
    int errorHundredths = 0;
};

// The two shapes of a learning curve: log error = a - rate * answers (exponential, as noisy
// bisection learns), and log error = a - exponent * log answers (power law, as a passive
// learner of random samples does).
enum class CurveModel { Exponential, PowerLaw };
const char* CurveModelName(CurveModel model);  // "exponential", "power_law"

// One model fitted to a condition's learning curve at a level: to its median error by answers
// seen (the median over its participants' estimates at each count), by least squares on the
// log of it, over the counts at which that median is above one step (before the errors reach
// the scale's resolution: where most errors are exactly 0 a log has nothing to fit). Fitting
// the condition's median curve, not each estimate, never selects the estimates by their own
// error. The parameter's interval is the 2.5 and 97.5 percentiles over kResamples resamples of
// whole participants (each resample's median curve fitted anew); `aic` is Akaike's criterion
// of the fit (the two models fit the same points); `looMse` leaves each participant out in
// turn and averages the squared distance, at the counts fitted, between the log median curve
// of all and the curve fitted to the others. `preferred`: the lower aic. `theory`: what
// learning theory says (NaN where it says nothing): for active and yoked the rate
// -ln(1/2 + sqrt(epsilon (1 - epsilon))) that noisy bisection's error is guaranteed to fall
// at, at least (Burnashev and Zigangirov), for random the exponent 1 of passive sampling.
struct CurveFit {
    StudyCondition condition = StudyCondition::Active;
    double epsilon = 0.0;
    bool ideal = false;  // fitted to the ideal learner's simulated runs, not the participants
    CurveModel model = CurveModel::Exponential;
    int participants = 0;  // with an estimate (runs, for the ideal learner)
    int points = 0;        // answer counts fitted
    int firstAnswers = 0;  // the least and the most answers fitted
    int lastAnswers = 0;
    double parameter = 0.0;  // the rate per answer, or the exponent
    stats::Interval interval;
    double intercept = 0.0;
    double aic = 0.0;
    double looMse = 0.0;
    bool preferred = false;
    double theory = 0.0;
};
double TheoryOf(StudyCondition condition, CurveModel model, double epsilon);
// Both models (exponential first); fewer than 2 counts above one step fit nothing.
std::vector<CurveFit> FitCurves(StudyCondition condition, double epsilon, bool ideal,
                                const std::vector<CurvePoint>& points);

// One participant's own fits: of their estimates above one step (NaN below 2 answer counts).
struct ParticipantFit {
    QString participant;
    int session = 1;  // the first session's number, the one analysed
    StudyCondition condition = StudyCondition::Active;
    double epsilon = 0.0;
    bool simulated = false;
    int points = 0;
    double rate = 0.0;
    double exponent = 0.0;
};

// The ideal learner of each condition and level, simulated as the participants ran (their x,
// Nq and Nmaxblock in turn, kIdealRuns runs at least): noisy bisection for active and yoked
// (a yoked participant sees a bisection learner's answers and learns as it does), random
// queries for random.
struct IdealCurves {
    std::vector<ErrorCurve> curves;
    std::vector<CurveFit> fits;
};

// The study report's analysis.
struct StudyAnalysis {
    int participants = 0;
    std::vector<double> levels;
    std::vector<ConditionFinals> finals;
    std::vector<Comparison> comparisons;
    std::vector<ErrorCurve> curves;
    std::vector<CurveFit> fits;  // the participants', then the ideal learner's
    IdealCurves ideal;
    std::vector<ParticipantFit> participantFits;
    QByteArray curvePointsCsv;
    QueryAnalysis queries;  // queries.csv and the information by query of each level
    // What a reader must know: a group too small for an interval, a level without a condition.
    std::vector<QString> warnings;
};
StudyAnalysis AnalyseStudy(const std::vector<StudyTrials>& study);

// The design as run, in a sentence for a report's cover: the conditions, the range of x, the
// epsilon levels, Nq, Nmaxblock, delta and the trials of a participant (each as a value or a
// range of what the participants ran).
QString StudyDesignSummary(const std::vector<StudyTrials>& study);
// The simulated participants among the first sessions, and their learners' names.
int SimulatedParticipants(const std::vector<StudyTrials>& study, QString* learners);

// comparison.csv, tests.csv, curves.csv, participant_fits.csv; curve_points.csv (every estimate
// of the first trials: participant, study_condition, session, epsilon, simulated, trial,
// answers, abs_error) is built by AnalyseStudy.
QByteArray ComparisonCsv(const std::vector<ConditionFinals>& finals);
QByteArray TestsCsv(const std::vector<Comparison>& comparisons);
QByteArray CurvesCsv(const std::vector<CurveFit>& fits);
QByteArray ParticipantFitsCsv(const std::vector<ParticipantFit>& fits);
// analysis.R: reads curve_points.csv and curves.csv with readr and fits each condition and
// level's curves with participant random effects (lme4), beside the report's pooled fits.
QByteArray AnalysisScript();

// How often a study of n participants per condition finds the active advantage (as
// CompareConditions finds it), over the repeats of a simulated study: at each level and each n
// of `sizes`, the first n participants of each condition at that level (in the table's order;
// a yoked one paired with their partner), each share with its Wilson interval over the
// repeats.
struct PowerShare {
    int compared = 0;  // repeats with n of that condition
    int found = 0;
    stats::Interval interval;
};
struct PowerRow {
    double epsilon = 0.0;
    double yokedLapse = 0.0;  // the effect the yoked participants were simulated with
    int perCondition = 0;
    int repeats = 0;
    PowerShare yoked;
    PowerShare random;
    double medianRandomAdvantage = 0.0;  // scale units; NaN without random participants
};
std::vector<PowerRow> PowerTableOfFinals(const std::vector<std::vector<ConditionFinals>>& repeats,
                                         const std::vector<int>& sizes);
// At PowerSizes of the smallest condition of the first repeat; each row names the effect the
// repeats' yoked participants were simulated with (StudyLearner::yokedLapse).
std::vector<PowerRow> PowerOfRepeats(const std::vector<std::vector<ConditionFinals>>& repeats,
                                     double yokedLapse = 0.0);
// The sizes a power table is worked out at: 5 (or `most`, if fewer) to `most`, about ten.
std::vector<int> PowerSizes(int most);
QByteArray PowerCsv(const std::vector<PowerRow>& rows);

// The analysis' files by name: comparison, tests, curves, curve points and participant fits,
// analysis.R and README.txt.
std::vector<std::pair<QString, QByteArray>> StudyAnalysisTables(const StudyAnalysis& analysis);
// All the study report's tables by file name, every session in the run tables, files named
// relative to `base`: trials, estimates, events and answers (as StudyTablesWriter writes them
// while reading), then StudyAnalysisTables.
std::vector<std::pair<QString, QByteArray>> StudyReportTables(const std::vector<StudyTrials>& study,
                                                              const StudyAnalysis& analysis,
                                                              const QString& base);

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
// Why DIR/simulated may not take a simulation of the study in `studyFolder` (it leads into
// DIR/data, where the real participants' data are, whatever link leads there), or empty.
QString SimulationFolderProblem(const QString& studyFolder);
// The folder repeat `k` of `repeats` is simulated into: `out` itself for a single one, else
// out/repeat-K.
QString RepeatFolder(const QString& out, int k, int repeats);

StudyRepeat SimulateRepeat(const QString& studyFolder,
                           const std::vector<StudyParticipant>& participants, const QString& home,
                           int repeat, const StudyLearner& learner, bool rest, bool keepFinals,
                           Findings& findings);

}  // namespace bl
