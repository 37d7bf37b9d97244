/*
 * Turns a study's recorded trials into the results of its report and its power table. AnalyseStudy
 * keeps first sessions, groups participants by epsilon level and condition, and takes each one's
 * first trial. FinalErrors feeds CompareConditions, while the estimates along the trial feed the
 * median curves, their fits and the ideal learner's runs. Errors stay whole hundredths until a
 * result is given, so medians and exact hits are exact, and random draws have fixed seeds, so a
 * rerun gives the same numbers. The Csv functions then lay the results out as tables.
 * SimulateRepeat makes one simulated study, and the finals of many repeats go to PowerOfRepeats.
 */
#include "core/study/StudyAnalysis.h"

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/Parallel.h"
#include "kernel/learners/IdealLearner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>

#include <QDir>
#include <QStringList>

namespace bl {

namespace {

// The order here is the order of the conditions within each level in the finals, curves, fits and
// design summary, and so of the rows in the tables. A condition missing from this list would be
// left out of all of them.
const StudyCondition kConditions[] = {StudyCondition::Active, StudyCondition::Yoked,
                                      StudyCondition::Random};

// Rounds rather than truncates, because a product can fall just short of the whole number: 0.29 *
// 100.0 is 28.999999999999996, which a plain cast would make 28 and lround makes 29.
int Hundredths(double value) {
    return static_cast<int>(std::lround(value * 100.0));
}

// Levels are compared as written, to a millionth.
long LevelKey(double epsilon) {
    // A whole number can serve as a map key where a double would split levels by rounding noise:
    // 0.3 and 0.1 + 0.2 both give 300000.
    return std::lround(epsilon * 1e6);
}

// Level tests go through the key and not through ==, so that grouping here agrees with the levels
// EpsilonLevels lists.
bool SameLevel(double a, double b) {
    return LevelKey(a) == LevelKey(b);
}

// A value that is NaN or infinite becomes an empty cell, which is how the tables say "not known";
// the R script reads an empty cell as NA.
QByteArray Number(double value, int decimals) {
    return std::isfinite(value) ? QByteArray::number(value, 'f', decimals) : QByteArray();
}

// For levels below 1, six significant digits reach at least the millionth that LevelKey compares,
// so two levels held apart in the analysis are also written apart.
QByteArray Level(double epsilon) {
    return QByteArray::number(epsilon, 'g', 6);
}

// The R script reads the simulated column as a logical, so these two words are part of the table's
// format.
QByteArray Bool(bool value) {
    return value ? "true" : "false";
}

// The cells of a table row, from the pieces the analysis writes (numbers and fixed words).
class Cells {
  public:
    // Meant for ASCII pieces only. Text that may hold other characters, such as a participant's
    // id, has to come in as a QString through the overload below.
    Cells& operator<<(const QByteArray& cell) {
        cells_ << QString::fromLatin1(cell);
        return *this;
    }
    // Takes string literals and the names returned as const char*, so that a call does not depend
    // on which string class a literal would convert to.
    Cells& operator<<(const char* cell) { return *this << QByteArray(cell); }
    Cells& operator<<(const QString& cell) {
        cells_ << cell;
        return *this;
    }
    // An interval's two ends, both empty when it is not known.
    struct Ends {
        // Held by reference, so an Ends is to be made and used within one expression, as the table
        // writers do, while the interval it points at is still alive.
        const stats::Interval& interval;
        int decimals;
    };
    // Two cells are added even when the interval is not known. Adding none would shift the later
    // cells of the row under the wrong columns.
    Cells& operator<<(const Ends& ends) {
        const bool known = ends.interval.known;
        return *this << (known ? Number(ends.interval.low, ends.decimals) : QByteArray())
                     << (known ? Number(ends.interval.high, ends.decimals) : QByteArray());
    }
    // Lets a finished chain of << be handed straight to CsvRows or CsvWriter::Row as a row. The
    // number and order of cells must match the table's columns, which nothing here checks.
    operator QStringList() const { return cells_; }

  private:
    QStringList cells_;
};

std::vector<double> AsDoubles(const std::vector<int>& values) {
    return {values.begin(), values.end()};
}

// The median of whole hundredths, exact, and its interval, in scale units.
MedianInterval MedianOfHundredths(const std::vector<int>& hundredths, uint64_t seed) {
    // The median is taken on the hundredths and divided only at the end: errors 5 and 10 give 7.5,
    // then 0.075. For no errors the median is NaN and stays so through the division. An interval
    // that is not known keeps its flag, so its scaled ends are not to be read.
    MedianInterval m = BootstrapMedian(AsDoubles(hundredths), seed);
    m.median /= 100.0;
    m.interval.low /= 100.0;
    m.interval.high /= 100.0;
    return m;
}

// Despite the type it returns, the result is a yes or no: the participant itself when their first
// trial has at least one estimate, else null. Callers then use trials.front() and may take
// estimates.back(). Later trials are not looked at, so a participant whose first trial has no
// estimate is left out even when a second one has some.
const StudyTrials* FirstTrialOf(const StudyTrials& s) {
    return !s.trials.empty() && !s.trials.front().estimates.empty() ? &s : nullptr;
}

// The participants of a condition at a level, in the study's order.
std::vector<const StudyTrials*> Members(const std::vector<StudyTrials>& study,
                                        StudyCondition condition, double epsilon) {
    // The pointers lead into `study`, which must outlive them and not be changed while they are in
    // use.
    std::vector<const StudyTrials*> members;
    for (const StudyTrials& s : study) {
        if (s.participant.condition == condition && SameLevel(s.participant.epsilon, epsilon)) {
            members.push_back(&s);
        }
    }
    return members;
}

// A median error curve from the errors (hundredths) at each count of answers: the median with
// its interval and the share of exact hits at each.
ErrorCurve CurveOf(StudyCondition condition, double epsilon,
                   const std::map<int, std::vector<int>>& byAnswers) {
    // The count of answers is the seed, so each point's interval depends only on its own errors
    // and count, and not on which other counts the curve has. The callers add a count only
    // together with an error, so no list is empty and the share never divides by zero. Errors 0,
    // 0, 5 and 10 give an exact share of 0.5.
    ErrorCurve curve;
    curve.condition = condition;
    curve.epsilon = epsilon;
    for (const auto& [answers, errors] : byAnswers) {
        curve.answers.push_back(answers);
        curve.error.push_back(MedianOfHundredths(errors, static_cast<uint64_t>(answers)));
        curve.exactShare.push_back(
            static_cast<double>(std::count(errors.begin(), errors.end(), 0)) /
            static_cast<double>(errors.size()));
    }
    return curve;
}

// Pairs of (answers so far, error in hundredths), in the order the estimates were recorded. An
// estimate made before the first answer is kept here with count 0; the fits drop it later.
std::vector<std::pair<int, int>> EstimatesOf(const TrialRecord& t) {
    std::vector<std::pair<int, int>> out;
    for (const EstimateRecord& e : t.estimates) {
        out.emplace_back(e.answersSoFar, ErrorHundredths(e.estimate, t.x));
    }
    return out;
}

// The x axis on which each model is a straight line for the log error: an exponential falls evenly
// per answer, a power law evenly per log(answers). The count must be above 0 for the logarithm,
// which ByGroup and SlopeOf see to before calling.
double XOf(CurveModel model, int answers) {
    return model == CurveModel::Exponential ? static_cast<double>(answers)
                                            : std::log(static_cast<double>(answers));
}

// The estimates of a condition by group (participant or run), each with the index of its
// count of answers among the counts any of them has: what a median curve is drawn from, as
// often as a bootstrap asks.
struct CurveGroups {
    // Each count stands here once. The first number of the pairs in `of` is a position in this
    // list, not a count of answers.
    std::vector<int> counts;                           // rising
    // The position in this list is what a bootstrap draws. It need not be the group number of the
    // points, since a group without a usable point has no entry.
    std::vector<std::vector<std::pair<int, int>>> of;  // by group: (count index, error)
};

// Counts are gathered over all groups first, then each point is given its place among them. With
// one group asked at 3 and 6 answers and another at 6 and 9, the counts are 3, 6, 9 and the second
// group's places are 1 and 2. Doing this once spares each resample the sorting and searching.
CurveGroups ByGroup(const std::vector<CurvePoint>& points) {
    CurveGroups groups;
    std::map<int, std::vector<const CurvePoint*>> byGroup;
    for (const CurvePoint& p : points) {
        // An estimate with no answers behind it has no logarithm for the power law, and both
        // models must be fitted to the same points to be compared.
        if (p.answers > 0) {
            byGroup[p.group].push_back(&p);
            groups.counts.push_back(p.answers);
        }
    }
    std::sort(groups.counts.begin(), groups.counts.end());
    groups.counts.erase(std::unique(groups.counts.begin(), groups.counts.end()),
                        groups.counts.end());
    for (const auto& [group, list] : byGroup) {
        std::vector<std::pair<int, int>> own;
        for (const CurvePoint* p : list) {
            // The search lands on an equal element each time, because every count kept above was
            // put into the list.
            const auto at =
                std::lower_bound(groups.counts.begin(), groups.counts.end(), p->answers);
            own.emplace_back(static_cast<int>(at - groups.counts.begin()), p->errorHundredths);
        }
        groups.of.push_back(std::move(own));
    }
    return groups;
}

// The median error at each count of answers over the groups drawn (a group drawn twice counts
// twice), as (answers, log median error) where the median is above one step: the curve before
// it reaches the scale's resolution.
std::vector<std::pair<int, double>> MedianCurve(const CurveGroups& groups,
                                                const std::vector<int>& drawn) {
    // `drawn` holds positions in groups.of, with repeats allowed. Errors of 10, 20 and 40 at 3
    // answers have the median 20 and give the point (3, log 0.2), about -1.61. A count that none
    // of the drawn groups has gives no point, so a resample's curve can be shorter than the full
    // one. The points rise in answers because groups.counts does.
    std::vector<std::vector<double>> byCount(groups.counts.size());
    for (const int g : drawn) {
        for (const auto& [count, error] : groups.of[static_cast<std::size_t>(g)]) {
            byCount[static_cast<std::size_t>(count)].push_back(error);
        }
    }
    std::vector<std::pair<int, double>> curve;
    for (std::size_t c = 0; c < byCount.size(); ++c) {
        if (byCount[c].empty()) {
            continue;
        }
        const double median = stats::Median(std::move(byCount[c]));
        // Strictly above: a median of exactly one step is left out, as is a median of 0, which has
        // no logarithm. Each count is judged by itself, so a later count above the step is kept
        // even after one that was not.
        if (median > kStepHundredths) {
            curve.emplace_back(groups.counts[c], std::log(median / 100.0));
        }
    }
    return curve;
}

// A curve left with too few points for a line shows as a NaN slope, which callers must test for
// before they use the fit.
stats::LineFit FitOfCurve(CurveModel model, const std::vector<std::pair<int, double>>& curve) {
    std::vector<stats::Point> points;
    for (const auto& [answers, logError] : curve) {
        points.push_back({XOf(model, answers), logError});
    }
    return stats::FitLine({&points});
}

// The draw that takes each group once, in order, with which MedianCurve gives the curve of the
// whole condition.
std::vector<int> AllOf(std::size_t n) {
    std::vector<int> all(n);
    for (std::size_t i = 0; i < n; ++i) {
        all[i] = static_cast<int>(i);
    }
    return all;
}

}  // namespace

// No values give a NaN median with n 0. Fewer than kFewestForInterval give the median alone, with
// the interval left as it was constructed. The same values and seed give the same interval each
// time.
MedianInterval BootstrapMedian(const std::vector<double>& values, uint64_t seed) {
    MedianInterval result;
    result.n = static_cast<int>(values.size());
    if (values.empty()) {
        result.median = std::nan("");
        return result;
    }
    result.median = stats::Median(values);
    if (result.n < kFewestForInterval) {
        return result;
    }
    // Errors take few distinct values: each resample is counted over them, and its median read
    // off the counts (the same median as of the values sorted).
    std::vector<double> distinct = values;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Values 10, 5, 10, 0 have the distinct values 0, 5, 10 and the ranks 2, 1, 2, 0. A resample
    // of the indices 0, 0, 1, 3 then counts 1, 1, 2, and its middle two values are 5 and 10, so
    // its median is 7.5. No resample needs sorting.
    std::vector<std::size_t> rank(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        rank[i] = static_cast<std::size_t>(
            std::lower_bound(distinct.begin(), distinct.end(), values[i]) - distinct.begin());
    }
    std::vector<int> counts(distinct.size());
    // Walks the running total until it passes k. As the counts add up to the size of the resample
    // and k is below it, the loop finds the value; the return after it only closes the function.
    const auto nth = [&](std::size_t k) {  // the k-th smallest, from 0
        std::size_t seen = 0;
        for (std::size_t v = 0; v < counts.size(); ++v) {
            seen += static_cast<std::size_t>(counts[v]);
            if (seen > k) {
                return distinct[v];
            }
        }
        return distinct.back();
    };
    const std::size_t half = values.size() / 2;
    // The odd or even case is chosen from the size of `values`, which holds because a resample has
    // as many indices as there are values. `counts` is one buffer shared by the resamples: it must
    // be zeroed at the start of each, and the function passed here cannot run on several threads
    // at once.
    result.interval = stats::PercentileInterval(
        stats::Bootstrap(result.n, kResamples, seed, [&](const std::vector<int>& drawn) {
            std::fill(counts.begin(), counts.end(), 0);
            for (const int d : drawn) {
                ++counts[rank[static_cast<std::size_t>(d)]];
            }
            return values.size() % 2 == 1 ? nth(half) : (nth(half - 1) + nth(half)) / 2.0;
        }));
    return result;
}

// Returned in rising order, each level once. Where two participants' levels differ by less than
// the key can tell, the value of the first one met stands for both.
std::vector<double> EpsilonLevels(const std::vector<StudyTrials>& study) {
    std::map<long, double> levels;
    for (const StudyTrials& s : study) {
        levels.emplace(LevelKey(s.participant.epsilon), s.participant.epsilon);
    }
    std::vector<double> out;
    for (const auto& [key, epsilon] : levels) {
        out.push_back(epsilon);
    }
    return out;
}

// The participants, partners and errors of an entry run in step: index i is the same person in all
// three, which the pairing in CompareConditions and the cutting in PowerTableOfFinals rely on.
// Entries are ordered by level, then by kConditions.
std::vector<ConditionFinals> FinalErrors(const std::vector<StudyTrials>& study) {
    std::vector<ConditionFinals> all;
    for (const double epsilon : EpsilonLevels(study)) {
        for (const StudyCondition condition : kConditions) {
            ConditionFinals f;
            f.condition = condition;
            f.epsilon = epsilon;
            for (const StudyTrials* s : Members(study, condition, epsilon)) {
                // Leaves out those without a final estimate, and with them the empty list on which
                // back() below would not be allowed.
                if (FirstTrialOf(*s) == nullptr) {
                    continue;
                }
                const TrialRecord& t = s->trials.front();
                f.participants.push_back(s->participant.id);
                f.partners.push_back(s->participant.partner);
                // The last estimate recorded in the trial is the final one, measured against the x
                // of that same trial.
                f.errors.push_back(ErrorHundredths(t.estimates.back().estimate, t.x));
            }
            // A condition without final errors gets no entry, so later code may divide by the size
            // of `errors` and index into it without asking.
            if (f.errors.empty()) {
                continue;
            }
            f.exactHits = static_cast<int>(std::count(f.errors.begin(), f.errors.end(), 0));
            f.exactShare = stats::WilsonInterval(f.exactHits, static_cast<int>(f.errors.size()));
            f.median = MedianOfHundredths(f.errors, 1);
            all.push_back(std::move(f));
        }
    }
    return all;
}

// Sets active against each other condition at the same level; a level without an active entry
// gives no comparison. A difference is the other condition's error minus active's, so a positive
// one means active came closer. With `resamples` 0 the tests and differences are still worked out
// and only the intervals are skipped, which is what the power table asks for.
std::vector<Comparison> CompareConditions(const std::vector<ConditionFinals>& finals,
                                          int resamples) {
    std::vector<Comparison> out;
    for (const ConditionFinals& active : finals) {
        if (active.condition != StudyCondition::Active) {
            continue;
        }
        for (const ConditionFinals& other : finals) {
            if (other.condition == StudyCondition::Active ||
                !SameLevel(other.epsilon, active.epsilon)) {
                continue;
            }
            Comparison c;
            c.epsilon = active.epsilon;
            c.other = other.condition;
            c.active = static_cast<int>(active.errors.size());
            c.others = static_cast<int>(other.errors.size());
            if (other.condition == StudyCondition::Yoked) {
                // Each yoked participant against the partner whose answers they saw.
                std::vector<double> differences;
                for (std::size_t i = 0; i < other.errors.size(); ++i) {
                    const auto partner = std::find(active.participants.begin(),
                                                   active.participants.end(), other.partners[i]);
                    // A partner is looked for only among the active participants of this level who
                    // have a final error. Where none is found the yoked participant drops out of
                    // the test, and so `pairs` can be below `others`.
                    if (partner != active.participants.end()) {
                        const auto at =
                            static_cast<std::size_t>(partner - active.participants.begin());
                        // Still in hundredths: a yoked error of 20 against the partner's 5 gives
                        // 15, reported as 0.15 once the median is divided by 100.
                        differences.push_back(other.errors[i] - active.errors[at]);
                    }
                }
                c.pairs = static_cast<int>(differences.size());
                // Without a single pair there is nothing to test, and the comparison is left out
                // of the results altogether instead of standing there empty.
                if (differences.empty()) {
                    continue;
                }
                c.test = stats::SignedRank(differences);
                c.difference = stats::Median(differences) / 100.0;
                if (resamples > 0 && c.pairs >= kFewestForInterval) {
                    // One buffer for all resamples, overwritten in full each time. Whole
                    // differences are drawn, so a yoked participant is never separated from their
                    // partner's error.
                    std::vector<double> sample(differences.size());
                    c.interval = stats::PercentileInterval(
                        stats::Bootstrap(c.pairs, resamples, 7, [&](const std::vector<int>& drawn) {
                            for (std::size_t i = 0; i < drawn.size(); ++i) {
                                sample[i] = differences[static_cast<std::size_t>(drawn[i])];
                            }
                            return stats::Median(sample) / 100.0;
                        }));
                }
            } else {
                // Random participants have no partner, so the two groups are tested as independent
                // samples. The difference is that of the two medians, not a median of differences:
                // medians of 5 for active and 20 for random give 0.15.
                const std::vector<double> a = AsDoubles(active.errors);
                const std::vector<double> b = AsDoubles(other.errors);
                c.test = stats::MannWhitney(a, b);
                c.difference = (stats::Median(b) - stats::Median(a)) / 100.0;
                if (resamples > 0 && c.active >= kFewestForInterval &&
                    c.others >= kFewestForInterval) {
                    // The difference of the medians of resamples of each group.
                    std::mt19937_64 random(7);
                    // Both groups are drawn from one generator, active first, each at its own
                    // size. The standard fixes the numbers mt19937_64 gives, so seed 7 yields the
                    // same draws on each platform; changing the order of the two loops or the way
                    // an index is made from a number would change the intervals.
                    std::vector<double> differences;
                    std::vector<double> ra(a.size());
                    std::vector<double> rb(b.size());
                    for (int r = 0; r < resamples; ++r) {
                        for (double& v : ra) {
                            v = a[static_cast<std::size_t>(random() % a.size())];
                        }
                        for (double& v : rb) {
                            v = b[static_cast<std::size_t>(random() % b.size())];
                        }
                        differences.push_back((stats::Median(rb) - stats::Median(ra)) / 100.0);
                    }
                    c.interval = stats::PercentileInterval(std::move(differences));
                }
            }
            // A small p is not enough: z must also be positive, so a clear difference in the
            // opposite direction does not count as found. A test that gave no p counts as not
            // found.
            c.found = !std::isnan(c.test.p) && c.test.p < 0.05 && c.test.z > 0;
            out.push_back(c);
        }
    }
    return out;
}

// Errors of all members are pooled by count of answers, so participants with different block sizes
// meet only at the counts they share, and a later point may rest on fewer people than an earlier
// one.
std::vector<ErrorCurve> ErrorCurves(const std::vector<StudyTrials>& study) {
    std::vector<ErrorCurve> curves;
    for (const double epsilon : EpsilonLevels(study)) {
        for (const StudyCondition condition : kConditions) {
            std::map<int, std::vector<int>> byAnswers;
            // Each participant's first trial, as the final errors: one design, one comparison.
            for (const StudyTrials* s : Members(study, condition, epsilon)) {
                if (FirstTrialOf(*s) != nullptr) {
                    for (const auto& [answers, error] : EstimatesOf(s->trials.front())) {
                        byAnswers[answers].push_back(error);
                    }
                }
            }
            if (byAnswers.empty()) {
                continue;
            }
            curves.push_back(CurveOf(condition, epsilon, byAnswers));
        }
    }
    return curves;
}

// These words are written to curves.csv and compared literally in the R script, so a change here
// needs the same change there.
const char* CurveModelName(CurveModel model) {
    return model == CurveModel::Exponential ? "exponential" : "power_law";
}

// For active and yoked the rate is -ln(1/2 + sqrt(e(1 - e))), where e is epsilon: at 0.1 the root
// is 0.3 and the rate -ln 0.8, about 0.223 per answer; at 0 it is ln 2, the error halving with
// each answer; at 0.5 it is 0, nothing being learnt. Random questions have the exponent 1. The
// other pairings of condition and model give NaN, an empty cell in the table.
double TheoryOf(StudyCondition condition, CurveModel model, double epsilon) {
    if (model == CurveModel::Exponential && condition != StudyCondition::Random) {
        return -std::log(0.5 + std::sqrt(epsilon * (1.0 - epsilon)));
    }
    if (model == CurveModel::PowerLaw && condition == StudyCondition::Random) {
        return 1.0;
    }
    return std::nan("");
}

// Gives either no fit or exactly two, the exponential first and the power law second. The groups
// are the unit throughout: they are what is left out in turn and what the bootstrap draws, because
// the estimates within one group are not independent of each other.
std::vector<CurveFit> FitCurves(StudyCondition condition, double epsilon, bool ideal,
                                const std::vector<CurvePoint>& points) {
    std::vector<CurveFit> fits;
    const CurveGroups groups = ByGroup(points);
    const std::vector<int> all = AllOf(groups.of.size());
    const std::vector<std::pair<int, double>> curve = MedianCurve(groups, all);
    // A line needs two points. This also leaves out a condition whose median is at or below one
    // step from its second count on.
    if (curve.size() < 2) {
        return fits;
    }
    using Curve = std::vector<std::pair<int, double>>;
    // The median curves without each participant in turn, and of the bootstrap's resamples:
    // drawn once, both models fitted to each.
    // Each curve is worked out on its own, on several threads.
    std::vector<Curve> without;
    if (groups.of.size() >= 2) {
        // Each call reads only `groups` and `all` and returns a curve of its own, so the threads
        // share nothing that changes. `left` is a position in groups.of.
        without = MapInParallel<Curve>(groups.of.size(), [&](std::size_t left) {
            std::vector<int> others;
            others.reserve(groups.of.size() - 1);
            for (const int g : all) {
                if (static_cast<std::size_t>(g) != left) {
                    others.push_back(g);
                }
            }
            return MedianCurve(groups, others);
        });
    }
    std::vector<Curve> resampled;
    if (groups.of.size() >= static_cast<std::size_t>(kFewestForInterval)) {
        // The draws are all made here, before any thread starts, so the intervals do not depend on
        // how the work is divided. Using the same draws for both models also keeps their intervals
        // comparable.
        const std::vector<std::vector<int>> draws =
            stats::BootstrapDraws(static_cast<int>(groups.of.size()), kResamples, 11);
        resampled = MapInParallel<Curve>(
            draws.size(), [&](std::size_t r) { return MedianCurve(groups, draws[r]); });
    }
    for (const CurveModel model : {CurveModel::Exponential, CurveModel::PowerLaw}) {
        CurveFit fit;
        fit.condition = condition;
        fit.epsilon = epsilon;
        fit.ideal = ideal;
        fit.model = model;
        fit.participants = static_cast<int>(groups.of.size());
        fit.points = static_cast<int>(curve.size());
        fit.firstAnswers = curve.front().first;
        fit.lastAnswers = curve.back().first;
        const stats::LineFit line = FitOfCurve(model, curve);
        // Negated so that a falling error gives a positive number: if the log error goes from -1
        // at 2 answers to -3 at 12, the slope is -0.2 and the rate 0.2 per answer.
        fit.parameter = -line.slope;
        fit.intercept = line.intercept;
        fit.aic = stats::Aic(line);
        fit.theory = TheoryOf(condition, model, epsilon);
        // Leave each participant out: how far the curve fitted to the others lies from the
        // median curve of all, at the counts fitted.
        fit.looMse = std::nan("");
        // The mean runs over every left-out group and every count of the full curve together: 4
        // groups and 5 counts give up to 20 squared distances, in units of log error. With a
        // single group `without` is empty, n stays 0 and the result stays NaN.
        double sum = 0.0;
        int n = 0;
        for (const Curve& others : without) {
            const stats::LineFit fitted = FitOfCurve(model, others);
            // Without this group the curve may have too few points above one step for a line. Its
            // NaN would spoil the whole sum, so it is passed over.
            if (std::isnan(fitted.slope)) {
                continue;
            }
            for (const auto& [answers, logError] : curve) {
                const double r = logError - stats::Predict(fitted, XOf(model, answers));
                sum += r * r;
                ++n;
            }
        }
        if (n > 0) {
            fit.looMse = sum / n;
        }
        if (!resampled.empty()) {
            std::vector<double> parameters;
            for (const Curve& c : resampled) {
                // Resamples whose curve could not be fitted are dropped, so the interval may rest
                // on fewer than kResamples values.
                if (const double p = -FitOfCurve(model, c).slope; !std::isnan(p)) {
                    parameters.push_back(p);
                }
            }
            fit.interval = stats::PercentileInterval(std::move(parameters));
        }
        fits.push_back(fit);
    }
    // The indices follow the order of the model loop above. Both lines are fitted to the same
    // points, which is what makes their AIC comparable. A tie goes to the exponential, and where
    // either value is not finite neither model is marked.
    if (std::isfinite(fits[0].aic) && std::isfinite(fits[1].aic)) {
        fits[fits[0].aic <= fits[1].aic ? 0 : 1].preferred = true;
    }
    return fits;
}

namespace {

// The ideal learner of a condition at a level, run on its participants' settings in turn.
void AddIdeal(StudyCondition condition, double epsilon,
              const std::vector<const StudyTrials*>& members, int levelIndex, IdealCurves& ideal) {
    // Only participants with an estimate in their first trial lend their settings, so the ideal
    // learner faces the same x and block sizes as the people it is drawn beside.
    std::vector<const StudyTrials*> runnable;
    for (const StudyTrials* s : members) {
        if (FirstTrialOf(*s) != nullptr) {
            runnable.push_back(s);
        }
    }
    if (runnable.empty()) {
        return;
    }
    // At least one run for each participant, however large the study. Runs are dealt out in turn:
    // 100 runs over 3 participants give the first one 34 and the others 33 each.
    const int runs = std::max(kIdealRuns, static_cast<int>(runnable.size()));
    const IdealQueries queries =
        condition == StudyCondition::Random ? IdealQueries::Uniform : IdealQueries::Bisection;
    // Each run has a seed of its own: the runs are made on several threads, then gathered in
    // order.
    const std::vector<std::vector<int>> runErrors =
        MapInParallel<std::vector<int>>(static_cast<std::size_t>(runs), [&](std::size_t r) {
            const StudyTrials& s = *runnable[r % runnable.size()];
            const TrialRecord& t = s.trials.front();
            // A block size or block count of 0 in the row is raised to 1. The gathering loop below
            // must treat nq the same way, or the errors would be filed under the wrong counts.
            const int nq = std::max(1, s.participant.nq);
            const int blocks = std::max(1, s.participant.nmaxblock);
            // Active and yoked share their ideal learner, run for run: on equal information
            // they are one learner.
            const int stream = levelIndex * 2 + (queries == IdealQueries::Uniform ? 1 : 0);
            // Each level and kind of question has a range of 100000 seeds, and run r takes one in
            // it: level index 1 with uniform questions is stream 3, so run 5 has the seed 300006.
            // The ranges stay apart as long as there are no more than 100000 runs. As the level's
            // index counts, adding a lower level to a study changes the ideal runs of those above
            // it.
            const uint64_t seed =
                1 + static_cast<uint64_t>(r) + 100'000ULL * static_cast<uint64_t>(stream);
            return IdealLearnerRun(queries, Hundredths(t.x), epsilon, nq, blocks, seed);
        });
    // Gathered on one thread in the order of the runs, so the result is the same however they were
    // scheduled.
    std::map<int, std::vector<int>> byAnswers;
    std::vector<CurvePoint> points;
    for (int r = 0; r < runs; ++r) {
        const StudyTrials& s = *runnable[static_cast<std::size_t>(r) % runnable.size()];
        const int nq = std::max(1, s.participant.nq);
        const std::vector<int>& errors = runErrors[static_cast<std::size_t>(r)];
        for (std::size_t b = 0; b < errors.size(); ++b) {
            // There is one error for each block, so with nq 3 the errors stand at 3, 6, 9 and so
            // on answers.
            const int answers = static_cast<int>(b + 1) * nq;
            byAnswers[answers].push_back(errors[b]);
            // The run is the group, not the participant whose settings it used. The fit's interval
            // therefore shows the spread between runs.
            points.push_back({r, answers, errors[b]});
        }
    }
    ideal.curves.push_back(CurveOf(condition, epsilon, byAnswers));
    for (const CurveFit& fit : FitCurves(condition, epsilon, true, points)) {
        ideal.fits.push_back(fit);
    }
}

// One participant's own curve: their errors above one step, fitted as the condition's is.
double SlopeOf(CurveModel model, const std::vector<CurvePoint>& points) {
    // No median is taken: each single estimate above one step is a point. Those at or below it are
    // dropped, among them errors of 0, which have no logarithm. If too few remain for a line, the
    // NaN passes through the minus sign and ends as an empty cell.
    std::vector<stats::Point> fitted;
    for (const CurvePoint& p : points) {
        if (p.answers > 0 && p.errorHundredths > kStepHundredths) {
            fitted.push_back({XOf(model, p.answers), std::log(p.errorHundredths / 100.0)});
        }
    }
    return -stats::FitLine({&fitted}).slope;
}

}  // namespace

// The finals must be worked out before the comparisons, which are made from them. The loop over
// levels and conditions then does three things for each group of members: it writes their points
// to the CSV, fits each participant's own curve and the condition's, and runs the ideal learner
// beside them.
StudyAnalysis AnalyseStudy(const std::vector<StudyTrials>& whole) {
    const std::vector<StudyTrials> study = FirstSessions(whole);
    StudyAnalysis analysis;
    analysis.participants = static_cast<int>(study.size());
    analysis.levels = EpsilonLevels(study);
    analysis.finals = FinalErrors(study);
    analysis.comparisons = CompareConditions(analysis.finals);
    analysis.curves = ErrorCurves(study);
    // Written a row at a time: a study of thousands has hundreds of thousands of points.
    CsvWriter points(CsvColumns(
        {"participant", "study_condition", "epsilon", "simulated", "trial", "answers", "abs_error"},
        {"participant"}));
    for (std::size_t level = 0; level < analysis.levels.size(); ++level) {
        const double epsilon = analysis.levels[level];
        for (const StudyCondition condition : kConditions) {
            const std::vector<const StudyTrials*> members = Members(study, condition, epsilon);
            if (members.empty()) {
                continue;
            }
            std::vector<CurvePoint> all;
            // The position in `members` is the group number in the points, which is how FitCurves
            // tells participants apart.
            for (std::size_t g = 0; g < members.size(); ++g) {
                const StudyTrials& s = *members[g];
                std::vector<CurvePoint> own;
                // Each participant's first trial, as the final errors.
                if (FirstTrialOf(s) != nullptr) {
                    const TrialRecord& t = s.trials.front();
                    for (const auto& [answers, error] : EstimatesOf(t)) {
                        own.push_back({static_cast<int>(g), answers, error});
                        // Written before any filtering, so estimates at 0 answers and errors below
                        // one step are in the file too; the R script makes its own selection from
                        // them.
                        points.Row(Cells()
                                   << s.participant.id << StudyConditionName(condition)
                                   << Level(epsilon) << Bool(s.simulated)
                                   << QByteArray::number(t.trial) << QByteArray::number(answers)
                                   << Number(error / 100.0, 2));
                    }
                }
                // A participant without estimates still gets a row, with 0 points. `points` counts
                // all estimates of the first trial, while the two slopes use only those above one
                // step, so it can be larger than the number of points fitted.
                ParticipantFit pf;
                pf.participant = s.participant.id;
                pf.condition = condition;
                pf.epsilon = epsilon;
                pf.simulated = s.simulated;
                pf.points = static_cast<int>(own.size());
                pf.rate = SlopeOf(CurveModel::Exponential, own);
                pf.exponent = SlopeOf(CurveModel::PowerLaw, own);
                analysis.participantFits.push_back(pf);
                all.insert(all.end(), own.begin(), own.end());
            }
            for (const CurveFit& fit : FitCurves(condition, epsilon, false, all)) {
                analysis.fits.push_back(fit);
            }
            // The level's index goes along because the seeds of the ideal runs are made from it.
            AddIdeal(condition, epsilon, members, static_cast<int>(level), analysis.ideal);
        }
    }
    analysis.curvePointsCsv = points.text();
    // The ideal fits are appended after those of the participants, so one table carries both; its
    // learner column tells them apart. They also remain in analysis.ideal.
    analysis.fits.insert(analysis.fits.end(), analysis.ideal.fits.begin(),
                         analysis.ideal.fits.end());
    for (const ConditionFinals& f : analysis.finals) {
        // median.n counts those with a final estimate, not all who belong to the condition.
        if (f.median.n < kFewestForInterval) {
            analysis.warnings.push_back(
                QStringLiteral("at epsilon %1 the %2 condition has %3 participant(s) with a "
                               "final estimate: fewer than %4, so its median, its comparison "
                               "and its curve are given without an interval.")
                    .arg(QString::fromLatin1(Level(f.epsilon)),
                         QString::fromLatin1(StudyConditionName(f.condition)),
                         QString::number(f.median.n), QString::number(kFewestForInterval)));
        }
    }
    for (const Comparison& c : analysis.comparisons) {
        // With 10 yoked participants of whom 8 found their partner's final error, the warning says
        // 8 of 10.
        if (c.other == StudyCondition::Yoked && c.pairs < c.others) {
            analysis.warnings.push_back(
                QStringLiteral("at epsilon %1, %2 of %3 yoked participants are compared with "
                               "their partner: the others' partners have no final estimate "
                               "at that level.")
                    .arg(QString::fromLatin1(Level(c.epsilon)), QString::number(c.pairs),
                         QString::number(c.others)));
        }
    }
    return analysis;
}

QString StudyDesignSummary(const std::vector<StudyTrials>& whole) {
    const std::vector<StudyTrials> study = FirstSessions(whole);
    if (study.empty()) {
        return {};
    }
    // Shows one number when all participants agree and both ends otherwise: "3", or "3 to 5". It
    // starts from study.front(), which the check for an empty study above allows.
    const auto range = [&](const auto& of) {
        double low = of(study.front());
        double high = low;
        for (const StudyTrials& s : study) {
            low = std::min(low, of(s));
            high = std::max(high, of(s));
        }
        return low == high ? QString::number(low, 'g', 6)
                           : QStringLiteral("%1 to %2")
                                 .arg(QString::number(low, 'g', 6), QString::number(high, 'g', 6));
    };
    QStringList conditions;
    for (const StudyCondition c : kConditions) {
        const auto n = std::count_if(study.begin(), study.end(), [&](const StudyTrials& s) {
            return s.participant.condition == c;
        });
        if (n > 0) {
            conditions << QStringLiteral("%1 %2").arg(QString::number(n),
                                                      QLatin1String(StudyConditionName(c)));
        }
    }
    QStringList levels;
    for (const double e : EpsilonLevels(study)) {
        levels << QString::number(e, 'g', 6);
    }
    // The eight values go in by one call of arg, which replaces all places in a single pass.
    // Chained calls would look for a place number again in text already filled in. Their order
    // must follow %1 to %8.
    return QStringLiteral(
               "%1 participants (%2); x %3; epsilon %4; Nq %5; Nmaxblock %6; delta %7; "
               "%8 trial(s) a participant. Conditions are compared on each participant's "
               "first trial of their first session.")
        .arg(
            QString::number(study.size()), conditions.join(QStringLiteral(", ")),
            range([](const StudyTrials& s) { return s.trials.empty() ? 0.0 : s.trials.front().x; }),
            levels.join(QStringLiteral(", ")),
            range([](const StudyTrials& s) { return double(s.participant.nq); }),
            range([](const StudyTrials& s) { return double(s.participant.nmaxblock); }),
            range([](const StudyTrials& s) { return s.participant.delta; }),
            range([](const StudyTrials& s) { return double(s.participant.trials); }));
}

// `learners` must point to a string: it is written in each case, as "not recorded" when no
// simulated participant names a learner, which includes a study without simulated ones. Each name
// is listed once, in the order first met.
int SimulatedParticipants(const std::vector<StudyTrials>& whole, QString* learners) {
    int simulated = 0;
    QStringList names;
    for (const StudyTrials& s : FirstSessions(whole)) {
        if (s.simulated) {
            ++simulated;
            if (!s.learner.isEmpty() && !names.contains(s.learner)) {
                names << s.learner;
            }
        }
    }
    *learners = names.isEmpty() ? QStringLiteral("not recorded") : names.join(u", ");
    return simulated;
}

// The entries come from FinalErrors, which gives none without errors, so the share does not divide
// by zero. The cells follow the columns one by one, an Ends filling two.
QByteArray ComparisonCsv(const std::vector<ConditionFinals>& finals) {
    CsvRows table{CsvColumns({"epsilon", "condition", "participants", "exact_hits", "exact_share",
                              "exact_ci_low", "exact_ci_high", "median_final_error",
                              "median_ci_low", "median_ci_high"},
                             {}),
                  {}};
    for (const ConditionFinals& f : finals) {
        const int n = static_cast<int>(f.errors.size());
        table.rows.push_back(Cells() << Level(f.epsilon) << StudyConditionName(f.condition)
                                     << QByteArray::number(n) << QByteArray::number(f.exactHits)
                                     << Number(static_cast<double>(f.exactHits) / n, 3)
                                     << Cells::Ends{f.exactShare, 3} << Number(f.median.median, 3)
                                     << Cells::Ends{f.median.interval, 3});
    }
    return CsvText(table);
}

// The pairs column is filled only for the paired test. The p value is written with four
// significant digits and not with fixed decimals, so a very small one reads 1.234e-05 and not
// 0.0000.
QByteArray TestsCsv(const std::vector<Comparison>& comparisons) {
    CsvRows table{
        CsvColumns({"epsilon", "comparison", "test", "active_participants", "other_participants",
                    "pairs", "statistic", "z", "p_value", "difference", "difference_ci_low",
                    "difference_ci_high", "advantage_found"},
                   {}),
        {}};
    for (const Comparison& c : comparisons) {
        const bool paired = c.other == StudyCondition::Yoked;
        table.rows.push_back(
            Cells() << Level(c.epsilon) << QByteArray("active_vs_") + StudyConditionName(c.other)
                    << (paired ? "wilcoxon_signed_rank" : "mann_whitney_u")
                    << QByteArray::number(c.active) << QByteArray::number(c.others)
                    << (paired ? QByteArray::number(c.pairs) : QByteArray())
                    << Number(c.test.statistic, 1) << Number(c.test.z, 3)
                    << (std::isnan(c.test.p) ? QByteArray() : QByteArray::number(c.test.p, 'g', 4))
                    << Number(c.difference, 3) << Cells::Ends{c.interval, 3} << Bool(c.found));
    }
    return CsvText(table);
}

// Takes the fits of participants and of the ideal learner alike. In an ideal row the participants
// column holds the number of runs, since each run is a group of its own. The R script picks its
// rows by the word "participants" in the learner column.
QByteArray CurvesCsv(const std::vector<CurveFit>& fits) {
    CsvRows table{CsvColumns({"epsilon", "condition", "learner", "model", "participants", "points",
                              "parameter", "ci_low", "ci_high", "intercept", "aic", "loo_mse",
                              "preferred", "theory"},
                             {}),
                  {}};
    for (const CurveFit& f : fits) {
        table.rows.push_back(Cells()
                             << Level(f.epsilon) << StudyConditionName(f.condition)
                             << (f.ideal ? "ideal" : "participants") << CurveModelName(f.model)
                             << QByteArray::number(f.participants) << QByteArray::number(f.points)
                             << Number(f.parameter, 4) << Cells::Ends{f.interval, 4}
                             << Number(f.intercept, 4) << Number(f.aic, 1) << Number(f.looMse, 4)
                             << Bool(f.preferred) << Number(f.theory, 4));
    }
    return CsvText(table);
}

// The rate and the exponent are the same points fitted under the two models; either is an empty
// cell when no line could be drawn.
QByteArray ParticipantFitsCsv(const std::vector<ParticipantFit>& fits) {
    CsvRows table{CsvColumns({"participant", "study_condition", "epsilon", "simulated", "points",
                              "rate_per_answer", "exponent"},
                             {"participant"}),
                  {}};
    for (const ParticipantFit& f : fits) {
        table.rows.push_back(Cells()
                             << f.participant << StudyConditionName(f.condition) << Level(f.epsilon)
                             << Bool(f.simulated) << QByteArray::number(f.points)
                             << Number(f.rate, 4) << Number(f.exponent, 4));
    }
    return CsvText(table);
}

// For `most` 23 the step is 3 and the sizes are 5, 6, 9, 12, 15, 18, 21, 23. For `most` 4 the only
// size is 4, and below 2 there are none, which leaves the power table empty.
std::vector<int> PowerSizes(int most) {
    // From 5 (a percentile interval of the median of fewer participants claims more than it
    // knows), then the multiples of a step below `most`, then `most`: 5, 10, ..., 50.
    std::vector<int> sizes;
    const int first = std::min(5, most);
    if (first < 2) {
        return sizes;
    }
    sizes.push_back(first);
    // A tenth of `most`, rounded up: 50 gives 5 and 23 gives 3. It keeps the table to about ten
    // sizes however large the study is.
    const int step = std::max(1, (most + 9) / 10);
    for (int n = step; n < most; n += step) {
        // Multiples up to the first size are passed over, so that the sizes rise without repeating
        // any.
        if (n > first) {
            sizes.push_back(n);
        }
    }
    if (most > first) {
        sizes.push_back(most);
    }
    return sizes;
}

// Asks what a smaller study would have found: for each size n, each repeat is cut to its first n
// participants per condition and compared again, and the share of repeats with an advantage found
// is counted. The levels are read from the first repeat, so the repeats are expected to share one
// design.
std::vector<PowerRow> PowerTableOfFinals(const std::vector<std::vector<ConditionFinals>>& repeats,
                                         const std::vector<int>& sizes) {
    std::vector<double> levels;
    if (!repeats.empty()) {
        for (const ConditionFinals& f : repeats.front()) {
            if (std::none_of(levels.begin(), levels.end(),
                             [&](double l) { return SameLevel(l, f.epsilon); })) {
                levels.push_back(f.epsilon);
            }
        }
    }
    std::vector<PowerRow> rows;
    for (const double epsilon : levels) {
        for (const int n : sizes) {
            PowerRow row;
            row.epsilon = epsilon;
            row.perCondition = n;
            std::vector<double> randomAdvantages;
            for (const std::vector<ConditionFinals>& finals : repeats) {
                std::vector<ConditionFinals> first;
                bool enoughActive = false;
                for (const ConditionFinals& f : finals) {
                    // A condition with fewer than n is left out for this size, so that whatever is
                    // compared has exactly n participants on each side.
                    if (!SameLevel(f.epsilon, epsilon) ||
                        f.errors.size() < static_cast<std::size_t>(n)) {
                        continue;
                    }
                    ConditionFinals cut = f;
                    // All three lists are cut alike to stay in step. A yoked participant whose
                    // partner lies beyond the cut has no pair in the test, so how many pairs
                    // remain depends on the order of the table.
                    cut.participants.resize(static_cast<std::size_t>(n));
                    cut.partners.resize(static_cast<std::size_t>(n));
                    cut.errors.resize(static_cast<std::size_t>(n));
                    enoughActive = enoughActive || f.condition == StudyCondition::Active;
                    first.push_back(std::move(cut));
                }
                if (!enoughActive) {
                    continue;  // fewer active participants than n in this repeat
                }
                ++row.repeats;
                // Intervals are not asked for: only `found` and the difference are used here, and
                // a bootstrap for each repeat and size would cost far more than the tests.
                for (const Comparison& c : CompareConditions(first, 0)) {
                    PowerShare& share = c.other == StudyCondition::Yoked ? row.yoked : row.random;
                    // Counted by itself and not taken from row.repeats, because a repeat may have
                    // enough active participants but no comparison with this condition.
                    ++share.compared;
                    share.found += c.found ? 1 : 0;
                    if (c.other == StudyCondition::Random) {
                        randomAdvantages.push_back(c.difference);
                    }
                }
            }
            for (PowerShare* share : {&row.yoked, &row.random}) {
                share->interval = stats::WilsonInterval(share->found, share->compared);
            }
            row.medianRandomAdvantage = stats::Median(randomAdvantages);
            // A size that no repeat could fill gives no row.
            if (row.repeats > 0) {
                rows.push_back(row);
            }
        }
    }
    return rows;
}

// The largest size is that of the smallest entry in the first repeat: 50, 48 and 50 participants
// give 48. The 0 marks that no entry has been seen yet, which works because FinalErrors gives no
// empty ones. Without repeats it stays 0 and the table is empty.
std::vector<PowerRow> PowerOfRepeats(const std::vector<std::vector<ConditionFinals>>& repeats) {
    int most = 0;
    if (!repeats.empty()) {
        for (const ConditionFinals& f : repeats.front()) {
            most = most == 0 ? static_cast<int>(f.errors.size())
                             : std::min(most, static_cast<int>(f.errors.size()));
        }
    }
    return PowerTableOfFinals(repeats, PowerSizes(most));
}

QByteArray PowerCsv(const std::vector<PowerRow>& rows) {
    CsvRows table{CsvColumns({"epsilon", "participants_per_condition", "repeats", "yoked_repeats",
                              "yoked_found", "yoked_share", "yoked_ci_low", "yoked_ci_high",
                              "random_repeats", "random_found", "random_share", "random_ci_low",
                              "random_ci_high", "median_random_advantage"},
                             {}),
                  {}};
    // Writes the five cells that the yoked and the random columns have in common, so the two calls
    // below must keep the order of the header. The share is an empty cell when nothing was
    // compared, not 0, which would say that nothing was found.
    const auto share = [](Cells& cells, const PowerShare& s) -> Cells& {
        return cells << QByteArray::number(s.compared) << QByteArray::number(s.found)
                     << (s.compared > 0 ? Number(static_cast<double>(s.found) / s.compared, 3)
                                        : QByteArray())
                     << Cells::Ends{s.interval, 3};
    };
    for (const PowerRow& r : rows) {
        Cells cells;
        cells << Level(r.epsilon) << QByteArray::number(r.perCondition)
              << QByteArray::number(r.repeats);
        share(cells, r.yoked);
        share(cells, r.random);
        cells << Number(r.medianRandomAdvantage, 3);
        table.rows.push_back(std::move(cells));
    }
    return CsvText(table);
}

// The script finds its columns by name in curve_points.csv and curves.csv and tests for the
// condition, model and learner words as written there, so a change to those tables must be carried
// into it. Its step of 0.05 has to agree with kStepHundredths for its curve_parameter to match the
// report's fit. The text must not contain the closing mark of the raw string.
QByteArray AnalysisScript() {
    return QByteArrayLiteral(
        R"R(# The learning curves of a Boundary Lab study report, worked out again and with participant
# random effects.
#
# Run it in the report folder:  Rscript analysis.R
# (R with the packages readr and lme4; on Debian: apt install r-cran-readr r-cran-lme4)
#
# From every estimate (curve_points.csv), for each epsilon level and condition:
# 1. the report's own fit again (curves.csv, learner "participants"): the median error at each
#    count of answers, the counts where it is above one step (0.05), log(median) fitted by
#    least squares on answers (exponential) or on log(answers) (power law);
# 2. a mixed model of every estimate at those counts (an error of exactly 0, which a log cannot
#    take and which at those counts is the rarer case, counted at half a step, 0.025), by
#    maximum likelihood with lme4, a random intercept and slope for each participant (a
#    random intercept alone where the data cannot carry the slope's variance and the fit is
#    singular):
#      exponential  log(abs_error) ~ answers      + (1 + answers | participant)
#      power_law    log(abs_error) ~ log(answers) + (1 + log(answers) | participant)
# Each slope is given negated, as curves.csv gives it: the rate per answer, or the exponent.
# The table is printed and written to mixed_models.csv, beside the report's pooled fit and its
# bootstrap interval. The mixed model weighs each estimate's log error, the report's fit each
# count's median: the two agree in direction and size, not to the digit.

suppressPackageStartupMessages({
  library(readr)
  library(lme4)
})

points <- read_csv("curve_points.csv", show_col_types = FALSE, na = "",
                   col_types = cols(participant = col_character(),
                                    study_condition = col_character(),
                                    epsilon = col_double(), simulated = col_logical(),
                                    trial = col_integer(), answers = col_integer(),
                                    abs_error = col_double()))
points <- points[points$answers > 0, ]
pooled <- read_csv("curves.csv", show_col_types = FALSE, na = "",
                   col_types = cols(.default = col_character()))
pooled <- pooled[pooled$learner == "participants", ]
step <- 0.05 + 1e-9

predictor <- function(answers, model) {
  if (model == "exponential") answers else log(answers)
}

fit_mixed <- function(d, model) {
  d$log_error <- log(d$abs_error)
  d$x <- predictor(d$answers, model)
  control <- lmerControl(check.conv.singular = "ignore")
  effects <- "intercept and slope"
  fit <- tryCatch(lmer(log_error ~ x + (1 + x | participant), data = d, REML = FALSE,
                       control = control), error = function(e) NULL)
  if (is.null(fit) || isSingular(fit)) {
    effects <- "intercept"
    fit <- tryCatch(lmer(log_error ~ x + (1 | participant), data = d, REML = FALSE,
                         control = control), error = function(e) NULL)
  }
  if (is.null(fit)) {
    return(NULL)
  }
  coefficients <- summary(fit)$coefficients
  list(parameter = -coefficients["x", "Estimate"], se = coefficients["x", "Std. Error"],
       effects = effects)
}

rows <- list()
for (level in sort(unique(points$epsilon))) {
  for (condition in c("active", "yoked", "random")) {
    d <- points[abs(points$epsilon - level) < 1e-9 & points$study_condition == condition, ]
    if (nrow(d) == 0) {
      next
    }
    medians <- aggregate(abs_error ~ answers, data = d, FUN = median)
    medians <- medians[medians$abs_error > step, ]
    if (nrow(medians) < 2) {
      next
    }
    above <- d[d$answers %in% medians$answers, ]
    above$abs_error <- pmax(above$abs_error, 0.025)
    for (model in c("exponential", "power_law")) {
      curve <- -unname(coef(lm(log(medians$abs_error) ~
                               predictor(medians$answers, model)))[2])
      mixed <- NULL
      if (nrow(above) >= 3 && length(unique(above$answers)) >= 2 &&
          length(unique(above$participant)) >= 2) {
        mixed <- fit_mixed(above, model)
      }
      p <- pooled[abs(as.numeric(pooled$epsilon) - level) < 1e-9 &
                  pooled$condition == condition & pooled$model == model, ]
      rows[[length(rows) + 1]] <- data.frame(
        epsilon = level, condition = condition, model = model,
        participants = length(unique(d$participant)), counts = nrow(medians),
        estimates = nrow(above),
        random_effects = if (is.null(mixed)) NA else mixed$effects,
        mixed_parameter = if (is.null(mixed)) NA else round(mixed$parameter, 4),
        mixed_se = if (is.null(mixed)) NA else round(mixed$se, 4),
        curve_parameter = round(curve, 4),
        pooled_parameter = if (nrow(p) == 1) as.numeric(p$parameter) else NA,
        pooled_ci_low = if (nrow(p) == 1) as.numeric(p$ci_low) else NA,
        pooled_ci_high = if (nrow(p) == 1) as.numeric(p$ci_high) else NA)
    }
  }
}

if (length(rows) == 0) {
  cat("No condition has a median error above one step at two counts of answers: nothing",
      "to fit.\n")
  quit(status = 0)
}
table <- do.call(rbind, rows)
write_csv(table, "mixed_models.csv", na = "")
cat("Learning curves: the report's fit worked out again (curve_parameter, against",
    "pooled_parameter)\nand with participant random effects (lme4, maximum likelihood;",
    "mixed_parameter and its\nstandard error). parameter: the rate per answer (exponential)",
    "or the exponent (power_law).\n\n")
print(table, row.names = FALSE)
)R");
}

// The names are fixed points: the R script opens curves.csv and curve_points.csv from the folder
// it runs in. The curve points are passed on as the text AnalyseStudy wrote, while the other
// tables are laid out here.
std::vector<std::pair<QString, QByteArray>> StudyAnalysisTables(const StudyAnalysis& analysis) {
    return {{QStringLiteral("comparison.csv"), ComparisonCsv(analysis.finals)},
            {QStringLiteral("tests.csv"), TestsCsv(analysis.comparisons)},
            {QStringLiteral("curves.csv"), CurvesCsv(analysis.fits)},
            {QStringLiteral("curve_points.csv"), analysis.curvePointsCsv},
            {QStringLiteral("participant_fits.csv"), ParticipantFitsCsv(analysis.participantFits)},
            {QStringLiteral("analysis.R"), AnalysisScript()},
            {QStringLiteral("README.txt"), StudyTablesDictionary()}};
}

// The first four tables are made from `study` as given, with no cut to first sessions here,
// whereas those of the analysis rest on first sessions and first trials. `analysis` should come
// from the same study, or the two halves of the report would disagree.
std::vector<std::pair<QString, QByteArray>> StudyReportTables(const std::vector<StudyTrials>& study,
                                                              const StudyAnalysis& analysis,
                                                              const QString& base) {
    std::vector<std::pair<QString, QByteArray>> tables = {
        {QStringLiteral("trials.csv"), StudyTrialsCsv(study, base)},
        {QStringLiteral("estimates.csv"), StudyEstimatesCsv(study)},
        {QStringLiteral("events.csv"), StudyEventsCsv(study, base)},
        {QStringLiteral("answers.csv"), StudyAnswersCsv(study)}};
    for (auto& table : StudyAnalysisTables(analysis)) {
        tables.push_back(std::move(table));
    }
    return tables;
}

// Gives an empty string when there is no problem. The test is on where the path really leads, so a
// folder named "simulated" that points into data is caught although its name looks right. The
// message shows the resolved path to make that visible.
QString SimulationFolderProblem(const QString& studyFolder) {
    const QString parent = studyFolder + QStringLiteral("/simulated");
    const QString data = studyFolder + QStringLiteral("/data");
    if (IsInside(parent, data)) {
        return QStringLiteral(
                   "%1 leads to %2 (%3), where the real participants' data are: "
                   "simulated runs are not written there.")
            .arg(parent, data, ResolvedPath(parent));
    }
    return {};
}

// A single repeat goes straight into the output folder; of several, number 3 goes into repeat-3
// beneath it.
QString RepeatFolder(const QString& out, int k, int repeats) {
    return repeats == 1 ? out : out + QStringLiteral("/repeat-%1").arg(k);
}

// Builds a complete study folder in `home`, simulates in it and, if asked, reads the final errors
// back. The steps depend on each other in that order, and the first failure ends the work with its
// reason in `problem`; what was written until then stays on the disk.
StudyRepeat SimulateRepeat(const QString& studyFolder,
                           const std::vector<StudyParticipant>& participants, const QString& home,
                           int repeat, const LearnerChoice& learner, bool rest, bool keepFinals,
                           Findings& findings) {
    StudyRepeat result;
    // The table with this repeat's seeds is what is written, simulated and read back. The
    // untouched `participants` is needed only for questions about the real study.
    const std::vector<StudyParticipant> table = Reseeded(participants, repeat);
    if (!QDir().mkpath(home)) {
        result.problem = QStringLiteral("the folder %1 cannot be made.").arg(home);
        return result;
    }
    // The settings come from the real study and the table is the reseeded one, so the new folder
    // describes the study as it is simulated.
    for (const auto& [name, content] :
         {std::pair{QStringLiteral("participants.csv"), ParticipantsCsv(table)},
          std::pair{QStringLiteral("study.json"),
                    StudySettingsJson(ReadStudySettings(studyFolder))}}) {
        const QString path = home + QLatin1Char('/') + name;
        if (const QString problem = WriteWholeFile(path, content); !problem.isEmpty()) {
            result.problem = QStringLiteral("%1 cannot be written: %2").arg(path, problem);
            return result;
        }
    }
    if (rest) {
        for (const StudyParticipant& p : participants) {
            // Asked of the real study with its own table, since it is the real records that show
            // who is done. Those participants are carried over before SimulateStudy works in the
            // same folder.
            if (StateOf(studyFolder, p, participants) != ParticipantState::Done) {
                continue;
            }
            if (const QString why = CopyParticipant(studyFolder, home, p.id); !why.isEmpty()) {
                result.problem = why;
                return result;
            }
            ++result.copied;
        }
    }
    result.simulation = SimulateStudy(table, home, learner);
    if (!result.simulation.problem.isEmpty()) {
        result.problem = result.simulation.problem;
        return result;
    }
    if (keepFinals) {
        // The errors are read from the files just written and not taken from the simulation in
        // memory, so a simulated study goes through the same reading as a real one. Anything
        // noticed on the way is added to `findings`.
        result.finals = FinalErrors(ReadStudyTrials(home, table, findings));
    }
    return result;
}

}  // namespace bl
