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
#include <QStringList>

namespace bl {

using namespace analysis;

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
    std::vector<std::size_t> rank(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        rank[i] = static_cast<std::size_t>(
            std::lower_bound(distinct.begin(), distinct.end(), values[i]) - distinct.begin());
    }
    std::vector<int> counts(distinct.size());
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
                f.participants.push_back(s->participant.id);
                f.partners.push_back(s->participant.partner);
                f.errors.push_back(ErrorHundredths(t.estimates.back().estimate, t.x));
            }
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
                // Each yoked participant against the partner whose answers they saw, found by
                // id at once (the first active participant of that id, as in the table).
                QHash<QString, std::size_t> activeAt;
                for (std::size_t i = active.participants.size(); i-- > 0;) {
                    activeAt.insert(active.participants[i], i);
                }
                std::vector<double> differences;
                for (std::size_t i = 0; i < other.errors.size(); ++i) {
                    if (const auto at = activeAt.constFind(other.partners[i]);
                        at != activeAt.constEnd()) {
                        differences.push_back(other.errors[i] - active.errors[*at]);
                    }
                }
                c.pairs = static_cast<int>(differences.size());
                if (differences.empty()) {
                    continue;
                }
                c.test = stats::SignedRank(differences);
                c.difference = stats::Median(differences) / 100.0;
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
            c.found = !std::isnan(c.test.p) && c.test.p < 0.05 && c.test.z > 0;
            out.push_back(c);
        }
    }
    return out;
}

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

const char* CurveModelName(CurveModel model) {
    return model == CurveModel::Exponential ? "exponential" : "power_law";
}

double TheoryOf(StudyCondition condition, CurveModel model, double epsilon) {
    if (model == CurveModel::Exponential && condition != StudyCondition::Random) {
        return -std::log(0.5 + std::sqrt(epsilon * (1.0 - epsilon)));
    }
    if (model == CurveModel::PowerLaw && condition == StudyCondition::Random) {
        return 1.0;
    }
    return std::nan("");
}

std::vector<CurveFit> FitCurves(StudyCondition condition, double epsilon, bool ideal,
                                const std::vector<CurvePoint>& points) {
    std::vector<CurveFit> fits;
    const CurveGroups groups = ByGroup(points);
    const std::vector<int> all = AllOf(groups.of.size());
    const std::vector<std::pair<int, double>> curve = MedianCurve(groups, all);
    if (curve.size() < 2) {
        return fits;
    }
    using Curve = std::vector<std::pair<int, double>>;
    // The median curves without each participant in turn, and of the bootstrap's resamples:
    // drawn once, both models fitted to each.
    std::vector<Curve> without;
    if (groups.of.size() >= 2) {
        without = MedianCurvesWithoutEach(groups);
    }
    std::vector<Curve> resampled;
    if (groups.of.size() >= static_cast<std::size_t>(kFewestForInterval)) {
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
        fit.parameter = -line.slope;
        fit.intercept = line.intercept;
        fit.aic = stats::Aic(line);
        fit.theory = TheoryOf(condition, model, epsilon);
        // Leave each participant out: how far the curve fitted to the others lies from the
        // median curve of all, at the counts fitted.
        fit.looMse = std::nan("");
        double sum = 0.0;
        int n = 0;
        for (const Curve& others : without) {
            const stats::LineFit fitted = FitOfCurve(model, others);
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
                if (const double p = -FitOfCurve(model, c).slope; !std::isnan(p)) {
                    parameters.push_back(p);
                }
            }
            fit.interval = stats::PercentileInterval(std::move(parameters));
        }
        fits.push_back(fit);
    }
    if (std::isfinite(fits[0].aic) && std::isfinite(fits[1].aic)) {
        fits[fits[0].aic <= fits[1].aic ? 0 : 1].preferred = true;
    }
    return fits;
}

namespace {

// The ideal learner of a condition at a level, run on its participants' settings in turn.
void AddIdeal(StudyCondition condition, double epsilon,
              const std::vector<const StudyTrials*>& members, int levelIndex, IdealCurves& ideal) {
    std::vector<const StudyTrials*> runnable;
    for (const StudyTrials* s : members) {
        if (FirstTrialOf(*s) != nullptr) {
            runnable.push_back(s);
        }
    }
    if (runnable.empty()) {
        return;
    }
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
            const uint64_t seed =
                1 + static_cast<uint64_t>(r) + 100'000ULL * static_cast<uint64_t>(stream);
            return IdealLearnerRun(queries, Hundredths(t.x), epsilon, nq, blocks, seed);
        });
    std::map<int, std::vector<int>> byAnswers;
    std::vector<CurvePoint> points;
    for (int r = 0; r < runs; ++r) {
        const StudyTrials& s = *runnable[static_cast<std::size_t>(r) % runnable.size()];
        const int nq = std::max(1, s.participant.nq);
        const std::vector<int>& errors = runErrors[static_cast<std::size_t>(r)];
        for (std::size_t b = 0; b < errors.size(); ++b) {
            const int answers = static_cast<int>(b + 1) * nq;
            byAnswers[answers].push_back(errors[b]);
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
    std::vector<stats::Point> fitted;
    for (const CurvePoint& p : points) {
        if (p.answers > 0 && p.errorHundredths > kStepHundredths) {
            fitted.push_back({XOf(model, p.answers), std::log(p.errorHundredths / 100.0)});
        }
    }
    return -stats::FitLine({&fitted}).slope;
}

}  // namespace

StudyAnalysis AnalyseStudy(const std::vector<StudyTrials>& whole) {
    const std::vector<StudyTrials> study = FirstSessions(whole);
    StudyAnalysis analysis;
    analysis.participants = static_cast<int>(study.size());
    analysis.levels = EpsilonLevels(study);
    analysis.finals = FinalErrors(study);
    analysis.comparisons = CompareConditions(analysis.finals);
    analysis.curves = ErrorCurves(study);
    // Written a row at a time: a study of thousands has hundreds of thousands of points.
    CsvWriter points(CsvColumns({"participant", "study_condition", "session", "epsilon",
                                 "simulated", "trial", "answers", "abs_error"},
                                {"participant"}));
    for (std::size_t level = 0; level < analysis.levels.size(); ++level) {
        const double epsilon = analysis.levels[level];
        for (const StudyCondition condition : kConditions) {
            const std::vector<const StudyTrials*> members = Members(study, condition, epsilon);
            if (members.empty()) {
                continue;
            }
            std::vector<CurvePoint> all;
            for (std::size_t g = 0; g < members.size(); ++g) {
                const StudyTrials& s = *members[g];
                std::vector<CurvePoint> own;
                // Each participant's first trial, as the final errors.
                if (FirstTrialOf(s) != nullptr) {
                    const TrialRecord& t = s.trials.front();
                    for (const auto& [answers, error] : EstimatesOf(t)) {
                        own.push_back({static_cast<int>(g), answers, error});
                        points.Row(Cells()
                                   << s.participant.id << StudyConditionName(condition)
                                   << QByteArray::number(s.session) << Level(epsilon)
                                   << Bool(s.simulated) << QByteArray::number(t.trial)
                                   << QByteArray::number(answers) << Number(error / 100.0, 2));
                    }
                }
                ParticipantFit pf;
                pf.participant = s.participant.id;
                pf.session = s.session;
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
            AddIdeal(condition, epsilon, members, static_cast<int>(level), analysis.ideal);
        }
    }
    analysis.curvePointsCsv = points.text();
    analysis.queries = AnalyseQueries(whole, analysis.levels);
    analysis.fits.insert(analysis.fits.end(), analysis.ideal.fits.begin(),
                         analysis.ideal.fits.end());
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
