#include "core/common/Statistics.h"
#include "core/report/TrialRecord.h"
#include "core/study/CurveModels.h"
#include "core/study/SimulatedStudy.h"
#include "core/study/StudyAnalysis.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyReport.h"
#include "core/study/StudyRun.h"
#include "kernel/ExactBelief.h"
#include "kernel/learners/IdealLearner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace bl;

namespace {

// The exact Bayesian learner is written on its own in the test (ExactBelief: a uniform prior
// on the 321 scale values, epsilon as its decimal text writes it, every sum a whole number),
// on the scale's indices; the logs give values in hundredths.
int IndexOfHundredths(int hundredths) {
    return (hundredths + 800) / 5;
}

int HundredthsAt(int index) {
    return -800 + 5 * index;
}

int Hundredths(double value) {
    return static_cast<int>(std::lround(value * 100.0));
}

// The answers a trial's participant saw, in order: their own queries in an active trial, the
// replay's in a passive one.
std::vector<std::pair<int, bool>> AnswersSeen(const TrialRecord& t) {
    std::vector<std::pair<int, bool>> answers;
    const QString source = t.active() ? QStringLiteral("subject") : QStringLiteral("replay");
    for (const LogEvent& e : t.events) {
        if (e.source == source && e.event == u"query" && e.value && e.green) {
            answers.emplace_back(Hundredths(*e.value), *e.green);
        }
    }
    return answers;
}

struct LearnerCase {
    const char* name;
    uint64_t seed;
    std::vector<std::string> epsilons;  // as a script writes them
};

// The text of the level a trial ran at.
std::string LevelText(const std::vector<std::string>& levels, double epsilon) {
    for (const std::string& text : levels) {
        if (static_cast<float>(std::stod(text)) == static_cast<float>(epsilon)) {
            return text;
        }
    }
    ADD_FAILURE() << "no level " << epsilon;
    return "0.5";
}

void PrintTo(const LearnerCase& c, std::ostream* os) {
    *os << c.name;
}

class SimulatedLearners : public ::testing::TestWithParam<LearnerCase> {};

// Every estimate of every simulated participant, active, yoked and random, is the exact
// posterior's lower median on the answers they had seen, and every query of an active one is
// where the exact posterior gives green the chance nearest one half; and a yoked participant,
// shown their partner's answers, estimates as the partner did.
TEST_P(SimulatedLearners, EstimateAsTheExactPosteriorDoes) {
    QTemporaryDir dir;
    StudyDesignOptions options;
    options.perCondition = 6;
    options.epsilons.clear();
    for (const std::string& level : GetParam().epsilons) {
        options.epsilons.push_back(std::stod(level));
    }
    options.nmaxblock = 8;
    options.seed = GetParam().seed;
    const std::vector<StudyParticipant> table = DesignStudy(options);
    ASSERT_EQ(SimulateStudy(table, dir.path(), {}).problem, QString());
    Findings findings;
    const std::vector<StudyTrials> study = ReadStudyTrials(dir.path(), table, findings);
    ASSERT_EQ(study.size(), table.size());
    ASSERT_EQ(findings.errors(), 0);
    std::map<QString, std::vector<int>> estimatesOf;
    int checked = 0;
    int queriesChecked = 0;
    for (const StudyTrials& s : study) {
        ASSERT_EQ(s.trials.size(), 1u);
        const TrialRecord& t = s.trials.front();
        const std::vector<std::pair<int, bool>> answers = AnswersSeen(t);
        ASSERT_EQ(static_cast<int>(answers.size()), t.answers) << s.participant.id.toStdString();
        test::ExactBelief exact(LevelText(GetParam().epsilons, t.epsilon));
        std::size_t used = 0;
        for (const EstimateRecord& e : t.estimates) {
            for (; static_cast<int>(used) < e.answersSoFar; ++used) {
                if (t.active()) {
                    EXPECT_EQ(answers[used].first, HundredthsAt(exact.QueryIndex()))
                        << s.participant.id.toStdString() << ", query " << used + 1;
                    ++queriesChecked;
                }
                exact.Answer(IndexOfHundredths(answers[used].first), answers[used].second);
            }
            EXPECT_EQ(Hundredths(e.estimate), HundredthsAt(exact.MedianIndex()))
                << s.participant.id.toStdString() << " (" << t.condition.toStdString()
                << "), block " << e.block << " after " << e.answersSoFar << " answers";
            estimatesOf[s.participant.id].push_back(Hundredths(e.estimate));
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_GT(queriesChecked, 100);
    // On identical answers the comparison finds nothing: every difference within pairs is 0.
    for (const Comparison& c : CompareConditions(FinalErrors(study))) {
        if (c.other == StudyCondition::Yoked) {
            EXPECT_EQ(c.pairs, c.others);
            EXPECT_EQ(c.difference, 0.0);
            EXPECT_FALSE(c.found);
        }
    }
    for (const StudyTrials& s : study) {
        if (s.participant.condition == StudyCondition::Yoked) {
            EXPECT_EQ(estimatesOf[s.participant.id], estimatesOf[s.participant.partner])
                << s.participant.id.toStdString() << " watching "
                << s.participant.partner.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SeedsAndNoise, SimulatedLearners,
    ::testing::Values(LearnerCase{"low_noise", 1, {"0.05"}},
                      LearnerCase{"default_noise", 7, {"0.1"}},
                      LearnerCase{"four_levels", 23, {"0.05", "0.1", "0.2", "0.3"}},
                      LearnerCase{"heavy_noise", 99, {"0.4"}}, LearnerCase{"no_noise", 11, {"0"}},
                      LearnerCase{"coin_flips", 5, {"0.5"}}),
    [](const auto& p) { return std::string(p.param.name); });

struct NoiselessCase {
    const char* name;
    uint64_t seed;
    double xMin;
    double xMax;
    int nmaxblock;
};

void PrintTo(const NoiselessCase& c, std::ostream* os) {
    *os << c.name;
}

class NoiselessBisection : public ::testing::TestWithParam<NoiselessCase> {};

// Without noise and an estimate after every answer, every active participant, and every yoked
// one watching them, is exactly on the boundary by the ninth answer (321 values, halved
// each time) and stays there to the last.
TEST_P(NoiselessBisection, EveryEstimateIsExactFromTheNinthAnswerOn) {
    QTemporaryDir dir;
    StudyDesignOptions options;
    options.perCondition = 30;
    options.epsilons = {0.0};
    options.nq = 1;
    options.nmaxblock = GetParam().nmaxblock;
    options.xMin = GetParam().xMin;
    options.xMax = GetParam().xMax;
    options.seed = GetParam().seed;
    const std::vector<StudyParticipant> table = DesignStudy(options);
    ASSERT_EQ(SimulateStudy(table, dir.path(), {}).problem, QString());
    Findings findings;
    const std::vector<StudyTrials> study = ReadStudyTrials(dir.path(), table, findings);
    ASSERT_EQ(findings.errors(), 0);
    int checked = 0;
    for (const StudyTrials& s : study) {
        if (s.participant.condition == StudyCondition::Random) {
            continue;
        }
        const TrialRecord& t = s.trials.front();
        ASSERT_EQ(static_cast<int>(t.estimates.size()), GetParam().nmaxblock);
        for (const EstimateRecord& e : t.estimates) {
            if (e.answersSoFar >= 9) {
                EXPECT_EQ(Hundredths(e.estimate), Hundredths(t.x))
                    << s.participant.id.toStdString() << " (x " << t.x << "), after "
                    << e.answersSoFar << " answers";
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 60 * (GetParam().nmaxblock - 8));
}

// The first is the design whose participant at x 2.40 asked 2.35 from the eighth answer on,
// always green, while the median asked where its own mass counted as green.
INSTANTIATE_TEST_SUITE_P(Designs, NoiselessBisection,
                         ::testing::Values(NoiselessCase{"reported_design", 11, -3.0, 3.0, 20},
                                           NoiselessCase{"whole_scale", 12, -8.0, 8.0, 12},
                                           NoiselessCase{"whole_scale_again", 13, -8.0, 8.0, 12}),
                         [](const auto& p) { return std::string(p.param.name); });

// The tests against R's own: wilcox.test(b, a, exact = FALSE, correct = TRUE) gives W 44.5,
// p 0.06005331; wilcox.test(d, exact = FALSE, correct = TRUE) V 21.5, p 0.2325077;
// prop.test(3, 20, correct = FALSE) the interval 0.0523687459 to 0.3604188647.
TEST(Statistics, AgreeWithR) {
    const stats::RankTest u =
        stats::MannWhitney({0, 0, 5, 10, 10, 15, 0}, {5, 10, 20, 20, 0, 35, 40, 15});
    EXPECT_DOUBLE_EQ(u.statistic, 44.5);
    EXPECT_NEAR(u.p, 0.06005331, 1e-7);
    EXPECT_GT(u.z, 0.0);
    const stats::RankTest v = stats::SignedRank({0, 5, -5, 10, 15, 0, 20, 5, -10});
    EXPECT_DOUBLE_EQ(v.statistic, 21.5);
    EXPECT_NEAR(v.p, 0.2325077, 1e-7);
    const stats::Interval wilson = stats::WilsonInterval(3, 20);
    EXPECT_NEAR(wilson.low, 0.0523687459, 1e-9);
    EXPECT_NEAR(wilson.high, 0.3604188647, 1e-9);
    // Every value tied: the tests cannot say anything, and say so.
    EXPECT_TRUE(std::isnan(stats::MannWhitney({5, 5}, {5, 5, 5}).p));
    EXPECT_TRUE(std::isnan(stats::SignedRank({0, 0, 0}).p));
}

// A study made of final errors alone: participants of a condition at a level, each with one
// trial of one estimate at `estimate` (x 0.35), a yoked one paired with the active participant
// of the same place.
struct FinalsStudy {
    std::vector<StudyTrials> study;

    void Add(StudyCondition condition, const std::vector<double>& estimates, double epsilon = 0.1,
             double x = 0.35) {
        int place = 0;
        for (const double estimate : estimates) {
            StudyTrials s;
            s.participant.id = QStringLiteral("%1%2").arg(
                QLatin1String(StudyConditionName(condition)), QString::number(++place));
            s.participant.condition = condition;
            s.participant.epsilon = epsilon;
            if (condition == StudyCondition::Yoked) {
                s.participant.partner = QStringLiteral("active%1").arg(place);
            }
            TrialRecord t;
            t.trial = 1;
            t.condition = QStringLiteral("Active");
            t.x = x;
            t.estimates.push_back({1, estimate, 3, {}});
            s.trials = {t};
            study.push_back(s);
        }
    }
};

// Errors that are equal on the scale are equal: 0.40 - 0.35 and 0.45 - 0.40 differ in double
// (0.05000000000000004 against 0.04999999999999999), never here; conditions of identical
// errors never find an advantage, and their difference is exactly 0.
TEST(StudyAnalysis, TiesAreExact) {
    FinalsStudy s;
    const std::vector<double> active = {0.40, 0.35, 0.40, 0.30, 0.35, 0.40, 0.45};
    s.Add(StudyCondition::Active, active);
    s.Add(StudyCondition::Yoked, active);
    s.Add(StudyCondition::Random, {0.45, 0.35, 0.40, 0.30, 0.35, 0.40, 0.40});
    const std::vector<ConditionFinals> finals = FinalErrors(s.study);
    ASSERT_EQ(finals.size(), 3u);
    EXPECT_EQ(finals[0].errors, (std::vector<int>{5, 0, 5, 5, 0, 5, 10}));
    EXPECT_EQ(finals[0].exactHits, 2);
    const std::vector<Comparison> comparisons = CompareConditions(finals);
    ASSERT_EQ(comparisons.size(), 2u);
    for (const Comparison& c : comparisons) {
        EXPECT_EQ(c.difference, 0.0) << StudyConditionName(c.other);
        EXPECT_FALSE(c.found) << StudyConditionName(c.other);
    }
    EXPECT_TRUE(std::isnan(comparisons[0].test.p));  // yoked: every pair's difference 0
    EXPECT_EQ(comparisons[1].test.p, 1.0);           // random: the same errors, reordered
    EXPECT_TRUE(TestsCsv(comparisons).contains("\r\n0.1,active_vs_random,mann_whitney_u,7,7,,"))
        << TestsCsv(comparisons).constData();
}

// With several trials a participant, the curves come from the first trial, as the final errors
// do: a later trial's estimates never join the comparison.
TEST(StudyAnalysis, CurvesAndFinalErrorsTakeTheFirstTrial) {
    FinalsStudy s;
    s.Add(StudyCondition::Active, {0.35, 0.40});
    for (StudyTrials& p : s.study) {
        TrialRecord later = p.trials.front();
        later.trial = 2;
        later.estimates = {{1, 3.35, 3, {}}, {2, 2.35, 7, {}}};
        p.trials.push_back(later);
    }
    const std::vector<ErrorCurve> curves = ErrorCurves(s.study);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].answers, std::vector<int>{3});
    const StudyAnalysis analysis = AnalyseStudy(s.study);
    EXPECT_FALSE(analysis.curvePointsCsv.contains("\r\nactive1,active,0.1,false,2,"));
    EXPECT_EQ(analysis.finals[0].errors, (std::vector<int>{0, 5}));
}

// Below five participants a condition has no interval, and the report says so.
TEST(StudyAnalysis, OneParticipantAConditionHasNoIntervalAndAWarning) {
    FinalsStudy s;
    s.Add(StudyCondition::Active, {0.35});
    s.Add(StudyCondition::Random, {1.35});
    const StudyAnalysis analysis = AnalyseStudy(s.study);
    ASSERT_EQ(analysis.finals.size(), 2u);
    for (const ConditionFinals& f : analysis.finals) {
        EXPECT_FALSE(f.median.interval.known);
    }
    EXPECT_TRUE(ComparisonCsv(analysis.finals).contains("\r\n0.1,random,1,0,0.000,"));
    EXPECT_TRUE(ComparisonCsv(analysis.finals).endsWith(",1.000,,\r\n"));
    ASSERT_EQ(analysis.comparisons.size(), 1u);
    EXPECT_FALSE(analysis.comparisons[0].interval.known);
    // Then that no curve of a single estimate can be fitted (each with its reason).
    ASSERT_EQ(analysis.warnings.size(), 2u + 2u + 3u);
    EXPECT_TRUE(analysis.warnings[0].contains(u"fewer than 5"));
    EXPECT_TRUE(analysis.warnings[1].contains(u"fewer than 5"));
    for (std::size_t w = 2; w < analysis.warnings.size(); ++w) {
        EXPECT_TRUE(analysis.warnings[w].contains(u"is not fitted: "))
            << analysis.warnings[w].toStdString();
    }
}

// Levels are never pooled: each is compared on its own.
TEST(StudyAnalysis, EpsilonLevelsAreComparedApart) {
    FinalsStudy s;
    s.Add(StudyCondition::Active, {0.35, 0.35, 0.35, 0.35, 0.35, 0.35}, 0.05);
    s.Add(StudyCondition::Random, {1.35, 2.35, 1.85, 0.85, 1.35, 3.35}, 0.05);
    s.Add(StudyCondition::Active, {0.85, 1.35, 0.35, 1.85, 2.35, 0.35}, 0.3);
    s.Add(StudyCondition::Random, {1.35, 0.35, 1.85, 0.85, 2.35, 1.35}, 0.3);
    const std::vector<Comparison> comparisons = CompareConditions(FinalErrors(s.study));
    ASSERT_EQ(comparisons.size(), 2u);
    EXPECT_DOUBLE_EQ(comparisons[0].epsilon, 0.05);
    EXPECT_TRUE(comparisons[0].found);
    EXPECT_DOUBLE_EQ(comparisons[1].epsilon, 0.3);
    EXPECT_FALSE(comparisons[1].found);
}

// Errors that fall as exp(-0.12 n) are fitted as that, and better than by a power law; errors
// of a random learner's 200 answers fall as a power law of exponent near 1, as theory says.
TEST(StudyAnalysis, EachCurveIsFittedAndTheBetterModelPreferred) {
    std::vector<CurvePoint> exponential;
    for (int g = 0; g < 12; ++g) {
        for (int n = 3; n <= 30; n += 3) {
            const double spread = 0.8 + 0.4 * g / 11.0;
            exponential.push_back(
                {g, n, static_cast<int>(std::lround(100 * 6.0 * spread * std::exp(-0.12 * n)))});
        }
    }
    const std::vector<CurveFit> fits =
        FitCurves(StudyCondition::Active, 0.1, false, exponential, CurveWindow{3, 30});
    ASSERT_EQ(fits.size(), 2u);
    EXPECT_EQ(fits[0].model, CurveModel::Exponential);
    EXPECT_NEAR(fits[0].parameter, 0.12, 0.01);
    EXPECT_TRUE(fits[0].interval.known);
    EXPECT_LE(fits[0].interval.low, fits[0].parameter);
    EXPECT_TRUE(fits[0].preferred);
    EXPECT_FALSE(fits[1].preferred);
    EXPECT_LT(fits[0].looLogLoss, fits[1].looLogLoss);
    EXPECT_NEAR(fits[0].theory, -std::log(0.5 + std::sqrt(0.09)), 1e-12);

    std::vector<CurvePoint> random;
    for (int run = 0; run < 200; ++run) {
        const int x = -300 + 5 * (run % 121);
        const std::vector<int> errors =
            IdealLearnerRun(IdealQueries::Uniform, x, 0.1, 5, 40, 1 + static_cast<uint64_t>(run));
        for (std::size_t b = 0; b < errors.size(); ++b) {
            random.push_back({run, 5 * static_cast<int>(b + 1), errors[b]});
        }
    }
    const std::vector<CurveFit> passive =
        FitCurves(StudyCondition::Random, 0.1, true, random, CurveWindow{5, 200});
    ASSERT_EQ(passive.size(), 3u);
    EXPECT_EQ(passive[2].model, CurveModel::PriorPlateau);
    EXPECT_NE(passive[0].preference, QStringLiteral("exponential"));
    EXPECT_LT(passive[0].akaikeWeight, 0.01);
    // Theory over the window: the exponent 1 / (b + answers) reads over answers 5 to 200.
    std::vector<int> counts;
    for (int n = 5; n <= 200; n += 5) {
        counts.push_back(n);
    }
    EXPECT_DOUBLE_EQ(passive[1].theory, curves::PlateauExponent(passive[2].parameter, counts));
    EXPECT_LT(passive[1].theory, 1.0);
    EXPECT_NEAR(passive[1].parameter, passive[1].theory, 0.1);
    EXPECT_TRUE(passive[1].theoryHorizon.startsWith(u"answers 5-200: 1/(b + answers)"));
}

// Errors drawn from a known curve (log error normal about 0.9 - 0.3 answers, spread 0.4) and
// put on the scale's grid, most of them exact from the 12th answer on: the censored model gets
// the rate and spread back from every estimate, the exact ones included; estimates outside the
// window are not fitted, and the window is the one given, not where the errors lie.
TEST(StudyAnalysis, TheCurveIsFittedOverItsWindowWithTheExactEstimatesCensored) {
    std::mt19937_64 random(5);
    std::normal_distribution<double> normal(0.0, 0.4);
    std::vector<CurvePoint> points;
    int exact = 0;
    for (int g = 0; g < 40; ++g) {
        for (int n = 1; n <= 24; ++n) {
            const double error = std::exp(0.9 - 0.3 * n + normal(random));
            const int hundredths = 5 * static_cast<int>(std::lround(error * 20.0));
            exact += n <= 20 && hundredths == 0 ? 1 : 0;
            points.push_back({g, n, hundredths});
        }
    }
    ASSERT_GT(exact, 200);  // more than a quarter of the estimates in the window are exact
    const std::vector<CurveFit> fits =
        FitCurves(StudyCondition::Active, 0.1, false, points, CurveWindow{1, 20});
    ASSERT_EQ(fits.size(), 2u);
    const CurveFit& e = fits[0];
    EXPECT_TRUE(e.Fitted()) << e.unfitted.toStdString();
    EXPECT_EQ(e.points, 40 * 20);
    EXPECT_EQ(e.exact, exact);
    EXPECT_EQ(e.firstAnswers, 1);
    EXPECT_EQ(e.lastAnswers, 20);
    EXPECT_NEAR(e.parameter, 0.3, 0.02);
    EXPECT_NEAR(e.intercept, 0.9, 0.1);
    EXPECT_NEAR(e.sigma, 0.4, 0.04);
    EXPECT_TRUE(e.interval.known);
    EXPECT_LT(e.interval.low, 0.3);
    EXPECT_GT(e.interval.high, 0.3);
    EXPECT_TRUE(e.preferred);
    EXPECT_EQ(e.preference, QStringLiteral("exponential"));
    EXPECT_NEAR(e.akaikeWeight + fits[1].akaikeWeight, 1.0, 1e-12);
    // The estimates past the window change nothing.
    std::vector<CurvePoint> inside;
    for (const CurvePoint& p : points) {
        if (p.answers <= 20) {
            inside.push_back(p);
        }
    }
    const std::vector<CurveFit> again =
        FitCurves(StudyCondition::Active, 0.1, false, inside, CurveWindow{1, 20});
    EXPECT_EQ(again[0].parameter, e.parameter);
    EXPECT_EQ(again[0].interval.low, e.interval.low);
    // Each error is the interval of half a step about it; an exact one is below half a step.
    const curves::Cell zero = curves::CellOf(3, 0, 1.0);
    EXPECT_EQ(zero.logLow, -std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(zero.logHigh, std::log(0.025));
    const curves::Cell ten = curves::CellOf(3, 10, 1.0);
    EXPECT_DOUBLE_EQ(ten.logLow, std::log(0.075));
    EXPECT_DOUBLE_EQ(ten.logHigh, std::log(0.125));
}

// A curve that cannot be fitted keeps its row, with the reason, and the report warns: active
// participants who estimate after every 5 answers and are exact from the 10th on leave the
// exponential rate with no maximum; a condition exact throughout has nothing to fit.
TEST(StudyAnalysis, ACurveThatCannotBeFittedHasItsRowAndAWarning) {
    std::vector<StudyTrials> study;
    const auto add = [&](StudyCondition condition, int place,
                         const std::vector<double>& estimates) {
        StudyTrials s;
        s.participant.id = QStringLiteral("%1%2").arg(QLatin1String(StudyConditionName(condition)),
                                                      QString::number(place));
        s.participant.condition = condition;
        s.participant.epsilon = 0.1;
        s.participant.nq = 5;
        s.participant.nmaxblock = 4;
        TrialRecord t;
        t.trial = 1;
        t.x = 0.35;
        for (std::size_t b = 0; b < estimates.size(); ++b) {
            t.estimates.push_back(
                {static_cast<int>(b + 1), estimates[b], static_cast<int>(5 * (b + 1)), {}});
        }
        s.trials = {t};
        study.push_back(s);
    };
    for (int i = 1; i <= 6; ++i) {
        add(StudyCondition::Active, i, {0.35 + 0.05 * i, 0.35, 0.35, 0.35});
        add(StudyCondition::Yoked, i, {0.35, 0.35, 0.35, 0.35});
        add(StudyCondition::Random, i, {1.35 - 0.1 * i, 0.95, 0.35 + 0.05 * i, 0.55});
    }
    const StudyAnalysis analysis = AnalyseStudy(study);
    const QByteArray curves = CurvesCsv(analysis.fits);
    EXPECT_TRUE(curves.contains("\r\n0.1,active,participants,exponential,5,20,6,24,18,,,,"))
        << curves.constData();
    EXPECT_TRUE(curves.contains("\r\n0.1,yoked,participants,exponential,5,20,6,24,24,,,,"))
        << curves.constData();
    int rows = 0;
    for (const CurveFit& f : analysis.fits) {
        if (!f.ideal && f.condition != StudyCondition::Random) {
            ++rows;
            EXPECT_FALSE(f.Fitted()) << CurveModelName(f.model);
            EXPECT_EQ(f.preference, QStringLiteral("none"));
        }
    }
    EXPECT_EQ(rows, 4);  // active and yoked, each model a row
    const auto warned = [&](const char* text) {
        return std::any_of(analysis.warnings.begin(), analysis.warnings.end(),
                           [&](const QString& w) { return w.contains(QLatin1String(text)); });
    };
    EXPECT_TRUE(
        warned("the active curve of the participants (exponential model, answers 5-20) "
               "is not fitted: the likelihood has no maximum"));
    EXPECT_TRUE(
        warned("the yoked curve of the participants (exponential model, answers 5-20) "
               "is not fitted: every estimate in the window is exact"));
    // The contrasts say why they have no estimate.
    ASSERT_FALSE(analysis.contrasts.empty());
    EXPECT_FALSE(analysis.contrasts[0].unfitted.isEmpty());
    // Each participant's points are the estimates fitted: active ones cannot be fitted alone.
    for (const ParticipantFit& pf : analysis.participantFits) {
        EXPECT_EQ(pf.points, pf.condition == StudyCondition::Random ? 4 : 0)
            << pf.participant.toStdString();
    }
}

// Holm's adjustment, by hand: p 0.01, 0.04, 0.03, 0.005, 0.2, 0.5 ordered 0.005 (x 6 = 0.03),
// 0.01 (x 5 = 0.05), 0.03 (x 4 = 0.12), 0.04 (x 3 = 0.12), 0.2 (x 2 = 0.4), 0.5 (x 1, and
// never below the one before).
TEST(Statistics, HolmAdjustsInOrder) {
    const std::vector<double> adjusted = stats::Holm({0.01, 0.04, 0.03, 0.005, 0.2, 0.5});
    const std::vector<double> byHand = {0.05, 0.12, 0.12, 0.03, 0.4, 0.5};
    ASSERT_EQ(adjusted.size(), byHand.size());
    for (std::size_t i = 0; i < byHand.size(); ++i) {
        EXPECT_NEAR(adjusted[i], byHand[i], 1e-15) << i;
    }
    EXPECT_EQ(stats::Holm({0.3, 0.6}), (std::vector<double>{0.6, 0.6}));
    EXPECT_TRUE(stats::Holm({}).empty());
}

// Six levels, the random condition's errors above active's by less at each: each level's p is
// adjusted over the six (multiplied by 6, 5, ... 1 in the order of p, never falling), and what
// is found is read from the adjusted p at alpha.
TEST(StudyAnalysis, TheAdvantageIsFoundOnHolmsPOverTheLevels) {
    FinalsStudy s;
    const double levels[] = {0.0, 0.05, 0.1, 0.2, 0.3, 0.4};
    const std::vector<double> active = {0.35, 0.40, 0.30, 0.45, 0.25, 0.35, 0.40, 0.30, 0.45, 0.25};
    const double shifts[] = {0.40, 0.16, 0.095, 0.06, 0.04, 0.0};
    for (int l = 0; l < 6; ++l) {
        std::vector<double> random;
        for (const double a : active) {
            random.push_back(a + shifts[l] + 0.35);  // all above x = 0.35, as active's are
        }
        for (double& a : random) {
            a = std::round(a * 100.0) / 100.0;
        }
        std::vector<double> shifted = active;
        for (double& a : shifted) {
            a += 0.35;
        }
        s.Add(StudyCondition::Active, shifted, levels[l]);
        s.Add(StudyCondition::Random, random, levels[l]);
    }
    const std::vector<Comparison> c = CompareConditions(FinalErrors(s.study), 0);
    ASSERT_EQ(c.size(), 6u);
    double highest = 0.0;
    for (std::size_t l = 0; l < 6; ++l) {
        if (l > 0) {
            EXPECT_GE(c[l].test.p, c[l - 1].test.p) << l;  // the order of the levels
        }
        highest = std::max(highest, std::min(1.0, static_cast<double>(6 - l) * c[l].test.p));
        EXPECT_DOUBLE_EQ(c[l].holmP, highest) << l;
        EXPECT_EQ(c[l].found, c[l].holmP < 0.05) << l;
        EXPECT_EQ(c[l].alpha, 0.05);
    }
    EXPECT_TRUE(c[0].found);
    EXPECT_TRUE(c[1].found);
    // The third level's own p is below 0.05, four times it is not: found no more.
    EXPECT_LT(c[2].test.p, 0.05);
    EXPECT_FALSE(c[2].found);
    EXPECT_TRUE(TestsCsv(c).contains(",0.05,true,two-sided p_holm below alpha"));
    // A stricter alpha finds less.
    for (const Comparison& k : CompareConditions(FinalErrors(s.study), 0, 1e-6)) {
        EXPECT_FALSE(k.found);
        EXPECT_EQ(k.alpha, 1e-6);
    }
}

// --alpha takes a number above 0 and below 1, with a decimal point, and says what else it is.
TEST(StudyAnalysis, AlphaIsANumberBetweenZeroAndOne) {
    struct Case {
        const char* text;
        double alpha;  // 0: refused
    };
    for (const Case& c :
         {Case{"0.01", 0.01}, Case{"0.1", 0.1}, Case{".05", 0.05}, Case{"0", 0}, Case{"1", 0},
          Case{"0,05", 0}, Case{"-0.1", 0}, Case{"nan", 0}, Case{"", 0}, Case{"1e-3", 0.001}}) {
        QString problem;
        const std::optional<double> alpha = AlphaFrom(QLatin1String(c.text), &problem);
        if (c.alpha > 0) {
            ASSERT_TRUE(alpha.has_value()) << c.text;
            EXPECT_DOUBLE_EQ(*alpha, c.alpha);
        } else {
            EXPECT_FALSE(alpha.has_value()) << c.text;
            EXPECT_TRUE(
                problem.startsWith(QStringLiteral("--alpha %1: ").arg(QLatin1String(c.text))))
                << problem.toStdString();
        }
    }
}

// Repeats in which every random participant ends 1.0 off and every active one on the boundary
// find the advantage at every size, with the share's interval; repeats of equal conditions
// never do.
TEST(StudyAnalysis, ThePowerTableCountsTheRepeatsThatFindTheAdvantage) {
    std::vector<std::vector<ConditionFinals>> apart;
    std::vector<std::vector<ConditionFinals>> alike;
    for (int k = 0; k < 3; ++k) {
        FinalsStudy a;
        a.Add(StudyCondition::Active, std::vector<double>(8, 0.35));
        a.Add(StudyCondition::Random, std::vector<double>(8, 1.35));
        apart.push_back(FinalErrors(a.study));
        FinalsStudy b;  // the same errors in all three
        b.Add(StudyCondition::Active, {0.35, 0.65, 0.05, 0.95, 0.35, 0.65, 0.05, 0.95});
        b.Add(StudyCondition::Yoked, {0.35, 0.65, 0.05, 0.95, 0.35, 0.65, 0.05, 0.95});
        b.Add(StudyCondition::Random, {0.65, 0.35, 0.95, 0.05, 0.65, 0.35, 0.95, 0.05});
        alike.push_back(FinalErrors(b.study));
    }
    const std::vector<int> sizes = PowerSizes(8);
    EXPECT_EQ(sizes, (std::vector<int>{5, 6, 7, 8}));
    const std::vector<PowerRow> found = PowerTableOfFinals(apart, sizes);
    ASSERT_EQ(found.size(), 4u);
    for (const PowerRow& row : found) {
        EXPECT_EQ(row.repeats, 3);
        EXPECT_EQ(row.random.found, 3);
        EXPECT_EQ(row.yoked.compared, 0);  // no yoked participants
        EXPECT_DOUBLE_EQ(row.medianRandomAdvantage, 1.0);
        EXPECT_NEAR(row.random.interval.low, 0.4385, 1e-4);  // Wilson, 3 of 3
    }
    for (const PowerRow& row : PowerTableOfFinals(alike, sizes)) {
        EXPECT_EQ(row.random.found, 0);
        EXPECT_EQ(row.yoked.found, 0);
        EXPECT_EQ(row.yoked.compared, 3);
    }
    EXPECT_EQ(PowerCsv(found).split('\n')[1], "0.1,0,5,3,0,0,,,,3,3,1.000,0.439,1.000,1.000\r");
}

TEST(StudyAnalysis, PowerSizesRunFromFiveToTheStudysSize) {
    const std::pair<int, std::vector<int>> cases[] = {{1, {}},
                                                      {3, {3}},
                                                      {10, {5, 6, 7, 8, 9, 10}},
                                                      {50, {5, 10, 15, 20, 25, 30, 35, 40, 45, 50}},
                                                      {23, {5, 6, 9, 12, 15, 18, 21, 23}}};
    for (const auto& [most, sizes] : cases) {
        EXPECT_EQ(PowerSizes(most), sizes) << most;
    }
}

}  // namespace

namespace {

struct SimulatedBytes {
    const char* name;
    uint64_t seed;
    const char* digest;  // SHA-256 over every script, log and replay, in path order
};

void PrintTo(const SimulatedBytes& c, std::ostream* os) {
    *os << c.name;
}

class SimulatedStudyBytes : public ::testing::TestWithParam<SimulatedBytes> {};

// What a seed gives is what it gave: the scripts, logs and replays of a simulated study (every
// condition, two levels) are byte for byte those of the digests recorded when the bisection
// learner began to ask where green is nearest even odds, however the simulation is made faster.
TEST_P(SimulatedStudyBytes, AreAsRecorded) {
    QTemporaryDir dir;
    StudyDesignOptions options;
    options.perCondition = 4;
    options.epsilons = {0.1, 0.3};
    options.nmaxblock = 5;
    options.seed = GetParam().seed;
    ASSERT_EQ(SimulateStudy(DesignStudy(options), dir.path(), {}).problem, QString());
    QStringList files;
    QDirIterator it(dir.path() + QStringLiteral("/data"), {QStringLiteral("*.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    files.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& file : files) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        hash.addData(QDir(dir.path()).relativeFilePath(file).toUtf8());
        hash.addData(f.readAll());
    }
    EXPECT_GT(files.size(), 30);
    EXPECT_EQ(hash.result().toHex().toStdString(), GetParam().digest);
    if (GetParam().seed != 1) {
        return;
    }
    // And the study report's tables of it (trials.csv aside: it holds when each ran; README.txt
    // and analysis.R are the program's own text).
    Findings findings;
    const std::vector<StudyTrials> study =
        ReadStudyTrials(dir.path(), DesignStudy(options), findings);
    QCryptographicHash tables(QCryptographicHash::Sha256);
    for (const auto& [name, content] : StudyReportTables(study, AnalyseStudy(study), dir.path())) {
        if (name != u"trials.csv" && name != u"README.txt" && name != u"analysis.R") {
            tables.addData(name.toUtf8());
            tables.addData(content);
        }
    }
    EXPECT_EQ(tables.result().toHex().toStdString(),
              "e02fd496c28b285db94545279542aab2b4b82faab1d928758028a35d253d51d4");
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, SimulatedStudyBytes,
    ::testing::Values(
        SimulatedBytes{"seed_1", 1,
                       "6872589b02e111937d05e90b7e0ecb3d6d11be4f63a281fafcc6e2bdc14728c8"},
        SimulatedBytes{"seed_7", 7,
                       "6c668fd55865557dcd4de8017a167166414ff34a30c9e83ab0df039d23335d5b"},
        SimulatedBytes{"seed_23", 23,
                       "ee92216a5e70c77523165efacb8932767fbf7dd354ae0d34acd8daf59f69bcd4"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
