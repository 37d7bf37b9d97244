/*
 * Works out rank tests, Holm's adjustment, intervals, line fits and seeded resampling on plain
 * vectors, keeping no state between calls. Both rank tests take ranks and a tie term from
 * MidRanks, then hand statistic, mean and variance to Normal, which gets p from TwoSidedP.
 * LeaveOneGroupOut refits with FitLine for each group it leaves out and measures that group's
 * residuals through Predict. The two bootstrap functions share Draw and its generator, which is
 * what makes their resamples agree. Input too small for a result gives NaN, an empty list or an
 * interval left unknown.
 */
#include "core/common/Statistics.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace bl::stats {

namespace {

// Mid-ranks from 1 of `values`, and the tie term sum(t^3 - t) over groups of ties.
std::vector<double> MidRanks(const std::vector<double>& values, double* tieTerm) {
    std::vector<std::size_t> order(values.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> ranks(values.size());
    *tieTerm = 0.0;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        // Sorting has put equal values side by side, so i to j spans one group of ties, and each
        // member gets the mean of the places they fill. For {3, 1, 3} the ranks are {2.5, 1, 2.5}
        // and the tie term is 2^3 - 2 = 6.
        while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]]) {
            ++j;
        }
        const double rank = (static_cast<double>(i) + static_cast<double>(j)) / 2.0 + 1.0;
        for (std::size_t k = i; k <= j; ++k) {
            ranks[order[k]] = rank;
        }
        // A value without a tie is a group of one and adds 1 - 1 = 0.
        const double t = static_cast<double>(j - i + 1);
        *tieTerm += t * t * t - t;
        i = j + 1;
    }
    return ranks;
}

// z with the continuity correction towards the mean, as R's wilcox.test does.
RankTest Normal(double statistic, double mean, double variance) {
    RankTest test;
    test.statistic = statistic;
    // Written as a negation so that a NaN variance ends here too, before the division; z keeps its
    // 0.
    if (!(variance > 0.0)) {
        test.p = std::nan("");
        return test;
    }
    const double d = statistic - mean;
    // The half step never applies at d = 0, which leaves z at 0 and p at 1.
    const double correction = d > 0 ? 0.5 : d < 0 ? -0.5 : 0.0;
    test.z = (d - correction) / std::sqrt(variance);
    test.p = TwoSidedP(test.z);
    return test;
}

}  // namespace

std::vector<double> Holm(const std::vector<double>& p) {
    std::vector<std::size_t> order(p.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // The indices are sorted, not the p values, so that each result can go back to its own place.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    std::vector<double> adjusted(p.size());
    double highest = 0.0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const double m = static_cast<double>(p.size() - i);
        // The running maximum keeps a larger p from ending below a smaller one. {0.01, 0.04, 0.03}
        // gives 0.03, then 0.06 for 0.03, then 0.04 raised to 0.06 for 0.04: {0.03, 0.06, 0.06} in
        // the caller's order.
        highest = std::max(highest, std::min(1.0, m * p[order[i]]));
        adjusted[order[i]] = highest;
    }
    return adjusted;
}

// Taken by value because nth_element reorders it.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return std::nan("");
    }
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half),
                     values.end());
    const double upper = values[half];
    if (values.size() % 2 == 1) {
        return upper;
    }
    // After nth_element nothing before `half` exceeds `upper`, so the largest there is the lower
    // middle value. For {4, 1, 3, 2} the two are 2 and 3, the median 2.5.
    const double lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
    return (lower + upper) / 2.0;
}

Interval WilsonInterval(int successes, int n) {
    Interval interval;
    if (n <= 0) {
        return interval;
    }
    const double share = static_cast<double>(successes) / n;
    const double z2 = kZ95 * kZ95;
    const double centre = (share + z2 / (2.0 * n)) / (1.0 + z2 / n);
    const double half =
        kZ95 * std::sqrt(share * (1.0 - share) / n + z2 / (4.0 * n * n)) / (1.0 + z2 / n);
    // The bounds are cut to 0 and 1 against rounding. 0 of 10 gives a centre and a half width of
    // about 0.139 each, so the interval runs from 0 to about 0.278.
    interval.low = std::max(0.0, centre - half);
    interval.high = std::min(1.0, centre + half);
    interval.known = true;
    return interval;
}

Interval PercentileInterval(std::vector<double> values) {
    Interval interval;
    if (values.empty()) {
        return interval;
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        // The nearest value is taken, with no interpolation: of 1000 values, those at indices 25
        // and 974. A single value is both ends.
        return values[static_cast<std::size_t>(
            std::lround(q * static_cast<double>(values.size() - 1)))];
    };
    interval.low = at(0.025);
    interval.high = at(0.975);
    interval.known = true;
    return interval;
}

double TwoSidedP(double z) {
    // erfc gives the tail directly, so a large z keeps a precise small p where 1 - erf would round
    // to 0.
    return std::min(1.0, std::erfc(std::fabs(z) / std::sqrt(2.0)));
}

RankTest MannWhitney(const std::vector<double>& first, const std::vector<double>& second) {
    if (first.empty() || second.empty()) {
        RankTest none;
        none.p = std::nan("");
        return none;
    }
    // `second` goes in front so that its ranks are the first second.size() entries, which the sum
    // below relies on.
    std::vector<double> all = second;
    all.insert(all.end(), first.begin(), first.end());
    double ties = 0.0;
    const std::vector<double> ranks = MidRanks(all, &ties);
    const double n2 = static_cast<double>(second.size());
    const double n1 = static_cast<double>(first.size());
    double rankSum = 0.0;
    for (std::size_t i = 0; i < second.size(); ++i) {
        rankSum += ranks[i];
    }
    // Subtracts the least rank sum the second group can have. {1, 2, 3} against {4, 5, 6} gives 15
    // - 6 = 9, with mean 4.5 and variance 5.25, so z is 4 / sqrt(5.25), about 1.75.
    const double u = rankSum - n2 * (n2 + 1.0) / 2.0;
    const double n = n1 + n2;
    const double variance = n1 * n2 / 12.0 * ((n + 1.0) - ties / (n * (n - 1.0)));
    return Normal(u, n1 * n2 / 2.0, variance);
}

RankTest SignedRank(const std::vector<double>& differences) {
    std::vector<double> magnitudes;
    std::vector<bool> positive;
    for (const double d : differences) {
        if (d != 0.0) {
            magnitudes.push_back(std::fabs(d));
            positive.push_back(d > 0.0);
        }
    }
    if (magnitudes.empty()) {
        RankTest none;
        none.p = std::nan("");
        return none;
    }
    double ties = 0.0;
    const std::vector<double> ranks = MidRanks(magnitudes, &ties);
    double v = 0.0;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        v += positive[i] ? ranks[i] : 0.0;
    }
    const double n = static_cast<double>(magnitudes.size());
    // Here n counts the differences left after the zeros went. {1, -2, 3} gives V = 1 + 3 = 4,
    // mean 3 and variance 3.5.
    const double variance = n * (n + 1.0) * (2.0 * n + 1.0) / 24.0 - ties / 48.0;
    return Normal(v, n * (n + 1.0) / 4.0, variance);
}

LineFit FitLine(const std::vector<const std::vector<Point>*>& groups) {
    LineFit fit;
    double sx = 0;
    double sy = 0;
    for (const auto* group : groups) {
        for (const Point& p : *group) {
            ++fit.n;
            sx += p.x;
            sy += p.y;
        }
    }
    if (fit.n < 2) {
        fit.slope = fit.intercept = std::nan("");
        return fit;
    }
    const double mx = sx / fit.n;
    const double my = sy / fit.n;
    double sxx = 0;
    double sxy = 0;
    // The second pass needs the means of the first: sums of centred products lose less precision
    // than sums of raw ones when x lies far from 0.
    for (const auto* group : groups) {
        for (const Point& p : *group) {
            sxx += (p.x - mx) * (p.x - mx);
            sxy += (p.x - mx) * (p.y - my);
        }
    }
    // With one x value throughout, no slope exists; the NaN slope is what Aic and LeaveOneGroupOut
    // test for.
    if (!(sxx > 0)) {
        fit.slope = fit.intercept = std::nan("");
        return fit;
    }
    fit.slope = sxy / sxx;
    fit.intercept = my - fit.slope * mx;
    for (const auto* group : groups) {
        for (const Point& p : *group) {
            const double r = p.y - Predict(fit, p.x);
            fit.rss += r * r;
        }
    }
    return fit;
}

double Predict(const LineFit& fit, double x) {
    return fit.intercept + fit.slope * x;
}

double Aic(const LineFit& fit) {
    if (fit.n < 3 || std::isnan(fit.slope)) {
        return std::nan("");
    }
    // A perfect fit has no finite criterion; a hair of residual keeps it comparable.
    const double rss = std::max(fit.rss, 1e-300);
    return fit.n * std::log(rss / fit.n) + 2.0 * 3.0;
}

double LeaveOneGroupOut(const std::vector<std::vector<Point>>& groups) {
    if (groups.size() < 2) {
        return std::nan("");
    }
    double sum = 0.0;
    int n = 0;
    std::vector<const std::vector<Point>*> others;
    for (std::size_t left = 0; left < groups.size(); ++left) {
        others.clear();
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (g != left) {
                others.push_back(&groups[g]);
            }
        }
        const LineFit fit = FitLine(others);
        // One fit that cannot be made voids the whole result, since a mean over the remaining
        // groups would not compare with that of another model.
        if (std::isnan(fit.slope)) {
            return std::nan("");
        }
        for (const Point& p : groups[left]) {
            const double r = p.y - Predict(fit, p.x);
            sum += r * r;
            ++n;
        }
    }
    // Divided by points, not groups, so a large group weighs more.
    return n > 0 ? sum / n : std::nan("");
}

namespace {

// The generator's sequence is fixed by the C++ standard while std::uniform_int_distribution's is
// not, so the plain remainder gives the same draws with any library. `drawn` must not be empty, or
// the remainder divides by zero.
void Draw(std::mt19937_64& random, std::vector<int>& drawn) {
    const auto count = static_cast<uint64_t>(drawn.size());
    for (int& d : drawn) {
        d = static_cast<int>(random() % count);
    }
}

}  // namespace

std::vector<double> Bootstrap(int count, int resamples, uint64_t seed,
                              const std::function<double(const std::vector<int>&)>& statistic) {
    std::vector<double> values;
    if (count <= 0) {
        return values;
    }
    std::mt19937_64 random(seed);
    std::vector<int> drawn(static_cast<std::size_t>(count));
    values.reserve(static_cast<std::size_t>(resamples));
    for (int r = 0; r < resamples; ++r) {
        Draw(random, drawn);
        // Dropped NaNs can leave fewer values than `resamples`. `drawn` is refilled each round, so
        // `statistic` must not hold on to the reference.
        if (const double v = statistic(drawn); !std::isnan(v)) {
            values.push_back(v);
        }
    }
    return values;
}

std::vector<std::vector<int>> BootstrapDraws(int count, int resamples, uint64_t seed) {
    std::vector<std::vector<int>> draws;
    if (count <= 0) {
        return draws;
    }
    std::mt19937_64 random(seed);
    draws.assign(static_cast<std::size_t>(resamples),
                 std::vector<int>(static_cast<std::size_t>(count)));
    // Filled in order from one generator, as in Bootstrap; drawing in another order or on several
    // threads would break the match between the two.
    for (std::vector<int>& drawn : draws) {
        Draw(random, drawn);
    }
    return draws;
}

}  // namespace bl::stats
