#pragma once

#include "core/common/Statistics.h"
#include "core/study/CurveModels.h"
#include "core/study/SimulatedStudy.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyQueries.h"
#include "core/study/StudyReport.h"
#include "core/study/StudyRun.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace bl {

// The analysis of a study: how the conditions compare, at each epsilon level on its own, on
// each participant's first trial of their first session (the final errors and the curves alike).
// Every error is worked out on the scale's grid, as whole
// hundredths of the scale from the two-decimal values of the logs, so that an estimate on the
// boundary has an error of exactly 0 and equal errors are equal: no decision here ever hangs
// on a rounding error.

// The significance level "found" is read at, unless study report --alpha says another.
inline constexpr double kDefaultAlpha = 0.05;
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
// differences with a bootstrap interval over pairs. `holmP`: the two-sided p adjusted by
// Holm's method over the levels of the study, the comparisons against one condition (random,
// or yoked) a family. The advantage of active is found when holmP is below alpha and the
// other condition's errors lie above active's (z above 0): a two-sided test at alpha over the
// family of levels, of which only the findings in active's favour are claimed (so each level's
// chance of claiming an advantage that is not there is at most alpha / 2).
struct Comparison {
    double epsilon = 0.0;
    StudyCondition other = StudyCondition::Random;
    int active = 0;  // participants compared (independent groups)
    int others = 0;
    int pairs = 0;  // paired: the pairs compared
    stats::RankTest test;
    double holmP = 0.0;
    double alpha = kDefaultAlpha;
    double difference = 0.0;  // scale units
    stats::Interval interval;
    bool found = false;
};
// `resamples` 0: the tests alone, no intervals (the power table's repeats).
std::vector<Comparison> CompareConditions(const std::vector<ConditionFinals>& finals,
                                          int resamples = kResamples, double alpha = kDefaultAlpha);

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

// The answer counts every curve of a level is fitted over, fixed by the design before any
// answer is seen and the same for every condition (and the ideal learner) at the level: from
// the first count at which anyone estimates (the least Nq of the level's participants) to the
// last (the most Nq x Nmaxblock).
struct CurveWindow {
    int first = 1;
    int last = 1;
};
CurveWindow WindowOfDesign(const std::vector<const StudyTrials*>& level);

// One model fitted to a condition's learning curve at a level (CurveModels.h): by maximum
// likelihood to every estimate of its participants in the level's window, each error the
// interval of half a step about it and an error of 0 below half a step (censored), so that
// exact estimates count as what they are rather than being dropped or given a made-up value.
// The parameter's interval is the 2.5 and 97.5 percentiles over kResamples resamples of whole
// participants, each resample fitted anew (the resamples whose fit has no maximum left out);
// `aic` is Akaike's criterion (the models of a curve fit the same estimates, each with three
// parameters), `deltaAic` its distance from the curve's lowest, `akaikeWeight` the model's
// Akaike weight among the curve's models; `preferred` when its aic is below every other
// model's by 2 or more (the curve's `preference` is then its name, else "none"; "none" too
// when a model of the curve could not be fitted, since its likelihood cannot be compared).
// `looLogLoss` leaves each participant out in turn: the mean, over every estimate, of minus
// the log likelihood of a participant's estimates under the model fitted to the others.
// `theory`: what learning theory says, over the window: for active and yoked the rate
// -ln(1/2 + sqrt(epsilon (1 - epsilon))) that noisy bisection's error is guaranteed to fall
// at, at least, at every count (Burnashev and Zigangirov); for random the exponent a power law
// reads over the window's counts from theory's passive curve 1 / (b + answers), b from the
// curve's own prior_plateau fit (1 as the answers grow without end, or where the plateau is not
// fitted). `theoryHorizon` says which.
struct CurveFit {
    StudyCondition condition = StudyCondition::Active;
    double epsilon = 0.0;
    bool ideal = false;  // fitted to the ideal learner's simulated runs, not the participants
    CurveModel model = CurveModel::Exponential;
    int participants = 0;  // with an estimate in the window (runs, for the ideal learner)
    int points = 0;        // estimates fitted: every one in the window
    int exact = 0;         // of them exact, counted as below half a step
    int firstAnswers = 0;  // the window
    int lastAnswers = 0;
    double parameter = 0.0;  // the rate per answer, the exponent, or the plateau's b
    stats::Interval interval;
    double intercept = 0.0;
    double sigma = 0.0;
    double aic = 0.0;
    double deltaAic = 0.0;
    double akaikeWeight = 0.0;
    double looLogLoss = 0.0;
    bool preferred = false;
    QString preference;  // the curve's preferred model, or "none"
    double theory = 0.0;
    QString theoryHorizon;
    QString unfitted;  // why the model says nothing about the curve; empty when fitted
    // The bootstrap's fits, resample by resample (intercept, parameter; NaN where a
    // resample's fit has no maximum): what the condition contrasts are drawn from.
    std::vector<std::pair<double, double>> draws;
    bool Fitted() const { return unfitted.isEmpty(); }
};
double TheoryOf(StudyCondition condition, CurveModel model, double epsilon);
// The models of a condition: exponential and power law; for random the prior plateau too.
std::vector<CurveModel> ModelsOf(StudyCondition condition);
// Every model of ModelsOf, in its order, each with its row whether fitted or not.
std::vector<CurveFit> FitCurves(StudyCondition condition, double epsilon, bool ideal,
                                const std::vector<CurvePoint>& points, const CurveWindow& window);

// A condition against active at a level in the joint model of the level's curves, the
// participants' exponential fits (log error = a_condition - rate_condition x answers, each
// condition with its own sigma: as analysis.R's survreg with strata(condition) fits it):
// `rate`, the other's rate less active's; `log_error_at_end`, the other's fitted log median
// error at the window's last count less active's. The interval is the 2.5 and 97.5
// percentiles of the same difference over the conditions' bootstrap resamples (each
// condition's participants resampled apart).
struct Contrast {
    double epsilon = 0.0;
    StudyCondition other = StudyCondition::Random;
    const char* term = "rate";
    int atAnswers = 0;  // log_error_at_end: the count it is read at
    double estimate = 0.0;
    stats::Interval interval;
    QString unfitted;  // why there is no estimate
};
std::vector<Contrast> ConditionContrasts(const std::vector<CurveFit>& fits);

// One participant's own fits, as the condition's (every estimate of the window, the exact
// ones below half a step): NaN where the model cannot be fitted to them.
struct ParticipantFit {
    QString participant;
    int session = 1;  // the first session's number, the one analysed
    StudyCondition condition = StudyCondition::Active;
    double epsilon = 0.0;
    bool simulated = false;
    int points = 0;  // estimates fitted: those in the window (0 when neither model fits)
    double rate = 0.0;
    double exponent = 0.0;
};
ParticipantFit ParticipantFitOf(const std::vector<CurvePoint>& own, const CurveWindow& window);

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
    std::vector<Contrast> contrasts;
    IdealCurves ideal;
    std::vector<ParticipantFit> participantFits;
    QByteArray curvePointsCsv;
    QueryAnalysis queries;  // queries.csv and the information by query of each level
    // What a reader must know: a group too small for an interval, a level without a condition.
    std::vector<QString> warnings;
};
StudyAnalysis AnalyseStudy(const std::vector<StudyTrials>& study, double alpha = kDefaultAlpha);
// A significance level as written on a command line (--alpha 0.01): a number with a decimal
// point, above 0 and below 1. Empty with `problem` saying why when it is not one.
std::optional<double> AlphaFrom(const QString& text, QString* problem);

// The design as run, in a sentence for a report's cover: the conditions, the range of x, the
// epsilon levels, Nq, Nmaxblock, delta and the trials of a participant (each as a value or a
// range of what the participants ran).
QString StudyDesignSummary(const std::vector<StudyTrials>& study);
// The simulated participants among the first sessions, and their learners' names.
int SimulatedParticipants(const std::vector<StudyTrials>& study, QString* learners);

// comparison.csv, tests.csv, curves.csv, contrasts.csv, participant_fits.csv; curve_points.csv
// (every estimate of the first trials: participant, study_condition, session, epsilon,
// simulated, trial, answers, abs_error) is built by AnalyseStudy.
QByteArray ComparisonCsv(const std::vector<ConditionFinals>& finals);
QByteArray TestsCsv(const std::vector<Comparison>& comparisons);
QByteArray CurvesCsv(const std::vector<CurveFit>& fits);
QByteArray ContrastsCsv(const std::vector<Contrast>& contrasts);
QByteArray ParticipantFitsCsv(const std::vector<ParticipantFit>& fits);
// analysis.R: reads curve_points.csv, curves.csv and contrasts.csv with readr; fits each curve
// and the condition contrasts again by survreg (the report's likelihood), and at each level
// one mixed model across the conditions of the ordinal error (clmm) and one of the exact hits
// (glmer), each beside the report's numbers where they estimate the same thing.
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
