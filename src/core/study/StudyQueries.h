#pragma once

#include "core/study/StudyReport.h"

#include <QByteArray>

#include <utility>
#include <vector>

namespace bl {

// Where an active learner places its queries, and what each could tell it: the information of
// a query is the expected information gain of its answer about the boundary (the mutual
// information of answer and boundary, in bits) under the exact Bayesian posterior of a uniform
// prior over the scale's 321 values given the trial's answers before it and the trial's
// epsilon. With g the posterior's mass at or above the query (the chance that its true answer
// is green) and h the binary entropy, it is h(g (1 - eps) + (1 - g) eps) - h(eps); the best
// query available is the one whose g is nearest one half, and the bisection point is the grid
// bisection learner's query given the same answers (Posterior::BisectionIndex).
struct QueryInformation {
    int query = 0;       // from 1: the answers seen before it, plus one
    int valueIndex = 0;  // on the scale, as Posterior indexes it
    int bisectionIndex = 0;
    double bits = 0.0;
    double bestBits = 0.0;
};
// Of each answer in order (the scale index of its query, whether it was green).
std::vector<QueryInformation> InformationOfQueries(const std::vector<std::pair<int, bool>>& answers,
                                                   double epsilon);

// The information by query of the participants of one level against the ideal learner's: the
// mean over the active participants' first trials (of their first sessions) at each query
// number, of what their queries carried and of what the best query would have, and the mean
// the grid bisection learner's queries carry, run on the same settings (kIdealRuns runs at
// least, as the ideal learner of the curves).
struct QueryCurve {
    double epsilon = 0.0;
    std::vector<int> query;  // query numbers, rising
    std::vector<double> bits;
    std::vector<double> bestBits;
    std::vector<int> queries;  // participants' queries at each number
    std::vector<double> idealBits;
    int idealRuns = 0;
};
struct QueryAnalysis {
    QByteArray csv;  // queries.csv
    std::vector<QueryCurve> curves;
};
// queries.csv: a row for every query of every active trial of every session in `study`
// (participant, study_condition, session, epsilon, simulated, trial, query, value,
// bisection_value, steps_from_bisection, information_bits, best_bits, information_share); and
// the curves of each level of `levels`.
QueryAnalysis AnalyseQueries(const std::vector<StudyTrials>& study,
                             const std::vector<double>& levels);

// An active trial's own queries and their answers, in order, as the scale indexes them: from
// its events, or from what was kept of them once they went (TrialRecord::queriesAsked).
std::vector<std::pair<int, bool>> QueriesOf(const TrialRecord& trial);

}  // namespace bl
