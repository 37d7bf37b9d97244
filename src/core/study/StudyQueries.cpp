// Where the active participants placed their queries: queries.csv and the information curves.

#include "core/study/StudyQueries.h"

#include "core/study/AnalysisSupport.h"

#include "kernel/learners/Posterior.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace bl {

using namespace analysis;

namespace {

double BinaryEntropy(double p) {
    // A chance of 0 adds 0, its limit; worked out directly it would be 0 times minus infinity,
    // which is not a number and would spoil every sum after it.
    const auto part = [](double q) { return q > 0.0 ? -q * std::log2(q) : 0.0; };
    return part(p) + part(1.0 - p);
}

// What an answer to a query with the chance `green` of a true green tells, in bits.
double InformationAt(double green, double epsilon) {
    // The chance that the answer shown is green, once the noise has turned a true answer round
    // with chance epsilon. With green 0.5 and epsilon 0.1 it is 0.5, and the query tells 1 - 0.469
    // = 0.531 bits.
    const double shown = green * (1.0 - epsilon) + (1.0 - green) * epsilon;
    // Where green is 0 or 1 the two entropies are equal, and rounding could leave a difference
    // just under zero.
    return std::max(0.0, BinaryEntropy(shown) - BinaryEntropy(epsilon));
}

}  // namespace

// Each query is judged by the answers before it: the posterior is built from the counts so far,
// the query scored, and its own answer counted only at the end of the round. Every round goes over
// the whole scale, since the best query has to be found too. No answers give an empty list.
std::vector<QueryInformation> InformationOfQueries(const std::vector<std::pair<int, bool>>& answers,
                                                   double epsilon) {
    constexpr int kValues = Posterior::kValues;
    std::vector<QueryInformation> out;
    // Each value's answers agreed and disagreed with: its weight is (1 - eps)^a eps^b.
    std::vector<int> agreed(kValues, 0);
    std::vector<int> disagreed(kValues, 0);
    std::vector<double> above(kValues + 1, 0.0);  // the posterior's mass at or above each value
    Posterior bisection(static_cast<float>(epsilon));
    for (std::size_t k = 0; k < answers.size(); ++k) {
        // The largest log weight is taken off before exp, so the likeliest value weighs 1 however
        // many answers there are, and long trials do not sink every weight to zero. With epsilon
        // 0.1, a value that agreed once and disagreed once weighs 0.1 / 0.9 = 0.111 beside one
        // that agreed twice.
        double most = -INFINITY;
        std::vector<double> logWeight(kValues);
        for (int x = 0; x < kValues; ++x) {
            const auto i = static_cast<std::size_t>(x);
            // Without noise one disagreement rules a value out. This needs its own case, because
            // the formula would multiply a count of 0 by log(0), which is not a number.
            logWeight[i] = epsilon > 0.0
                               ? agreed[i] * std::log1p(-epsilon) + disagreed[i] * std::log(epsilon)
                               : (disagreed[i] == 0 ? 0.0 : -INFINITY);
            most = std::max(most, logWeight[i]);
        }
        // Summed from the top down, so one pass gives the mass at or above every value. The extra
        // last entry stays 0 to start the sum, and above[0] ends as the total that the masses are
        // divided by.
        for (int x = kValues - 1; x >= 0; --x) {
            const auto i = static_cast<std::size_t>(x);
            above[i] = above[i + 1] + std::exp(logWeight[i] - most);
        }
        QueryInformation q;
        q.query = static_cast<int>(k) + 1;
        q.valueIndex = answers[k].first;
        // Asked before this round's Update, so that bisection has seen the same answers as the
        // participant had.
        q.bisectionIndex = bisection.BisectionIndex();
        const double total = above[0];
        for (int x = 0; x < kValues; ++x) {
            const double bits = InformationAt(above[static_cast<std::size_t>(x)] / total, epsilon);
            q.bestBits = std::max(q.bestBits, bits);
            if (x == q.valueIndex) {
                q.bits = bits;
            }
        }
        out.push_back(q);
        // The answer: green says the boundary is at or above the query.
        const auto [query, green] = answers[k];
        // A value x foretells green when the query is at or below it. A green answer at index 100
        // thus agrees with the values from 100 up and disagrees with 0 to 99; a red one does the
        // reverse.
        for (int x = 0; x < kValues; ++x) {
            ((query <= x) == green ? agreed : disagreed)[static_cast<std::size_t>(x)] += 1;
        }
        bisection.Update(query, green);
    }
    return out;
}

// A trial that is not active gives an empty list, not an error, so callers can pass every trial
// through and keep their places.
std::vector<std::pair<int, bool>> QueriesOf(const TrialRecord& trial) {
    std::vector<std::pair<int, bool>> answers;
    if (!trial.active()) {
        return answers;
    }
    if (trial.events.empty()) {
        for (const auto& [value, green] : trial.queriesAsked) {
            answers.emplace_back(Posterior::IndexOf(value), green);
        }
        return answers;
    }
    for (const LogEvent& e : trial.events) {
        // An event without a value or without an answer is passed over, so the query numbers made
        // later count only queries that have both.
        if (e.source == u"subject" && e.event == u"query" && e.value && e.green) {
            answers.emplace_back(Posterior::IndexOf(*e.value), *e.green);
        }
    }
    return answers;
}

namespace {

// Sums by query number, for the means of a curve.
struct QuerySums {
    // Two sums with two counts: `bits` and `best` are divided by `n`, `ideal` by `idealRuns`.
    // Participants and ideal runs can end at different query numbers, so either count may be 0
    // where the other is not.
    double bits = 0.0;
    double best = 0.0;
    int n = 0;
    double ideal = 0.0;
    int idealRuns = 0;
};

// Adds the ideal runs to the same map as the participants' sums. `actives` must not be empty: the
// runs take the participants' settings in turn by remainder, so with three of them runs 0, 3, 6
// use the first one's.
void AddIdealQueries(const std::vector<const StudyTrials*>& actives, double epsilon, int levelIndex,
                     std::map<int, QuerySums>& sums) {
    // At least one run for each active participant, so that everyone's settings are used.
    const int runs = std::max(kIdealRuns, static_cast<int>(actives.size()));
    const std::vector<std::vector<QueryInformation>> ideal =
        MapInParallel<std::vector<QueryInformation>>(
            static_cast<std::size_t>(runs), [&](std::size_t r) {
                // The session must hold a trial, whose x is the boundary the run looks for. The
                // seed depends on run and level alone, not on the thread: run 0 of level 1 gets 1
                // + 0 + 200,000 = 200,001, so the curve comes out the same each time.
                const StudyTrials& s = *actives[r % actives.size()];
                // The seeds of the curves' ideal learner of active: the same runs.
                const uint64_t seed = 1 + static_cast<uint64_t>(r) +
                                      100'000ULL * static_cast<uint64_t>(levelIndex * 2);
                return InformationOfQueries(
                    IdealLearnerAnswers(IdealQueries::Bisection, Hundredths(s.trials.front().x),
                                        epsilon, std::max(1, s.participant.nq),
                                        std::max(1, s.participant.nmaxblock), seed),
                    epsilon);
            });
    // Added up after the parallel part, so the map needs no lock. A query number that no
    // participant reached gets a new entry here, with `n` still 0.
    for (const std::vector<QueryInformation>& run : ideal) {
        for (const QueryInformation& q : run) {
            sums[q.query].ideal += q.bits;
            ++sums[q.query].idealRuns;
        }
    }
}

// The map is sorted by query number, which makes the curve rise, and each entry adds to every
// list, so the lists keep one length. A mean with nothing behind it is NaN, a gap and not a zero:
// bits 1.5 over n 2 give 0.75, while idealRuns 0 gives NaN.
QueryCurve CurveOfSums(double epsilon, const std::map<int, QuerySums>& sums) {
    QueryCurve curve;
    curve.epsilon = epsilon;
    for (const auto& [query, s] : sums) {
        curve.query.push_back(query);
        curve.bits.push_back(s.n > 0 ? s.bits / s.n : std::nan(""));
        curve.bestBits.push_back(s.n > 0 ? s.best / s.n : std::nan(""));
        curve.queries.push_back(s.n);
        curve.idealBits.push_back(s.idealRuns > 0 ? s.ideal / s.idealRuns : std::nan(""));
    }
    return curve;
}

}  // namespace

QueryAnalysis AnalyseQueries(const std::vector<StudyTrials>& study,
                             const std::vector<double>& levels) {
    QueryAnalysis analysis;
    CsvWriter csv(CsvColumns({"participant", "study_condition", "session", "epsilon", "simulated",
                              "trial", "query", "value", "bisection_value", "steps_from_bisection",
                              "information_bits", "best_bits", "information_share"},
                             {"participant"}));
    std::vector<std::map<int, QuerySums>> byLevel(levels.size());
    std::vector<std::vector<const StudyTrials*>> actives(levels.size());
    // Each session's queries worked out on its own, on several threads; written in order.
    const std::vector<std::vector<std::vector<QueryInformation>>> information =
        MapInParallel<std::vector<std::vector<QueryInformation>>>(study.size(), [&](std::size_t i) {
            std::vector<std::vector<QueryInformation>> trials;
            // Every trial adds an entry, an empty one if it has no queries, so that
            // information[i][t] belongs to trials[t] below.
            for (const TrialRecord& t : study[i].trials) {
                trials.push_back(InformationOfQueries(QueriesOf(t), study[i].participant.epsilon));
            }
            return trials;
        });
    for (std::size_t i = 0; i < study.size(); ++i) {
        const StudyTrials& s = study[i];
        // Relies on a participant's sessions standing next to each other in `study`, the earliest
        // first.
        const bool first = i == 0 || study[i - 1].participant.id != s.participant.id;
        // An epsilon that is not among `levels` gives levels.size(): its queries are still written
        // to the table but enter no curve.
        const auto level = static_cast<std::size_t>(
            std::find_if(levels.begin(), levels.end(),
                         [&](double l) { return SameLevel(l, s.participant.epsilon); }) -
            levels.begin());
        for (std::size_t t = 0; t < s.trials.size(); ++t) {
            for (const QueryInformation& q : information[i][t]) {
                // The steps are signed: a query at index 120 where bisection would ask 160 gives
                // -40. The share is left blank where even the best query tells nothing, since it
                // would divide by zero.
                csv.Row(
                    Cells() << s.participant.id << StudyConditionName(s.participant.condition)
                            << QByteArray::number(s.session) << Level(s.participant.epsilon)
                            << Bool(s.simulated) << QByteArray::number(s.trials[t].trial)
                            << QByteArray::number(q.query)
                            << Number(Posterior::ValueAt(q.valueIndex), 2)
                            << Number(Posterior::ValueAt(q.bisectionIndex), 2)
                            << QByteArray::number(q.valueIndex - q.bisectionIndex)
                            << Number(q.bits, 4) << Number(q.bestBits, 4)
                            << (q.bestBits > 0.0 ? Number(q.bits / q.bestBits, 4) : QByteArray()));
                // One trial per participant goes into the means, so nobody counts for more by
                // having run more trials or sessions.
                if (first && t == 0 && level < levels.size()) {
                    QuerySums& sums = byLevel[level][q.query];
                    sums.bits += q.bits;
                    sums.best += q.bestBits;
                    ++sums.n;
                }
            }
        }
        if (first && level < levels.size() && FirstTrialOf(s) != nullptr &&
            s.participant.condition == StudyCondition::Active) {
            actives[level].push_back(&s);
        }
    }
    // A level without active participants gets no curve, so `curves` can be shorter than `levels`;
    // find a curve by its epsilon, not by its place.
    for (std::size_t l = 0; l < levels.size(); ++l) {
        if (actives[l].empty()) {
            continue;
        }
        AddIdealQueries(actives[l], levels[l], static_cast<int>(l), byLevel[l]);
        analysis.curves.push_back(CurveOfSums(levels[l], byLevel[l]));
        // The same count as AddIdealQueries works out for its runs; the two must be changed
        // together.
        analysis.curves.back().idealRuns =
            std::max(kIdealRuns, static_cast<int>(actives[l].size()));
    }
    analysis.csv = csv.text();
    return analysis;
}

}  // namespace bl
