#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The statistics of a study report, on plain numbers: no file, no table, no Qt.
namespace bl::stats {

// Each interval here is a 95 % one.
inline constexpr double kZ95 = 1.959963984540054;

struct Interval {
    double low = 0.0;
    double high = 0.0;
    bool known = false;  // false: too few values to say
};

double Median(std::vector<double> values);

// The Wilson score interval of a share of `successes` in `n` (n = 0: unknown).
Interval WilsonInterval(int successes, int n);

// The 2.5 and 97.5 percentiles of `values` (sorted here), unknown when empty.
Interval PercentileInterval(std::vector<double> values);

// Two-sided p of a standard normal z.
double TwoSidedP(double z);

// A rank test's outcome. `statistic` is the test's own (U, V); `z` its normal score (positive
// when the second group's values, or the differences, lie above), `p` two-sided; p is NaN
// (and z 0) when every value is tied and the test cannot say anything.
struct RankTest {
    double statistic = 0.0;
    double z = 0.0;
    double p = 0.0;
};
// Mann-Whitney U of `second` against `first` (U counts the pairs in which the second's value
// is the larger, ties a half), by the normal approximation with the correction for ties and
// for continuity: as R's wilcox.test(second, first, exact = FALSE, correct = TRUE).
RankTest MannWhitney(const std::vector<double>& first, const std::vector<double>& second);
// Wilcoxon's signed-rank test of paired differences: zeros dropped, V the sum of the ranks of
// the positive ones, the normal approximation with the corrections for ties and continuity:
// as R's wilcox.test(differences, exact = FALSE, correct = TRUE).
RankTest SignedRank(const std::vector<double>& differences);

// Holm's step-down adjustment of a family's p values, in their order: the i-th smallest of m
// multiplied by m - i + 1 (i from 1), made to rise with p, at most 1. A family's adjusted p
// below alpha holds its chance of any false finding at alpha or less.
std::vector<double> Holm(const std::vector<double>& p);

// y = intercept + slope * x by least squares, with the residual sum of squares; slope NaN when
// x does not vary.
struct LineFit {
    double intercept = 0.0;
    double slope = 0.0;
    double rss = 0.0;
    int n = 0;
};
struct Point {
    double x = 0.0;
    double y = 0.0;
};
LineFit FitLine(const std::vector<const std::vector<Point>*>& groups);
double Predict(const LineFit& fit, double x);
// Akaike's criterion of a least-squares line with normal errors: n ln(RSS / n) + 2 k, k = 3
// (intercept, slope, variance). NaN with fewer than 3 points.
double Aic(const LineFit& fit);

// The mean squared error of predicting each group's points from a line fitted to the other
// groups (leave one group out): NaN with fewer than 2 groups or when a fit cannot be made.
double LeaveOneGroupOut(const std::vector<std::vector<Point>>& groups);

// `resamples` resamples of `count` whole groups drawn with replacement from a seeded
// generator (the same seed, the same resamples); `statistic` says what each gives, and the
// NaNs among them are dropped.
std::vector<double> Bootstrap(int count, int resamples, uint64_t seed,
                              const std::function<double(const std::vector<int>&)>& statistic);
// The resamples Bootstrap draws with the same arguments, each a list of `count` groups: for a
// statistic worked out on several threads.
std::vector<std::vector<int>> BootstrapDraws(int count, int resamples, uint64_t seed);

}  // namespace bl::stats
