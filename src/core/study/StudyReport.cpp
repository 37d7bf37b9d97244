#include "core/study/StudyReport.h"

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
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

// A table of one run with `front` (the participant's own columns) in front of every line, and
// `header` in front of the table's header when `withHeader`.
QByteArray Prefixed(const QByteArray& table, const QByteArray& header, const QByteArray& front,
                    bool withHeader) {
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
        out += (i == 0 ? header : front) + ',' + line + "\r\n";
    }
    return out;
}

QByteArray Bool(bool value) {
    return value ? "true" : "false";
}

// participant, study_condition, simulated: in front of every row of a study table.
constexpr const char* kStudyColumns = "participant,study_condition,simulated";
QByteArray StudyColumns(const StudyTrials& s) {
    return CsvTextField(s.participant.id) + ',' + StudyConditionName(s.participant.condition) +
           ',' + Bool(s.simulated);
}

template <typename Table>
QByteArray Joined(const std::vector<StudyTrials>& study, const Table& table) {
    QByteArray out;
    bool header = true;
    for (const StudyTrials& s : study) {
        out += Prefixed(table(s.trials), kStudyColumns, StudyColumns(s), header);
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
    for (const QString& id : RecordedParticipants(studyFolder)) {
        for (const int number : RecordedSessions(studyFolder, id)) {
            const ParticipantRun run = ReadParticipantRun(studyFolder, id, true, number);
            const QString folder = SessionFolder(studyFolder, id, number);
            const auto row = std::find_if(participants.begin(), participants.end(),
                                          [&](const StudyParticipant& p) { return p.id == id; });
            StudyTrials s;
            if (run.rowKnown) {
                s.participant = run.session.row;
            } else if (row != participants.end()) {
                // A folder from before sessions recorded the whole row: the table's row, with the
                // condition and partner their session names.
                s.participant = *row;
                if (run.sessionFound) {
                    s.participant.condition = run.session.row.condition;
                    s.participant.partner = run.session.row.partner;
                }
            } else {
                findings.Error(
                    folder, 0,
                    QStringLiteral("participant %1 has run, but neither their records nor "
                                   "participants.csv say what they ran; they are left out "
                                   "of the report.")
                        .arg(id));
                continue;
            }
            if (!run.problems.empty()) {
                for (const QString& problem : run.problems) {
                    findings.Error(
                        folder, 0,
                        problem + QStringLiteral(" %1 is left out of the report.").arg(id));
                }
                continue;
            }
            if (RunningNow(studyFolder, id) ||
                SessionStateOf(studyFolder, s.participant, number) != ParticipantState::Done) {
                continue;  // only finished sessions are reported
            }
            s.session = number;
            s.experimenter = run.session.experimenter;
            s.simulated = run.session.simulated;
            s.trials = ReadRun({run.session.script}, folder, findings);
            study.push_back(std::move(s));
        }
    }
    return study;
}

std::vector<StudyTrials> FirstSessions(const std::vector<StudyTrials>& study) {
    std::vector<StudyTrials> first;
    for (const StudyTrials& s : study) {
        if (first.empty() || first.back().participant.id != s.participant.id) {
            first.push_back(s);
        }
    }
    return first;
}

QByteArray StudyTrialsCsv(const std::vector<StudyTrials>& study, const QString& base) {
    QByteArray out;
    bool header = true;
    for (const StudyTrials& s : study) {
        const StudyParticipant& p = s.participant;
        const QByteArray front = CsvTextField(p.id) + ',' + StudyConditionName(p.condition) + ',' +
                                 QByteArray::number(s.session) + ',' +
                                 CsvTextField(s.experimenter) + ',' + CsvTextField(p.partner) +
                                 ',' + QByteArray::number(p.seed);
        out += Prefixed(TrialsCsv(s.trials, base),
                        "participant,study_condition,session,experimenter,partner,seed", front,
                        header);
        header = false;
    }
    return out;
}

QByteArray StudyEstimatesCsv(const std::vector<StudyTrials>& study) {
    return Joined(study, [](const auto& trials) { return EstimatesCsv(trials); });
}

QByteArray StudyEventsCsv(const std::vector<StudyTrials>& study, const QString& base) {
    return Joined(study, [&](const auto& trials) { return EventsCsv(trials, base); });
}

QByteArray StudyTablesDictionary() {
    return QByteArrayLiteral(
               "The tables of a Boundary Lab study report\n"
               "=========================================\n"
               "\n"
               "Over every participant who is done, each as their own records say they ran\n"
               "(data/ID/session.json and the run record, checked by SHA-256), never as\n"
               "participants.csv says now. Participants in the order of their ids. UTF-8, a\n"
               "header row, \".\" as the decimal point, RFC 4180 quoting; files are named\n"
               "relative to the study folder. Types as below: int, int?, real, real?, bool\n"
               "(true or false), text.\n"
               "\n"
               "In front of every row of trials.csv:\n"
               "  participant      text  the participant's id\n"
               "  study_condition  text  active, yoked or random, as run\n"
               "  session          int   the session number of the run (study run --session)\n"
               "  experimenter     text  who ran the session (empty for a simulation)\n"
               "  partner          text  a yoked participant's active partner; else empty\n"
               "  seed             int   the participant's seed, as run\n"
               "then the columns of trials.csv below (simulated among them).\n"
               "\n"
               "In front of every row of estimates.csv and events.csv:\n"
               "  participant      text  the participant's id\n"
               "  study_condition  text  active, yoked or random, as run\n"
               "  simulated        bool  the participant was simulated (study simulate)\n"
               "then the columns of estimates.csv and events.csv below.\n"
               "\n"
               "answers.csv: one row per answer a participant saw\n"
               "  participant      text  as above\n"
               "  study_condition  text  as above\n"
               "  simulated        bool  as above\n"
               "  trial            int   the trial, as in trials.csv\n"
               "  answers          int   answers seen so far, from 1\n"
               "  abs_error        real? |estimate - x| of the estimate the participant held then\n"
               "                         (the last one submitted with no more answers seen),\n"
               "                         on the stimulus scale; empty before the first\n"
               "\n"
               "comparison.csv: one row per condition, from each participant's first trial\n"
               "  condition            text  active, yoked or random\n"
               "  participants         int   participants with a final estimate\n"
               "  median_final_error   real  median |last estimate - x|, stimulus scale\n"
               "  ci_low               real  its 95 % percentile bootstrap interval (2000\n"
               "  ci_high              real  resamples, seeded): low and high end\n"
               "  advantage_of_active  real? median final error of this condition less that\n"
               "                             of active (empty for active)\n"
               "  advantage_ci_low     real? its 95 % bootstrap interval (2000 resamples of\n"
               "  advantage_ci_high    real? each condition, seeded): low and high end\n"
               "\n"
               "rates.csv: one row per condition\n"
               "  condition              text  active, yoked or random\n"
               "  participants           int   participants fitted\n"
               "  estimates              int   estimates fitted\n"
               "  rate_per_answer        real  the slope of log(error) = a - rate x answers, per\n"
               "                               answer (errors below 0.01 count as 0.01)\n"
               "  ci_low                 real  its 95 % interval over 2000 resamples of\n"
               "  ci_high                real  participants: low and high end\n"
               "  halving_answers        real? ln 2 / rate: answers to halve the error\n"
               "  ideal_rate_per_answer  real? the ideal learner's rate, fitted the same way\n"
               "\n"
               "The columns of the run tables, as boundary-lab report writes them:\n"
               "\n") +
           TablesDictionary();
}

QByteArray StudyAnswersCsv(const std::vector<StudyTrials>& study) {
    QByteArray out = QByteArray(kStudyColumns) + ",trial,answers,abs_error\r\n";
    for (const StudyTrials& s : study) {
        for (const TrialRecord& t : s.trials) {
            std::size_t next = 0;
            std::optional<double> held;
            for (int seen = 1; seen <= t.answers; ++seen) {
                while (next < t.estimates.size() && t.estimates[next].answersSoFar <= seen) {
                    held = std::fabs(t.estimates[next].estimate - t.x);
                    ++next;
                }
                out += StudyColumns(s) + ',' + QByteArray::number(t.trial) + ',' +
                       QByteArray::number(seen) + ',' +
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
            if (s.participant.condition != condition) {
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

std::vector<ConditionFinals> FinalErrors(const std::vector<StudyTrials>& study) {
    std::vector<ConditionFinals> all;
    for (const StudyCondition condition : kConditions) {
        ConditionFinals finals;
        finals.condition = condition;
        for (const StudyTrials& s : study) {
            if (s.participant.condition == condition && !s.trials.empty() &&
                !s.trials.front().estimates.empty()) {
                finals.participants.push_back(s.participant.id);
                finals.errors.push_back(FinalError(s.trials.front()));
            }
        }
        if (!finals.errors.empty()) {
            finals.median = BootstrapMedian(finals.errors);
            all.push_back(std::move(finals));
        }
    }
    return all;
}

Advantage ActiveAdvantage(const std::vector<double>& active, const std::vector<double>& other) {
    Advantage advantage;
    if (active.empty() || other.empty()) {
        return advantage;
    }
    advantage.difference = Median(other) - Median(active);
    // The difference of the medians of resamples of both.
    std::mt19937_64 random(7);
    std::vector<double> differences;
    differences.reserve(2000);
    std::vector<double> a(active.size());
    std::vector<double> b(other.size());
    for (int r = 0; r < 2000; ++r) {
        for (double& v : a) {
            v = active[static_cast<std::size_t>(random() % active.size())];
        }
        for (double& v : b) {
            v = other[static_cast<std::size_t>(random() % other.size())];
        }
        differences.push_back(Median(b) - Median(a));
    }
    std::sort(differences.begin(), differences.end());
    advantage.low = differences[50];
    advantage.high = differences[1949];
    return advantage;
}

QByteArray ComparisonCsv(const std::vector<StudyTrials>& study) {
    const std::vector<ConditionFinals> finals = FinalErrors(study);
    QByteArray out =
        "condition,participants,median_final_error,ci_low,ci_high,"
        "advantage_of_active,advantage_ci_low,advantage_ci_high\r\n";
    const std::vector<double>* active = nullptr;
    for (const ConditionFinals& f : finals) {
        if (f.condition == StudyCondition::Active) {
            active = &f.errors;
        }
    }
    for (const ConditionFinals& f : finals) {
        const MedianInterval& m = f.median;
        QByteArray row = StudyConditionName(f.condition) + QByteArray(",") +
                         QByteArray::number(m.n) + ',' + Decimal3(m.median).toUtf8() + ',' +
                         Decimal3(m.low).toUtf8() + ',' + Decimal3(m.high).toUtf8() + ',';
        if (f.condition != StudyCondition::Active && active != nullptr) {
            const Advantage a = ActiveAdvantage(*active, f.errors);
            row += Decimal3(a.difference).toUtf8() + ',' + Decimal3(a.low).toUtf8() + ',' +
                   Decimal3(a.high).toUtf8();
        } else {
            row += ",,";
        }
        out += row + "\r\n";
    }
    return out;
}

namespace {

struct LogErrorPoint {
    double answers;
    double logError;
};

// The least-squares slope of log error on answers, negated: NaN when the answers do not vary.
double RateOf(const std::vector<const std::vector<LogErrorPoint>*>& groups) {
    double n = 0;
    double sx = 0;
    double sy = 0;
    for (const auto* group : groups) {
        for (const LogErrorPoint& p : *group) {
            n += 1;
            sx += p.answers;
            sy += p.logError;
        }
    }
    if (n < 2) {
        return std::nan("");
    }
    const double mx = sx / n;
    const double my = sy / n;
    double sxx = 0;
    double sxy = 0;
    for (const auto* group : groups) {
        for (const LogErrorPoint& p : *group) {
            sxx += (p.answers - mx) * (p.answers - mx);
            sxy += (p.answers - mx) * (p.logError - my);
        }
    }
    return sxx > 0 ? -sxy / sxx : std::nan("");
}

double LogError(double error) {
    return std::log(std::max(error, kErrorFloor));
}

}  // namespace

IdealLearners IdealFor(const std::vector<StudyTrials>& study, int runs) {
    IdealLearners ideal;
    for (const StudyCondition condition : kConditions) {
        const auto count = std::count_if(study.begin(), study.end(), [&](const StudyTrials& s) {
            return s.participant.condition == condition;
        });
        // The median over participants steadies the curve as more runs would: the condition's
        // simulated runs together stay near `runs`, at least one a participant.
        const int each = std::max(1, runs / std::max<int>(1, static_cast<int>(count)));
        std::map<int, std::vector<double>> byAnswers;
        std::vector<std::vector<LogErrorPoint>> byParticipant;
        for (const StudyTrials& s : study) {
            if (s.participant.condition != condition) {
                continue;
            }
            std::vector<LogErrorPoint> points;
            // Runs of seeds of the participant's own: the participants' ideal runs are drawn
            // apart, not the same few runs again.
            const uint64_t firstSeed = 1 + byParticipant.size() * static_cast<uint64_t>(each);
            for (const Reference& reference : ReferencesFor(s.trials, each, firstSeed)) {
                for (const int number : reference.trials) {
                    const auto t = std::find_if(s.trials.begin(), s.trials.end(),
                                                [&](const auto& r) { return r.trial == number; });
                    if (t == s.trials.end()) {
                        continue;
                    }
                    for (std::size_t b = 0; b < reference.errorByBlock.size(); ++b) {
                        // An active reference is a simulated run of blocks of Nq answers; a
                        // passive one is taken where the participant estimated.
                        const int answers = t->active() ? static_cast<int>(b + 1) * t->nq
                                            : b < t->estimates.size() ? t->estimates[b].answersSoFar
                                                                      : -1;
                        if (answers > 0) {
                            byAnswers[answers].push_back(reference.errorByBlock[b]);
                            points.push_back({static_cast<double>(answers),
                                              LogError(reference.errorByBlock[b])});
                        }
                    }
                }
            }
            byParticipant.push_back(std::move(points));
        }
        if (byAnswers.empty()) {
            continue;
        }
        ErrorCurve curve;
        curve.condition = condition;
        for (const auto& [answers, errors] : byAnswers) {
            const double median = Median(errors);
            curve.answers.push_back(answers);
            curve.error.push_back({median, median, median, static_cast<int>(errors.size())});
        }
        ideal.curves.push_back(std::move(curve));
        std::vector<const std::vector<LogErrorPoint>*> groups;
        for (const auto& points : byParticipant) {
            groups.push_back(&points);
        }
        ideal.rate[condition] = RateOf(groups);
    }
    return ideal;
}

std::vector<FittedRate> FittedRates(const std::vector<StudyTrials>& study,
                                    const IdealLearners& ideal) {
    std::vector<FittedRate> rates;
    for (const StudyCondition condition : kConditions) {
        std::vector<std::vector<LogErrorPoint>> byParticipant;
        for (const StudyTrials& s : study) {
            if (s.participant.condition != condition) {
                continue;
            }
            std::vector<LogErrorPoint> points;
            for (const TrialRecord& t : s.trials) {
                for (const EstimateRecord& e : t.estimates) {
                    points.push_back({static_cast<double>(e.answersSoFar),
                                      LogError(std::fabs(e.estimate - t.x))});
                }
            }
            if (!points.empty()) {
                byParticipant.push_back(std::move(points));
            }
        }
        if (byParticipant.empty()) {
            continue;
        }
        FittedRate rate;
        rate.condition = condition;
        rate.participants = static_cast<int>(byParticipant.size());
        std::vector<const std::vector<LogErrorPoint>*> groups;
        for (const auto& points : byParticipant) {
            groups.push_back(&points);
            rate.estimates += static_cast<int>(points.size());
        }
        rate.rate = RateOf(groups);
        // Resamples of whole participants: their estimates are not independent of each other.
        std::mt19937_64 random(11);
        std::vector<double> resampled;
        for (int r = 0; r < 2000; ++r) {
            for (auto& group : groups) {
                group = &byParticipant[static_cast<std::size_t>(random() % byParticipant.size())];
            }
            if (const double value = RateOf(groups); !std::isnan(value)) {
                resampled.push_back(value);
            }
        }
        std::sort(resampled.begin(), resampled.end());
        const auto at = [&](double q) {
            return resampled.empty() ? std::nan("")
                                     : resampled[static_cast<std::size_t>(
                                           q * static_cast<double>(resampled.size() - 1))];
        };
        rate.low = at(0.025);
        rate.high = at(0.975);
        const auto idealRate = ideal.rate.find(condition);
        rate.ideal = idealRate != ideal.rate.end() ? idealRate->second : std::nan("");
        rates.push_back(rate);
    }
    return rates;
}

QByteArray RatesCsv(const std::vector<FittedRate>& rates) {
    const auto number = [](double value, int decimals) {
        return std::isfinite(value) ? QByteArray::number(value, 'f', decimals) : QByteArray();
    };
    QByteArray out =
        "condition,participants,estimates,rate_per_answer,ci_low,ci_high,halving_answers,"
        "ideal_rate_per_answer\r\n";
    for (const FittedRate& r : rates) {
        out += StudyConditionName(r.condition) + QByteArray(",") +
               QByteArray::number(r.participants) + ',' + QByteArray::number(r.estimates) + ',' +
               number(r.rate, 4) + ',' + number(r.low, 4) + ',' + number(r.high, 4) + ',' +
               number(r.rate > 0 ? std::log(2.0) / r.rate : std::nan(""), 1) + ',' +
               number(r.ideal, 4) + "\r\n";
    }
    return out;
}

StudyAnalysis AnalyseStudy(const std::vector<StudyTrials>& study) {
    const std::vector<StudyTrials> first = FirstSessions(study);
    StudyAnalysis analysis;
    analysis.participants = static_cast<int>(first.size());
    analysis.curves = ErrorCurves(first);
    analysis.ideal = IdealFor(first);
    analysis.rates = FittedRates(first, analysis.ideal);
    analysis.finals = FinalErrors(first);
    analysis.comparisonCsv = ComparisonCsv(first);
    analysis.ratesCsv = RatesCsv(analysis.rates);
    return analysis;
}

std::vector<std::pair<QString, QByteArray>> StudyReportTables(const std::vector<StudyTrials>& study,
                                                              const StudyAnalysis& analysis,
                                                              const QString& base) {
    return {{QStringLiteral("trials.csv"), StudyTrialsCsv(study, base)},
            {QStringLiteral("estimates.csv"), StudyEstimatesCsv(study)},
            {QStringLiteral("events.csv"), StudyEventsCsv(study, base)},
            {QStringLiteral("answers.csv"), StudyAnswersCsv(study)},
            {QStringLiteral("comparison.csv"), analysis.comparisonCsv},
            {QStringLiteral("rates.csv"), analysis.ratesCsv},
            {QStringLiteral("README.txt"), StudyTablesDictionary()}};
}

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

StudyRepeat SimulateRepeat(const QString& studyFolder,
                           const std::vector<StudyParticipant>& participants, const QString& home,
                           int repeat, const LearnerChoice& learner, bool rest, bool keepFinals,
                           Findings& findings) {
    StudyRepeat result;
    const std::vector<StudyParticipant> table = Reseeded(participants, repeat);
    if (!QDir().mkpath(home)) {
        result.problem = QStringLiteral("the folder %1 cannot be made.").arg(home);
        return result;
    }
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
        result.finals = FinalErrors(ReadStudyTrials(home, table, findings));
    }
    return result;
}

std::vector<int> PowerSizes(int most) {
    // From 5 (a percentile interval of the median of fewer participants claims more than it
    // knows), then the multiples of a step below `most`, then `most`: 5, 10, ..., 50.
    std::vector<int> sizes;
    const int first = std::min(5, most);
    if (first < 2) {
        return sizes;
    }
    sizes.push_back(first);
    const int step = std::max(1, (most + 9) / 10);
    for (int n = step; n < most; n += step) {
        if (n > first) {
            sizes.push_back(n);
        }
    }
    if (most > first) {
        sizes.push_back(most);
    }
    return sizes;
}

std::vector<PowerRow> PowerTable(const std::vector<std::vector<StudyTrials>>& repeats,
                                 const std::vector<int>& sizes) {
    std::vector<std::vector<ConditionFinals>> finals;
    finals.reserve(repeats.size());
    for (const std::vector<StudyTrials>& study : repeats) {
        finals.push_back(FinalErrors(study));
    }
    return PowerTableOfFinals(finals, sizes);
}

std::vector<PowerRow> PowerTableOfFinals(const std::vector<std::vector<ConditionFinals>>& repeats,
                                         const std::vector<int>& sizes) {
    std::vector<PowerRow> rows;
    for (const int n : sizes) {
        PowerRow row;
        row.perCondition = n;
        int found[3] = {};
        int compared[3] = {};
        std::vector<double> randomAdvantages;
        for (const std::vector<ConditionFinals>& finals : repeats) {
            std::vector<double> first[3];
            for (const ConditionFinals& f : finals) {
                const std::size_t take = std::min(f.errors.size(), static_cast<std::size_t>(n));
                first[static_cast<int>(f.condition)].assign(
                    f.errors.begin(), f.errors.begin() + static_cast<std::ptrdiff_t>(take));
            }
            if (first[0].size() < static_cast<std::size_t>(n)) {
                continue;  // fewer active participants than n in this repeat
            }
            ++row.repeats;
            for (const int c : {1, 2}) {
                if (first[c].size() < static_cast<std::size_t>(n)) {
                    continue;
                }
                const Advantage a = ActiveAdvantage(first[0], first[c]);
                ++compared[c];
                found[c] += a.low > 0.0 ? 1 : 0;
                if (c == 2) {
                    randomAdvantages.push_back(a.difference);
                }
            }
        }
        const auto share = [&](int c) {
            return compared[c] > 0 ? static_cast<double>(found[c]) / compared[c] : std::nan("");
        };
        row.yokedFound = share(1);
        row.randomFound = share(2);
        row.medianRandomAdvantage =
            randomAdvantages.empty() ? std::nan("") : Median(randomAdvantages);
        if (row.repeats > 0) {
            rows.push_back(row);
        }
    }
    return rows;
}

QByteArray PowerCsv(const std::vector<PowerRow>& rows) {
    const auto number = [](double value) {
        return std::isfinite(value) ? QByteArray::number(value, 'f', 3) : QByteArray();
    };
    QByteArray out =
        "participants_per_condition,repeats,yoked_advantage_found,random_advantage_found,"
        "median_random_advantage\r\n";
    for (const PowerRow& r : rows) {
        out += QByteArray::number(r.perCondition) + ',' + QByteArray::number(r.repeats) + ',' +
               number(r.yokedFound) + ',' + number(r.randomFound) + ',' +
               number(r.medianRandomAdvantage) + "\r\n";
    }
    return out;
}

}  // namespace bl
