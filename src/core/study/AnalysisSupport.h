#pragma once

// What the study analysis's parts share (StudyAnalysis.cpp, its tables, its power): the
// levels of epsilon, numbers as the tables write them, the conditions in order, the first
// trials and the estimates of a participant.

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

}  // namespace bl::analysis
