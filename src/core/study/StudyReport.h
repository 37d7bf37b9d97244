#pragma once

#include "core/common/Findings.h"
#include "core/report/TrialRecord.h"
#include "core/study/StudyDesign.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace bl {

// What a study's report is made of: the trials of every participant who is done, read from
// DIR/data/ID/ as `report` reads a run.
struct StudyTrials {
    const StudyParticipant* participant = nullptr;
    std::vector<TrialRecord> trials;
};
std::vector<StudyTrials> ReadStudyTrials(const QString& studyFolder,
                                         const std::vector<StudyParticipant>& participants,
                                         Findings& findings);

// The run's tables with `participant` and `study_condition` in front of every row: trials,
// estimates and events of all participants, as report writes them for one run.
QByteArray StudyTrialsCsv(const std::vector<StudyTrials>& study, const QString& base);
QByteArray StudyEstimatesCsv(const std::vector<StudyTrials>& study);
QByteArray StudyEventsCsv(const std::vector<StudyTrials>& study, const QString& base);
// One row per answer seen: participant, study_condition, trial, answers (how many seen so far),
// abs_error (of the estimate the participant held then: the last one submitted with no more
// answers seen; empty before the first).
QByteArray StudyAnswersCsv(const std::vector<StudyTrials>& study);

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

// The final error of each participant's first trial, by condition, with the median and its
// interval, and the difference of the medians of each condition from the active one (with a
// bootstrap interval): the active advantage.
QByteArray ComparisonCsv(const std::vector<StudyTrials>& study);

}  // namespace bl
