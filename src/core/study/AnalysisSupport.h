#pragma once

// What the study analysis's parts share (StudyAnalysis.cpp, its tables, its power): the
// levels of epsilon, numbers as the tables write them, the conditions in order, the first
// trials and the estimates of a participant, the curves' models.

#include "core/study/StudyAnalysis.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/Parallel.h"
#include "kernel/learners/IdealLearner.h"

namespace bl::analysis {

inline constexpr StudyCondition kConditions[] = {StudyCondition::Active, StudyCondition::Yoked,
                                                 StudyCondition::Random};

inline int Hundredths(double value) {
    return static_cast<int>(std::lround(value * 100.0));
}

// Levels are compared as written, to a millionth.
inline long LevelKey(double epsilon) {
    return std::lround(epsilon * 1e6);
}

inline bool SameLevel(double a, double b) {
    return LevelKey(a) == LevelKey(b);
}

inline QByteArray Number(double value, int decimals) {
    return std::isfinite(value) ? QByteArray::number(value, 'f', decimals) : QByteArray();
}

inline QByteArray Level(double epsilon) {
    return QByteArray::number(epsilon, 'g', 6);
}

inline QByteArray Bool(bool value) {
    return value ? "true" : "false";
}

// The cells of a table row, from the pieces the analysis writes (numbers and fixed words).
class Cells {
  public:
    Cells& operator<<(const QByteArray& cell) {
        cells_ << QString::fromLatin1(cell);
        return *this;
    }
    Cells& operator<<(const char* cell) { return *this << QByteArray(cell); }
    Cells& operator<<(const QString& cell) {
        cells_ << cell;
        return *this;
    }
    // An interval's two ends, both empty when it is not known.
    struct Ends {
        const stats::Interval& interval;
        int decimals;
    };
    Cells& operator<<(const Ends& ends) {
        const bool known = ends.interval.known;
        return *this << (known ? Number(ends.interval.low, ends.decimals) : QByteArray())
                     << (known ? Number(ends.interval.high, ends.decimals) : QByteArray());
    }
    operator QStringList() const { return cells_; }

  private:
    QStringList cells_;
};

inline std::vector<double> AsDoubles(const std::vector<int>& values) {
    return {values.begin(), values.end()};
}

// The median of whole hundredths, exact, and its interval, in scale units.
inline MedianInterval MedianOfHundredths(const std::vector<int>& hundredths, uint64_t seed) {
    MedianInterval m = BootstrapMedian(AsDoubles(hundredths), seed);
    m.median /= 100.0;
    m.interval.low /= 100.0;
    m.interval.high /= 100.0;
    return m;
}

inline const StudyTrials* FirstTrialOf(const StudyTrials& s) {
    return !s.trials.empty() && !s.trials.front().estimates.empty() ? &s : nullptr;
}

// The participants of a condition at a level, in the study's order.
inline std::vector<const StudyTrials*> Members(const std::vector<StudyTrials>& study,
                                               StudyCondition condition, double epsilon) {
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
inline ErrorCurve CurveOf(StudyCondition condition, double epsilon,
                          const std::map<int, std::vector<int>>& byAnswers) {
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

inline std::vector<std::pair<int, int>> EstimatesOf(const TrialRecord& t) {
    std::vector<std::pair<int, int>> out;
    for (const EstimateRecord& e : t.estimates) {
        out.emplace_back(e.answersSoFar, ErrorHundredths(e.estimate, t.x));
    }
    return out;
}

inline double XOf(CurveModel model, int answers) {
    return model == CurveModel::Exponential ? static_cast<double>(answers)
                                            : std::log(static_cast<double>(answers));
}

// The estimates of a condition by group (participant or run), each with the index of its
// count of answers among the counts any of them has: what a median curve is drawn from, as
// often as a bootstrap asks.
struct CurveGroups {
    std::vector<int> counts;                           // rising
    std::vector<std::vector<std::pair<int, int>>> of;  // by group: (count index, error)
};

inline CurveGroups ByGroup(const std::vector<CurvePoint>& points) {
    CurveGroups groups;
    std::map<int, std::vector<const CurvePoint*>> byGroup;
    for (const CurvePoint& p : points) {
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
inline std::vector<std::pair<int, double>> MedianCurve(const CurveGroups& groups,
                                                       const std::vector<int>& drawn) {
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
        if (median > kStepHundredths) {
            curve.emplace_back(groups.counts[c], std::log(median / 100.0));
        }
    }
    return curve;
}

// The median curve of the groups without each in turn, as MedianCurve of all the others gives
// it: by group, the same curves, in time linear in the estimates (each count's errors are
// sorted once, and leaving a group out moves the median only at the counts it has estimates
// at, by the ranks of its own errors there).
std::vector<std::vector<std::pair<int, double>>> MedianCurvesWithoutEach(const CurveGroups& groups);

inline stats::LineFit FitOfCurve(CurveModel model,
                                 const std::vector<std::pair<int, double>>& curve) {
    std::vector<stats::Point> points;
    for (const auto& [answers, logError] : curve) {
        points.push_back({XOf(model, answers), logError});
    }
    return stats::FitLine({&points});
}

inline std::vector<int> AllOf(std::size_t n) {
    std::vector<int> all(n);
    for (std::size_t i = 0; i < n; ++i) {
        all[i] = static_cast<int>(i);
    }
    return all;
}

}  // namespace bl::analysis
