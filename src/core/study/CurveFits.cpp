// The learning curves' fits (curves.csv, participant_fits.csv) and the condition contrasts
// drawn from them (contrasts.csv): every model over the level's window, on every estimate in
// it, the grid's floor in the likelihood (CurveModels.h).

#include "core/study/StudyAnalysis.h"

#include "core/study/AnalysisSupport.h"
#include "core/study/CurveModels.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace bl {

using namespace analysis;

namespace {

// The estimates of a curve in its window as cells (the distinct answer counts and errors), and
// how many of each every group (participant or run) has.
struct CurveCells {
    std::vector<curves::Cell> cells;                      // weight: over every group
    // A group's place here is its rank among the group numbers with an estimate in the window, not
    // the number itself; draws and left-out groups use the same places.
    std::vector<std::vector<std::pair<int, double>>> of;  // by group: (cell, estimates)
    std::vector<int> answers;                             // the counts with an estimate, rising
    int exact = 0;
    int estimates = 0;
};

// Points that share both answer count and error fall into one cell, so a fit costs one term per
// distinct pair. Group 7 with (12, 0) and group 9 with (12, 0) and (24, 5) give two cells of
// weights 2 and 1, with exact 2 and estimates 3.
CurveCells CellsOf(const std::vector<CurvePoint>& points, const CurveWindow& window) {
    CurveCells c;
    std::map<std::pair<int, int>, int> index;
    std::map<int, std::map<int, double>> byGroup;
    for (const CurvePoint& p : points) {
        // Both ends of the window belong to it. A first count of at least 1 also keeps out zero
        // answers, whose logarithm the power law could not take.
        if (p.answers < window.first || p.answers > window.last) {
            continue;
        }
        const auto key = std::make_pair(p.answers, p.errorHundredths);
        // The size is read before the push below, so a new key gets the index its cell is about to
        // take; a known key keeps its old one.
        auto [at, added] = index.emplace(key, static_cast<int>(c.cells.size()));
        if (added) {
            // The weight starts at zero because the count below includes this first point too.
            c.cells.push_back(curves::CellOf(p.answers, p.errorHundredths, 0.0));
            c.answers.push_back(p.answers);
        }
        c.cells[static_cast<std::size_t>(at->second)].weight += 1.0;
        byGroup[p.group][at->second] += 1.0;
        c.exact += p.errorHundredths == 0 ? 1 : 0;
        ++c.estimates;
    }
    for (const auto& [group, counts] : byGroup) {
        c.of.emplace_back(counts.begin(), counts.end());
    }
    // A count was pushed once for every distinct error seen at it, so repeats have to go before
    // the list can serve as the window's distinct counts.
    std::sort(c.answers.begin(), c.answers.end());
    c.answers.erase(std::unique(c.answers.begin(), c.answers.end()), c.answers.end());
    return c;
}

// The cells of the groups drawn (a group drawn twice counts twice), or of all but `left`.
std::vector<curves::Cell> Weighted(const CurveCells& c, const std::vector<double>& times) {
    std::vector<double> weight(c.cells.size());
    for (std::size_t g = 0; g < c.of.size(); ++g) {
        for (const auto& [cell, n] : c.of[g]) {
            // With times {2, 0}, a cell that the first group hit three times weighs 6, and one
            // that only the second group hit weighs 0 and is dropped below.
            weight[static_cast<std::size_t>(cell)] += times[g] * n;
        }
    }
    std::vector<curves::Cell> out;
    for (std::size_t i = 0; i < weight.size(); ++i) {
        if (weight[i] > 0.0) {
            out.push_back(c.cells[i]);
            out.back().weight = weight[i];
        }
    }
    return out;
}

// One group's estimates alone, with their own multiplicities, for scoring it under a fit that did
// not see it.
std::vector<curves::Cell> GroupCells(const CurveCells& c, std::size_t g) {
    std::vector<double> times(c.of.size());
    times[g] = 1.0;
    return Weighted(c, times);
}

// A fit that says something about the curve, or nothing.
std::optional<curves::ModelFit> Bounded(CurveModel model, const curves::ModelFit& fit,
                                        const std::vector<curves::Cell>& cells) {
    if (curves::UnboundedWhy(model, fit, cells) != nullptr) {
        return std::nullopt;
    }
    return fit;
}

// The bootstrap's resamples of whole groups, each fitted from the fit of all.
void Resample(CurveFit& fit, const CurveCells& c, const curves::ModelFit& all, uint64_t seed) {
    // Whole groups are drawn, not single estimates, because the estimates of one group belong
    // together and would make the interval too narrow if treated as independent.
    const std::vector<std::vector<int>> draws =
        stats::BootstrapDraws(static_cast<int>(c.of.size()), kResamples, seed);
    fit.draws = MapInParallel<std::pair<double, double>>(draws.size(), [&](std::size_t r) {
        std::vector<double> times(c.of.size());
        for (const int g : draws[r]) {
            times[static_cast<std::size_t>(g)] += 1.0;
        }
        const std::vector<curves::Cell> cells = Weighted(c, times);
        // Starting from the fit of all the groups skips the search for a start. It needs a bounded
        // fit there, since the logarithm of its sigma is taken.
        const auto f = Bounded(fit.model, curves::FitModel(fit.model, cells, all), cells);
        // A resample without a bounded fit leaves a pair of NaN rather than nothing, so the draws
        // keep one entry per resample and can be paired by index in ConditionContrasts.
        return f ? std::make_pair(f->intercept, f->parameter)
                 : std::make_pair(std::nan(""), std::nan(""));
    });
    std::vector<double> parameters;
    for (const auto& [intercept, parameter] : fit.draws) {
        if (std::isfinite(parameter)) {
            parameters.push_back(parameter);
        }
    }
    fit.interval = stats::PercentileInterval(std::move(parameters));
}

// Each group left out in turn: minus the log likelihood of its estimates under the fit to the
// others, over every estimate.
double LeaveOneOut(CurveModel model, const CurveCells& c, const curves::ModelFit& all) {
    const std::vector<double> losses = MapInParallel<double>(c.of.size(), [&](std::size_t g) {
        std::vector<double> times(c.of.size(), 1.0);
        times[g] = 0.0;
        const std::vector<curves::Cell> others = Weighted(c, times);
        const auto f = Bounded(model, curves::FitModel(model, others, all), others);
        return f ? -curves::LogLikelihood(model, *f, GroupCells(c, g)) : std::nan("");
    });
    double sum = 0.0;
    for (const double loss : losses) {
        // One group that cannot be scored voids the whole loss: a mean over the remaining groups
        // would not compare with that of another model.
        if (!std::isfinite(loss)) {
            return std::nan("");
        }
        sum += loss;
    }
    // The mean is per estimate, not per group: losses of 6 and 10 from groups with 3 and 5
    // estimates give 16 / 8 = 2.
    return sum / c.estimates;
}

// Akaike weights and the preference over a curve's models, all of them fitted.
void Prefer(std::vector<CurveFit>& fits) {
    const bool all =
        std::all_of(fits.begin(), fits.end(), [](const CurveFit& f) { return f.Fitted(); });
    double lowest = std::nan("");
    for (const CurveFit& f : fits) {
        // Written as a negated comparison so that the initial NaN gives way to the first fitted
        // AIC.
        lowest = f.Fitted() && !(f.aic >= lowest) ? f.aic : lowest;
    }
    double sum = 0.0;
    for (CurveFit& f : fits) {
        if (f.Fitted()) {
            f.deltaAic = f.aic - lowest;
            // AICs of 100 and 104 give differences 0 and 4, terms 1 and 0.135, and so weights of
            // about 0.88 and 0.12. Models that were not fitted have no share in the sum.
            sum += std::exp(-f.deltaAic / 2.0);
        }
    }
    QString preference = QStringLiteral("none");
    for (CurveFit& f : fits) {
        if (!f.Fitted()) {
            continue;
        }
        f.akaikeWeight = std::exp(-f.deltaAic / 2.0) / sum;
        // Preferred means ahead of each other model by at least 2, which no two models can be at
        // once. The address test skips the model itself.
        const bool clear = std::all_of(fits.begin(), fits.end(), [&](const CurveFit& g) {
            return &g == &f || g.aic - f.aic >= 2.0;
        });
        if (all && fits.size() > 1 && clear) {
            f.preferred = true;
            preference = QLatin1String(CurveModelName(f.model));
        }
    }
    // Every row carries the same verdict, unfitted ones included, so this waits until all models
    // have been compared.
    for (CurveFit& f : fits) {
        f.preference = preference;
    }
}

// What theory says over the window, and over which answers it says it.
void Theorise(std::vector<CurveFit>& fits, const std::vector<int>& answers) {
    // The pointer stays good because the vector is only modified in place below, never resized.
    const CurveFit* plateau = nullptr;
    for (const CurveFit& f : fits) {
        if (f.model == CurveModel::PriorPlateau && f.Fitted()) {
            plateau = &f;
        }
    }
    for (CurveFit& f : fits) {
        f.theory = TheoryOf(f.condition, f.model, f.epsilon);
        if (std::isnan(f.theory)) {
            continue;
        }
        if (f.model == CurveModel::Exponential) {
            f.theoryHorizon = QStringLiteral("every count of answers: a rate guaranteed at least");
        } else if (plateau != nullptr && answers.size() >= 2) {
            // The limit exponent 1 is replaced by the log-log slope of 1/(b + answers) over the
            // counts that have estimates. With b = 10 and counts 10 and 20 it is log(30/20) / log
            // 2, about 0.58.
            f.theory = curves::PlateauExponent(plateau->parameter, answers);
            f.theoryHorizon =
                QStringLiteral(
                    "answers %1-%2: 1/(b + answers) with b %3 of the prior_plateau "
                    "fit (exponent 1 as answers grow without end)")
                    .arg(QString::number(f.firstAnswers), QString::number(f.lastAnswers),
                         QString::number(plateau->parameter, 'f', 2));
        } else {
            f.theoryHorizon = QStringLiteral("as answers grow without end");
        }
    }
}

int ConditionIndex(StudyCondition condition) {
    return condition == StudyCondition::Active ? 0 : condition == StudyCondition::Yoked ? 1 : 2;
}

}  // namespace

// Spans the smallest block size to the largest total of answers at the level. Designs of 12
// answers by 10 blocks and 6 by 15 give 6 to 120. An empty level gives 1 to 1.
CurveWindow WindowOfDesign(const std::vector<const StudyTrials*>& level) {
    CurveWindow window{0, 1};
    for (const StudyTrials* s : level) {
        const int nq = std::max(1, s->participant.nq);
        const int last = nq * std::max(1, s->participant.nmaxblock);
        // Zero stands for not set yet, which is unambiguous because nq is at least 1 here.
        window.first = window.first == 0 ? nq : std::min(window.first, nq);
        window.last = std::max(window.last, last);
    }
    window.first = std::max(window.first, 1);
    return window;
}

double TheoryOf(StudyCondition condition, CurveModel model, double epsilon) {
    if (model == CurveModel::Exponential && condition != StudyCondition::Random) {
        // At epsilon 0.1 the root is 0.3 and the rate -log 0.8, about 0.223 per answer; at 0.5 it
        // falls to 0. NaN from this function means that no prediction applies.
        return -std::log(0.5 + std::sqrt(epsilon * (1.0 - epsilon)));
    }
    if (model == CurveModel::PowerLaw && condition == StudyCondition::Random) {
        return 1.0;
    }
    return std::nan("");
}

std::vector<CurveModel> ModelsOf(StudyCondition condition) {
    if (condition == StudyCondition::Random) {
        return {CurveModel::Exponential, CurveModel::PowerLaw, CurveModel::PriorPlateau};
    }
    return {CurveModel::Exponential, CurveModel::PowerLaw};
}

std::vector<CurveFit> FitCurves(StudyCondition condition, double epsilon, bool ideal,
                                const std::vector<CurvePoint>& points, const CurveWindow& window) {
    const CurveCells c = CellsOf(points, window);
    // Checked before any fit, since the starting values divide by the total weight and an empty
    // window has none.
    const char* unfittable = curves::UnfittableWhy(c.cells);
    std::vector<CurveFit> fits;
    for (const CurveModel model : ModelsOf(condition)) {
        CurveFit fit;
        fit.condition = condition;
        fit.epsilon = epsilon;
        fit.ideal = ideal;
        fit.model = model;
        fit.participants = static_cast<int>(c.of.size());
        fit.points = c.estimates;
        fit.exact = c.exact;
        fit.firstAnswers = window.first;
        fit.lastAnswers = window.last;
        // NaN marks a value as not computed; whatever the steps below skip stays that way.
        for (double* v : {&fit.parameter, &fit.intercept, &fit.sigma, &fit.aic, &fit.deltaAic,
                          &fit.akaikeWeight, &fit.looLogLoss}) {
            *v = std::nan("");
        }
        const curves::ModelFit all =
            unfittable == nullptr ? curves::FitModel(model, c.cells) : curves::ModelFit{};
        // The earlier reason wins, so the default fit used for unfittable cells is never judged.
        const char* why =
            unfittable != nullptr ? unfittable : curves::UnboundedWhy(model, all, c.cells);
        if (why != nullptr) {
            fit.unfitted = QLatin1String(why);
        } else {
            fit.parameter = all.parameter;
            fit.intercept = all.intercept;
            fit.sigma = all.sigma;
            // Each model has three free parameters (intercept, parameter, sigma), so AIC
            // differences come from the likelihood alone. A log likelihood of -47 gives 6 + 94 =
            // 100.
            fit.aic = 2.0 * 3.0 - 2.0 * all.logLikelihood;
            if (c.of.size() >= 2) {
                fit.looLogLoss = LeaveOneOut(model, c, all);
            }
            if (c.of.size() >= static_cast<std::size_t>(kFewestForInterval)) {
                // The seed depends on condition and ideal but not on the model: yoked participants
                // get 1011 and their ideal counterpart 1511, for every model.
                const int seed = 11 + 1000 * ConditionIndex(condition) + (ideal ? 500 : 0);
                Resample(fit, c, all, static_cast<uint64_t>(seed));
            }
        }
        fits.push_back(std::move(fit));
    }
    // Both passes need the complete list: the preference compares all the AICs, and the power
    // law's theory reads b from the plateau fit.
    Prefer(fits);
    Theorise(fits, c.answers);
    return fits;
}

ParticipantFit ParticipantFitOf(const std::vector<CurvePoint>& own, const CurveWindow& window) {
    ParticipantFit pf;
    const CurveCells c = CellsOf(own, window);
    pf.rate = std::nan("");
    pf.exponent = std::nan("");
    if (curves::UnfittableWhy(c.cells) != nullptr) {
        return pf;
    }
    for (const CurveModel model : {CurveModel::Exponential, CurveModel::PowerLaw}) {
        // The two models are judged separately, so one value can be present while the other stays
        // NaN; points is set if either fit is bounded.
        if (const auto f = Bounded(model, curves::FitModel(model, c.cells), c.cells)) {
            (model == CurveModel::Exponential ? pf.rate : pf.exponent) = f->parameter;
            pf.points = c.estimates;
        }
    }
    return pf;
}

// Differences are other minus active. Rates of 0.03 and 0.05 give -0.02; with equal intercepts and
// an end of 100 answers the log error differs by 2, an error about 7.4 times as large for the
// other condition.
std::vector<Contrast> ConditionContrasts(const std::vector<CurveFit>& fits) {
    std::vector<Contrast> out;
    const auto exponential = [&](const CurveFit& f) {
        return !f.ideal && f.model == CurveModel::Exponential;
    };
    for (const CurveFit& active : fits) {
        if (!exponential(active) || active.condition != StudyCondition::Active) {
            continue;
        }
        for (const CurveFit& other : fits) {
            if (!exponential(other) || other.condition == StudyCondition::Active ||
                !SameLevel(other.epsilon, active.epsilon)) {
                continue;
            }
            // Both curves are read at the active curve's end, so the errors compared belong to the
            // same number of answers.
            const int end = active.lastAnswers;
            // Each term of a fit: the rate, or the log median error at the window's end.
            const auto rate = [](double, double parameter, int) { return parameter; };
            const auto atEnd = [](double intercept, double parameter, int n) {
                return intercept - parameter * n;
            };
            const auto add = [&](const char* term, auto of) {
                Contrast k;
                k.epsilon = active.epsilon;
                k.other = other.condition;
                k.term = term;
                k.atAnswers = end;
                k.estimate = std::nan("");
                // A contrast that cannot be made still gets its row, with the reason. If neither
                // curve is fitted, the active one is named.
                if (!active.Fitted() || !other.Fitted()) {
                    k.unfitted = QStringLiteral("the %1 exponential curve is not fitted")
                                     .arg(QLatin1String(StudyConditionName(
                                         active.Fitted() ? other.condition : active.condition)));
                    out.push_back(k);
                    return;
                }
                k.estimate = of(other.intercept, other.parameter, end) -
                             of(active.intercept, active.parameter, end);
                std::vector<double> differences;
                // Resamples are paired by index, and a pair counts only if both fits held. A curve
                // with too few groups has no draws, which leaves no differences.
                for (std::size_t r = 0; r < std::min(active.draws.size(), other.draws.size());
                     ++r) {
                    const auto& [ai, ap] = active.draws[r];
                    const auto& [oi, op] = other.draws[r];
                    if (std::isfinite(ap) && std::isfinite(op)) {
                        differences.push_back(of(oi, op, end) - of(ai, ap, end));
                    }
                }
                k.interval = stats::PercentileInterval(std::move(differences));
                out.push_back(k);
            };
            add("rate", rate);
            add("log_error_at_end", atEnd);
        }
    }
    return out;
}

}  // namespace bl
