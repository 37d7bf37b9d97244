#include "core/study/StudyReport.h"

#include "core/report/Tables.h"
#include "core/study/StudyRun.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace bl {

namespace {

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// A table of one run with `participant,study_condition,` in front of every line.
QByteArray Prefixed(const QByteArray& table, const StudyParticipant& p, bool withHeader) {
    QByteArray out;
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty() || (i == 0 && !withHeader)) {
            continue;
        }
        const QByteArray front = i == 0
                                     ? QByteArray("participant,study_condition,")
                                     : p.id.toUtf8() + ',' + StudyConditionName(p.condition) + ',';
        out += front + line + "\r\n";
    }
    return out;
}

template <typename Table>
QByteArray Joined(const std::vector<StudyTrials>& study, const Table& table) {
    QByteArray out;
    bool header = true;
    for (const StudyTrials& s : study) {
        out += Prefixed(table(s.trials), *s.participant, header);
        header = false;
    }
    return out;
}

QString Decimal3(double value) {
    return QString::number(value, 'f', 3);
}

const StudyCondition kConditions[] = {StudyCondition::Active, StudyCondition::Yoked,
                                      StudyCondition::Random};

double FinalError(const TrialRecord& t) {
    return std::fabs(t.estimates.back().estimate - t.x);
}

}  // namespace

std::vector<StudyTrials> ReadStudyTrials(const QString& studyFolder,
                                         const std::vector<StudyParticipant>& participants,
                                         Findings& findings) {
    std::vector<StudyTrials> study;
    for (const StudyParticipant& p : participants) {
        if (StateOf(studyFolder, p, participants) != ParticipantState::Done) {
            continue;  // only the finished are compared
        }
        StudyTrials s;
        s.participant = &p;
        s.trials = ReadRun({ParticipantScriptPath(studyFolder, p.id)},
                           ParticipantFolder(studyFolder, p.id), findings);
        study.push_back(std::move(s));
    }
    return study;
}

QByteArray StudyTrialsCsv(const std::vector<StudyTrials>& study, const QString& base) {
    return Joined(study, [&](const auto& trials) { return TrialsCsv(trials, base); });
}

QByteArray StudyEstimatesCsv(const std::vector<StudyTrials>& study) {
    return Joined(study, [](const auto& trials) { return EstimatesCsv(trials); });
}

QByteArray StudyEventsCsv(const std::vector<StudyTrials>& study, const QString& base) {
    return Joined(study, [&](const auto& trials) { return EventsCsv(trials, base); });
}

QByteArray StudyAnswersCsv(const std::vector<StudyTrials>& study) {
    QByteArray out = "participant,study_condition,trial,answers,abs_error\r\n";
    for (const StudyTrials& s : study) {
        for (const TrialRecord& t : s.trials) {
            std::size_t next = 0;
            std::optional<double> held;
            for (int seen = 1; seen <= t.answers; ++seen) {
                while (next < t.estimates.size() && t.estimates[next].answersSoFar <= seen) {
                    held = std::fabs(t.estimates[next].estimate - t.x);
                    ++next;
                }
                out += s.participant->id.toUtf8() + ',' +
                       StudyConditionName(s.participant->condition) + ',' +
                       QByteArray::number(t.trial) + ',' + QByteArray::number(seen) + ',' +
                       (held ? Decimal3(*held).toUtf8() : QByteArray()) + "\r\n";
            }
        }
    }
    return out;
}

MedianInterval BootstrapMedian(const std::vector<double>& values, int resamples, uint64_t seed) {
    MedianInterval result;
    result.n = static_cast<int>(values.size());
    if (values.empty()) {
        return result;
    }
    result.median = Median(values);
    std::mt19937_64 random(seed);
    std::vector<double> medians;
    medians.reserve(static_cast<std::size_t>(resamples));
    std::vector<double> sample(values.size());
    for (int r = 0; r < resamples; ++r) {
        for (double& v : sample) {
            v = values[static_cast<std::size_t>(random() % values.size())];
        }
        medians.push_back(Median(sample));
    }
    std::sort(medians.begin(), medians.end());
    const auto at = [&](double q) {
        return medians[static_cast<std::size_t>(
            std::clamp(q * static_cast<double>(medians.size() - 1), 0.0,
                       static_cast<double>(medians.size() - 1)))];
    };
    result.low = at(0.025);
    result.high = at(0.975);
    return result;
}

std::vector<ErrorCurve> ErrorCurves(const std::vector<StudyTrials>& study) {
    std::vector<ErrorCurve> curves;
    for (const StudyCondition condition : kConditions) {
        std::map<int, std::vector<double>> byAnswers;
        for (const StudyTrials& s : study) {
            if (s.participant->condition != condition) {
                continue;
            }
            for (const TrialRecord& t : s.trials) {
                for (const EstimateRecord& e : t.estimates) {
                    byAnswers[e.answersSoFar].push_back(std::fabs(e.estimate - t.x));
                }
            }
        }
        if (byAnswers.empty()) {
            continue;
        }
        ErrorCurve curve;
        curve.condition = condition;
        for (const auto& [answers, errors] : byAnswers) {
            curve.answers.push_back(answers);
            curve.error.push_back(BootstrapMedian(errors, 2000, static_cast<uint64_t>(answers)));
        }
        curves.push_back(std::move(curve));
    }
    return curves;
}

QByteArray ComparisonCsv(const std::vector<StudyTrials>& study) {
    std::map<StudyCondition, std::vector<double>> finals;
    for (const StudyTrials& s : study) {
        if (!s.trials.empty() && !s.trials.front().estimates.empty()) {
            finals[s.participant->condition].push_back(FinalError(s.trials.front()));
        }
    }
    QByteArray out =
        "condition,participants,median_final_error,ci_low,ci_high,"
        "advantage_of_active,advantage_ci_low,advantage_ci_high\r\n";
    const std::vector<double>& active = finals[StudyCondition::Active];
    for (const StudyCondition condition : kConditions) {
        const std::vector<double>& values = finals[condition];
        if (values.empty()) {
            continue;
        }
        const MedianInterval m = BootstrapMedian(values);
        QByteArray row = StudyConditionName(condition) + QByteArray(",") + QByteArray::number(m.n) +
                         ',' + Decimal3(m.median).toUtf8() + ',' + Decimal3(m.low).toUtf8() + ',' +
                         Decimal3(m.high).toUtf8() + ',';
        if (condition != StudyCondition::Active && !active.empty()) {
            // The difference of the medians, and its interval from paired resamples of both.
            std::mt19937_64 random(7);
            std::vector<double> differences;
            std::vector<double> a(active.size());
            std::vector<double> b(values.size());
            for (int r = 0; r < 2000; ++r) {
                for (double& v : a) {
                    v = active[static_cast<std::size_t>(random() % active.size())];
                }
                for (double& v : b) {
                    v = values[static_cast<std::size_t>(random() % values.size())];
                }
                differences.push_back(Median(b) - Median(a));
            }
            std::sort(differences.begin(), differences.end());
            row += Decimal3(m.median - Median(active)).toUtf8() + ',' +
                   Decimal3(differences[50]).toUtf8() + ',' + Decimal3(differences[1949]).toUtf8();
        } else {
            row += ",,";
        }
        out += row + "\r\n";
    }
    return out;
}

}  // namespace bl
