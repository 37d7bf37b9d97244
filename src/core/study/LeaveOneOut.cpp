// The median curves of a condition's groups with each group left out in turn, in time linear
// in the estimates.

#include "core/study/AnalysisSupport.h"

namespace bl::analysis {

namespace {

// The k-th smallest (from 0) of `sorted` with the values at the positions `removed` (rising,
// distinct) taken out: each removed position at or below it moves it one further.
int NthWithout(const std::vector<int>& sorted, const std::vector<std::size_t>& removed,
               std::size_t k) {
    std::size_t at = k;
    for (const std::size_t r : removed) {
        if (r <= at) {
            ++at;
        }
    }
    return sorted[at];
}

// The median of `sorted` without the positions `removed`, as stats::Median gives it of the
// values left (NaN when none is left).
double MedianWithout(const std::vector<int>& sorted, const std::vector<std::size_t>& removed) {
    const std::size_t left = sorted.size() - removed.size();
    if (left == 0) {
        return std::nan("");
    }
    const std::size_t half = left / 2;
    const double upper = NthWithout(sorted, removed, half);
    if (left % 2 == 1) {
        return upper;
    }
    const double lower = NthWithout(sorted, removed, half - 1);
    return (lower + upper) / 2.0;
}

}  // namespace

std::vector<std::vector<std::pair<int, double>>> MedianCurvesWithoutEach(
    const CurveGroups& groups) {
    // Each count's errors sorted once, and their median over every group.
    std::vector<std::vector<int>> byCount(groups.counts.size());
    for (const auto& own : groups.of) {
        for (const auto& [count, error] : own) {
            byCount[static_cast<std::size_t>(count)].push_back(error);
        }
    }
    std::vector<double> medians(byCount.size());
    for (std::size_t c = 0; c < byCount.size(); ++c) {
        std::sort(byCount[c].begin(), byCount[c].end());
        medians[c] = MedianWithout(byCount[c], {});
    }
    std::vector<std::vector<std::pair<int, double>>> curves(groups.of.size());
    std::vector<double> without;
    std::vector<std::pair<int, int>> own;
    for (std::size_t g = 0; g < groups.of.size(); ++g) {
        // Only the counts this group has estimates at change: there its values are taken out
        // of the sorted list, equal values at distinct positions.
        without = medians;
        own = groups.of[g];
        std::sort(own.begin(), own.end());
        for (std::size_t i = 0; i < own.size();) {
            const auto count = static_cast<std::size_t>(own[i].first);
            const std::vector<int>& sorted = byCount[count];
            std::vector<std::size_t> removed;
            for (; i < own.size() && static_cast<std::size_t>(own[i].first) == count; ++i) {
                const std::size_t first = static_cast<std::size_t>(
                    std::lower_bound(sorted.begin(), sorted.end(), own[i].second) - sorted.begin());
                const auto same = static_cast<std::size_t>(
                    std::count_if(removed.begin(), removed.end(),
                                  [&](std::size_t r) { return sorted[r] == own[i].second; }));
                removed.push_back(first + same);
            }
            std::sort(removed.begin(), removed.end());
            without[count] = MedianWithout(sorted, removed);
        }
        for (std::size_t c = 0; c < without.size(); ++c) {
            if (!std::isnan(without[c]) && without[c] > kStepHundredths) {
                curves[g].emplace_back(groups.counts[c], std::log(without[c] / 100.0));
            }
        }
    }
    return curves;
}

}  // namespace bl::analysis
