/*
 * Turns the trials of a study into its results: final errors per condition and epsilon level,
 * tests between conditions, error curves with their fits, the same for ideal learners, and
 * warnings on what is thin or unfitted. AnalyseStudy drives it: it keeps the first sessions,
 * builds the finals, compares them, then goes level by level to write the curve points and fit the
 * curves. Errors are held as whole hundredths, so that zero and ties are exact, and are divided by
 * 100 where they are reported. Resampling uses fixed seeds, so the same study gives the same
 * numbers again.
 */
#include "core/study/StudyAnalysis.h"

#include "core/study/AnalysisSupport.h"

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
#include <QHash>
#include <QLocale>
#include <QStringList>

namespace bl {

using namespace analysis;

// Works in whatever unit the values have and does not scale them. With no values the median is NaN
// and n is 0; below kFewestForInterval only the median and n are set, and the interval stays as
// constructed.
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
    // Maps each value to its index in `distinct`, so that counting a draw is one array step
    // instead of a search. The values 3, 0, 0, 5 have the distinct values 0, 3, 5 and the ranks 1,
    // 0, 0, 2.
    std::vector<std::size_t> rank(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        rank[i] = static_cast<std::size_t>(
            std::lower_bound(distinct.begin(), distinct.end(), values[i]) - distinct.begin());
    }
    std::vector<int> counts(distinct.size());
    // Walks the running total of the counts until it passes k. With the values 3, 0, 0, 5 and the
    // draws 0, 0, 1, 3 the counts are 1, 2, 1: for k = 1 the total goes 1, then 3, so the answer
    // is the second distinct value, 3.
    const auto nth = [&](std::size_t k) {  // the k-th smallest, from 0
        std::size_t seen = 0;
        for (std::size_t v = 0; v < counts.size(); ++v) {
            seen += static_cast<std::size_t>(counts[v]);
            if (seen > k) {
                return distinct[v];
            }
        }
        // Reached only when k is not below the number of draws counted; the callers ask for the
        // middle of a full resample, so the loop answers them.
        return distinct.back();
    };
    const std::size_t half = values.size() / 2;
    result.interval = stats::PercentileInterval(
        stats::Bootstrap(result.n, kResamples, seed, [&](const std::vector<int>& drawn) {
            // `counts` is one buffer used again by each resample: it must be cleared first, and
            // two resamples must not be counted at the same time.
            std::fill(counts.begin(), counts.end(), 0);
            for (const int d : drawn) {
                ++counts[rank[static_cast<std::size_t>(d)]];
            }
            // An odd size has one middle value, an even size the mean of two: with 5 values it is
            // nth(2), with 4 it is the mean of nth(1) and nth(2).
            return values.size() % 2 == 1 ? nth(half) : (nth(half - 1) + nth(half)) / 2.0;
        }));
    return result;
}

// Epsilons are grouped by LevelKey and not by comparing doubles, so values that differ only by
// rounding below the key fall in one level. The map puts the levels in ascending key order, and
// emplace keeps the first epsilon met for a key. The position in this list also enters the seeds
// of the ideal learners.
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

// Gives one entry for each level and condition that has a final estimate, levels first, then the
// order of kConditions. A group without one is left out, so callers must look entries up by
// condition and level, not by position.
std::vector<ConditionFinals> FinalErrors(const std::vector<StudyTrials>& study) {
    std::vector<ConditionFinals> all;
    for (const double epsilon : EpsilonLevels(study)) {
        for (const StudyCondition condition : kConditions) {
            ConditionFinals f;
            f.condition = condition;
            f.epsilon = epsilon;
            for (const StudyTrials* s : Members(study, condition, epsilon)) {
                if (FirstTrialOf(*s) == nullptr) {
                    continue;
                }
                const TrialRecord& t = s->trials.front();
                // These three lists run in parallel: index i is the same participant in each.
                // CompareConditions relies on this to find the partner of a yoked error, so a
                // participant is added to all three or to none.
                f.participants.push_back(s->participant.id);
                f.partners.push_back(s->participant.partner);
                f.errors.push_back(ErrorHundredths(t.estimates.back().estimate, t.x));
            }
            if (f.errors.empty()) {
                continue;
            }
            // Errors are whole hundredths here, so an exact hit is a plain comparison with 0, with
            // no tolerance needed.
            f.exactHits = static_cast<int>(std::count(f.errors.begin(), f.errors.end(), 0));
            f.exactShare = stats::WilsonInterval(f.exactHits, static_cast<int>(f.errors.size()));
            f.median = MedianOfHundredths(f.errors, 1);
            all.push_back(std::move(f));
        }
    }
    return all;
}

namespace {

// Holm's adjustment over the levels, each other condition a family of its own; then what is
// found at alpha.
void AdjustOverLevels(std::vector<Comparison>& comparisons) {
    for (const StudyCondition other : {StudyCondition::Yoked, StudyCondition::Random}) {
        std::vector<Comparison*> family;
        std::vector<double> p;
        // Comparisons whose p is NaN stay out of the family, so they do not make the adjustment of
        // the others stricter. The family holds pointers into `comparisons`, which must not grow
        // or be reordered meanwhile.
        for (Comparison& c : comparisons) {
            if (c.other == other && !std::isnan(c.test.p)) {
                family.push_back(&c);
                p.push_back(c.test.p);
            }
        }
        // The smallest p is multiplied by the family's size, the next by one less, and no result
        // falls below the one before. For 0.01, 0.03 and 0.04 this gives 0.03, 0.06 and 0.06, so
        // at alpha 0.05 only the first can be found.
        const std::vector<double> adjusted = stats::Holm(p);
        for (std::size_t i = 0; i < family.size(); ++i) {
            family[i]->holmP = adjusted[i];
        }
    }
    for (Comparison& c : comparisons) {
        if (std::isnan(c.test.p)) {
            c.holmP = std::nan("");
        }
        // A small p is not enough: the test is two-way in what it may show, so z must also be
        // above 0 before the comparison counts as found. A NaN p gives a NaN holmP and is never
        // found.
        c.found = !std::isnan(c.holmP) && c.holmP < c.alpha && c.test.z > 0;
    }
}

}  // namespace

// Pairs the active group of each level with the other groups at that level. Differences are the
// other condition's error minus the active one's, so a positive number means the active
// participants ended closer. With `resamples` at 0 the tests are still made, but no interval is.
std::vector<Comparison> CompareConditions(const std::vector<ConditionFinals>& finals, int resamples,
                                          double alpha) {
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
                // Each yoked participant against the partner whose answers they saw, found by
                // id at once (the first active participant of that id, as in the table).
                QHash<QString, std::size_t> activeAt;
                // Goes from last to first because insert replaces an earlier entry: for the ids
                // P1, P2, P1 the index kept for P1 is 0, the first one.
                for (std::size_t i = active.participants.size(); i-- > 0;) {
                    activeAt.insert(active.participants[i], i);
                }
                std::vector<double> differences;
                for (std::size_t i = 0; i < other.errors.size(); ++i) {
                    if (const auto at = activeAt.constFind(other.partners[i]);
                        at != activeAt.constEnd()) {
                        // Both errors are in hundredths: a yoked error of 12 against a partner's 5
                        // gives 7, reported as 0.07. A yoked participant whose partner has no
                        // final at this level adds no pair.
                        differences.push_back(other.errors[i] - active.errors[*at]);
                    }
                }
                c.pairs = static_cast<int>(differences.size());
                // With no pair there is nothing to test, so this level gets no yoked comparison in
                // the result at all.
                if (differences.empty()) {
                    continue;
                }
                c.test = stats::SignedRank(differences);
                c.difference = stats::Median(differences) / 100.0;
                // Whole pairs are drawn, not the two errors apart, so each resample keeps the link
                // between a yoked participant and their partner.
                if (resamples > 0 && c.pairs >= kFewestForInterval) {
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
                // samples and the reported difference is that of their medians, not a median of
                // differences. `pairs` is not set here.
                const std::vector<double> a = AsDoubles(active.errors);
                const std::vector<double> b = AsDoubles(other.errors);
                c.test = stats::MannWhitney(a, b);
                c.difference = (stats::Median(b) - stats::Median(a)) / 100.0;
                if (resamples > 0 && c.active >= kFewestForInterval &&
                    c.others >= kFewestForInterval) {
                    // The difference of the medians of resamples of each group.
                    std::mt19937_64 random(7);
                    std::vector<double> differences;
                    std::vector<double> ra(a.size());
                    std::vector<double> rb(b.size());
                    // Each group is drawn with replacement at its own size. Both take their
                    // numbers from one generator, the active group first, so changing the order of
                    // the draws changes the interval.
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
            c.alpha = alpha;
            out.push_back(c);
        }
    }
    // Must come after the last comparison is added: the adjustment depends on how many levels a
    // family has, and it reads the alpha stored in each.
    AdjustOverLevels(out);
    return out;
}

// Collects, for each number of answers given, the errors of all participants who have an estimate
// at that point. Participants with fewer answers simply add nothing to the later points, so the
// points of one curve may rest on different numbers of people.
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

namespace {

// The ideal learner of a condition at a level, run on its participants' settings in turn.
void AddIdeal(StudyCondition condition, double epsilon,
              const std::vector<const StudyTrials*>& members, int levelIndex,
              const CurveWindow& window, IdealCurves& ideal) {
    std::vector<const StudyTrials*> runnable;
    for (const StudyTrials* s : members) {
        if (FirstTrialOf(*s) != nullptr) {
            runnable.push_back(s);
        }
    }
    if (runnable.empty()) {
        return;
    }
    // At least one run for each participant, so that everyone's settings are used. Runs take the
    // participants in turn: with 3 of them, runs 0, 3 and 6 use the first one's x, Nq and
    // Nmaxblock.
    const int runs = std::max(kIdealRuns, static_cast<int>(runnable.size()));
    const IdealQueries queries =
        condition == StudyCondition::Random ? IdealQueries::Uniform : IdealQueries::Bisection;
    // Each run has a seed of its own: the runs are made on several threads, then gathered in
    // order.
    const std::vector<std::vector<int>> runErrors =
        MapInParallel<std::vector<int>>(static_cast<std::size_t>(runs), [&](std::size_t r) {
            const StudyTrials& s = *runnable[r % runnable.size()];
            const TrialRecord& t = s.trials.front();
            const int nq = std::max(1, s.participant.nq);
            const int blocks = std::max(1, s.participant.nmaxblock);
            // Active and yoked share their ideal learner, run for run: on equal information
            // they are one learner.
            const int stream = levelIndex * 2 + (queries == IdealQueries::Uniform ? 1 : 0);
            // The level and the kind of queries pick a block of 100,000 seeds, and the run picks
            // one within it. Run 4 at level index 1 has the seed 200,005 with bisection and
            // 300,005 with uniform queries. Blocks stay apart only while there are no more than
            // 100,000 runs.
            const uint64_t seed =
                1 + static_cast<uint64_t>(r) + 100'000ULL * static_cast<uint64_t>(stream);
            return IdealLearnerRun(queries, Hundredths(t.x), epsilon, nq, blocks, seed);
        });
    std::map<int, std::vector<int>> byAnswers;
    std::vector<CurvePoint> points;
    // Gathered in run order, whatever order the threads finished in. The participant is found by
    // the same remainder as when the run was made; the two must stay alike, or the errors would be
    // put at another participant's answer counts.
    for (int r = 0; r < runs; ++r) {
        const StudyTrials& s = *runnable[static_cast<std::size_t>(r) % runnable.size()];
        const int nq = std::max(1, s.participant.nq);
        const std::vector<int>& errors = runErrors[static_cast<std::size_t>(r)];
        for (std::size_t b = 0; b < errors.size(); ++b) {
            // Errors come one per block, so index b stands for the answers of b + 1 whole blocks:
            // with an Nq of 3, index 2 is 9 answers.
            const int answers = static_cast<int>(b + 1) * nq;
            byAnswers[answers].push_back(errors[b]);
            points.push_back({r, answers, errors[b]});
        }
    }
    ideal.curves.push_back(CurveOf(condition, epsilon, byAnswers));
    for (const CurveFit& fit : FitCurves(condition, epsilon, true, points, window)) {
        ideal.fits.push_back(fit);
    }
}

}  // namespace

namespace {

// A condition at a level: its participants' estimates into curve_points.csv and their own
// fits, the condition's curve fitted over the level's window, and its ideal learner's.
void AnalyseCondition(const std::vector<const StudyTrials*>& members, StudyCondition condition,
                      double epsilon, int level, const CurveWindow& window, CsvWriter& points,
                      StudyAnalysis& analysis) {
    std::vector<CurvePoint> all;
    for (std::size_t g = 0; g < members.size(); ++g) {
        const StudyTrials& s = *members[g];
        std::vector<CurvePoint> own;
        // Each participant's first trial, as the final errors.
        if (FirstTrialOf(s) != nullptr) {
            const TrialRecord& t = s.trials.front();
            for (const auto& [answers, error] : EstimatesOf(t)) {
                // The index in `members` marks whose point it is, so that the fit of the condition
                // can tell its participants apart.
                own.push_back({static_cast<int>(g), answers, error});
                // The cells must keep the order of the columns that AnalyseStudy names when it
                // makes the writer.
                points.Row(Cells() << s.participant.id << StudyConditionName(condition)
                                   << QByteArray::number(s.session) << Level(epsilon)
                                   << Bool(s.simulated) << QByteArray::number(t.trial)
                                   << QByteArray::number(answers) << Number(error / 100.0, 2));
            }
        }
        // Also made for a participant without a usable first trial, from an empty list of points,
        // so participantFits has an entry for each member.
        ParticipantFit pf = ParticipantFitOf(own, window);
        pf.participant = s.participant.id;
        pf.session = s.session;
        pf.condition = condition;
        pf.epsilon = epsilon;
        pf.simulated = s.simulated;
        analysis.participantFits.push_back(pf);
        all.insert(all.end(), own.begin(), own.end());
    }
    for (CurveFit& fit : FitCurves(condition, epsilon, false, all, window)) {
        analysis.fits.push_back(std::move(fit));
    }
    // The ideal learner's fits go to analysis.ideal and not to analysis.fits, so that the
    // contrasts between conditions can be made from the participants' fits alone.
    AddIdeal(condition, epsilon, members, level, window, analysis.ideal);
}

// Reads analysis.fits only, so the ideal learner's fits are covered just because AnalyseStudy has
// appended them by then.
void WarnOfFits(StudyAnalysis& analysis) {
    for (const CurveFit& f : analysis.fits) {
        if (!f.Fitted()) {
            analysis.warnings.push_back(
                QStringLiteral("at epsilon %1 the %2 curve of %3 (%4 model, answers %5-%6) is "
                               "not fitted: %7.")
                    .arg(QString::fromLatin1(Level(f.epsilon)),
                         QString::fromLatin1(StudyConditionName(f.condition)),
                         f.ideal ? QStringLiteral("the ideal learner")
                                 : QStringLiteral("the participants"),
                         QString::fromLatin1(CurveModelName(f.model)),
                         QString::number(f.firstAnswers), QString::number(f.lastAnswers),
                         f.unfitted));
        }
    }
}

void WarnOfFinals(StudyAnalysis& analysis) {
    for (const ConditionFinals& f : analysis.finals) {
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
        // Only yoked comparisons have pairs to miss. With 10 yoked participants and 8 pairs, the
        // text says that 8 of 10 are compared.
        if (c.other == StudyCondition::Yoked && c.pairs < c.others) {
            analysis.warnings.push_back(
                QStringLiteral("at epsilon %1, %2 of %3 yoked participants are compared with "
                               "their partner: the others' partners have no final estimate "
                               "at that level.")
                    .arg(QString::fromLatin1(Level(c.epsilon)), QString::number(c.pairs),
                         QString::number(c.others)));
        }
    }
}

}  // namespace

// The order of the steps matters: comparisons need the finals, the fits need the levels, and the
// contrasts need the fits. Everything but the query analysis uses first sessions only, so that a
// participant with several sessions counts once.
StudyAnalysis AnalyseStudy(const std::vector<StudyTrials>& whole, double alpha) {
    const std::vector<StudyTrials> study = FirstSessions(whole);
    StudyAnalysis analysis;
    analysis.participants = static_cast<int>(study.size());
    analysis.levels = EpsilonLevels(study);
    analysis.finals = FinalErrors(study);
    analysis.comparisons = CompareConditions(analysis.finals, kResamples, alpha);
    analysis.curves = ErrorCurves(study);
    // Written a row at a time: a study of thousands has hundreds of thousands of points.
    CsvWriter points(CsvColumns({"participant", "study_condition", "session", "epsilon",
                                 "simulated", "trial", "answers", "abs_error"},
                                {"participant"}));
    for (std::size_t level = 0; level < analysis.levels.size(); ++level) {
        const double epsilon = analysis.levels[level];
        // Holds pointers into `study`, which must stay unchanged while the levels are worked
        // through.
        std::vector<const StudyTrials*> atLevel;
        for (const StudyCondition condition : kConditions) {
            for (const StudyTrials* s : Members(study, condition, epsilon)) {
                atLevel.push_back(s);
            }
        }
        // The window comes from the design of the level as a whole, before any answer.
        const CurveWindow window = WindowOfDesign(atLevel);
        for (const StudyCondition condition : kConditions) {
            const std::vector<const StudyTrials*> members = Members(study, condition, epsilon);
            if (!members.empty()) {
                AnalyseCondition(members, condition, epsilon, static_cast<int>(level), window,
                                 points, analysis);
            }
        }
    }
    analysis.curvePointsCsv = points.text();
    // Given `whole`, not `study`: the query analysis sees the later sessions too.
    analysis.queries = AnalyseQueries(whole, analysis.levels);
    // Has to run before the ideal learner's fits are appended below, or they would enter the
    // contrasts as if they were participants' fits.
    analysis.contrasts = ConditionContrasts(analysis.fits);
    analysis.fits.insert(analysis.fits.end(), analysis.ideal.fits.begin(),
                         analysis.ideal.fits.end());
    // The warnings come last, when the finals, the comparisons and both kinds of fits are in
    // place.
    WarnOfFinals(analysis);
    WarnOfFits(analysis);
    return analysis;
}

// Reads the number by the C locale, whatever the system's language is. `problem` is written only
// on failure and must then point to a string; on success it is left as it was.
std::optional<double> AlphaFrom(const QString& text, QString* problem) {
    bool ok = false;
    const double alpha = QLocale::c().toDouble(text, &ok);
    // Written as a negated range so that NaN is refused too: each comparison with NaN is false, so
    // testing for alpha <= 0 or alpha >= 1 would let it through. The ends 0 and 1 are refused as
    // well.
    if (!ok || !(alpha > 0.0 && alpha < 1.0)) {
        *problem = QStringLiteral(
                       "--alpha %1: alpha is a number above 0 and below 1, with a "
                       "decimal point (0.05)")
                       .arg(text);
        return std::nullopt;
    }
    return alpha;
}

QString StudyDesignSummary(const std::vector<StudyTrials>& whole) {
    const std::vector<StudyTrials> study = FirstSessions(whole);
    if (study.empty()) {
        return {};
    }
    // Gives one number when all participants agree, else the smallest and largest: deltas of 0.01
    // and 0.05 read "0.01 to 0.05". It starts from study.front(), so it needs the check for an
    // empty study above.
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
    // Epsilons are listed one by one rather than as a range, because each level is analysed on its
    // own.
    QStringList levels;
    for (const double e : EpsilonLevels(study)) {
        levels << QString::number(e, 'g', 6);
    }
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

// Counts people, not sessions, by going through first sessions only. A simulated one without a
// learner's name is counted but adds no name. `learners` gets each name once, in the order met,
// and says "not recorded" also when nobody is simulated, so callers should look at the count
// first.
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

}  // namespace bl
