// What each active query carried: against the mutual information of answer and boundary
// summed out value by value in the test, and on a simulated study whose learner bisects.

#include "core/study/SimulatedStudy.h"
#include "core/study/StudyAnalysis.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyQueries.h"
#include "core/study/StudyReport.h"
#include "kernel/learners/Posterior.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace bl;

namespace {

constexpr int kValues = 321;

// The posterior from its definition: each value's weight the product of the chances of the
// answers before, normalised.
std::vector<long double> PosteriorOf(const std::vector<std::pair<int, bool>>& answers,
                                     std::size_t before, long double epsilon) {
    std::vector<long double> p(kValues, 1.0L);
    for (int x = 0; x < kValues; ++x) {
        for (std::size_t k = 0; k < before; ++k) {
            const bool truth = answers[k].first <= x;
            p[static_cast<std::size_t>(x)] *= truth == answers[k].second ? 1.0L - epsilon : epsilon;
        }
    }
    long double total = 0.0L;
    for (const long double w : p) {
        total += w;
    }
    for (long double& w : p) {
        w /= total;
    }
    return p;
}

// I(answer; boundary) = sum over values and answers of p(x) p(a | x) log2(p(a | x) / p(a)).
long double MutualInformation(const std::vector<long double>& p, int query, long double epsilon) {
    long double green = 0.0L;
    for (int x = 0; x < kValues; ++x) {
        green += p[static_cast<std::size_t>(x)] * (query <= x ? 1.0L - epsilon : epsilon);
    }
    long double bits = 0.0L;
    for (int x = 0; x < kValues; ++x) {
        const long double pg = query <= x ? 1.0L - epsilon : epsilon;
        for (const auto& [given, shown] : {std::pair{pg, green}, std::pair{1 - pg, 1 - green}}) {
            if (given > 0.0L && p[static_cast<std::size_t>(x)] > 0.0L) {
                bits += p[static_cast<std::size_t>(x)] * given * std::log2(given / shown);
            }
        }
    }
    return bits;
}

struct QueryCase {
    const char* name;
    double epsilon;
    int answers;
    int spread;  // queries drawn within this many steps of the middle: near or far off
    uint64_t seed;
};

void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.name;
}

class QueryInformationCase : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryInformationCase, IsTheMutualInformationOfAnswerAndBoundary) {
    const QueryCase& c = GetParam();
    std::mt19937_64 random(c.seed);
    const int x = 140;
    std::vector<std::pair<int, bool>> answers;
    for (int k = 0; k < c.answers; ++k) {
        const int query =
            160 - c.spread + static_cast<int>(random() % static_cast<uint64_t>(2 * c.spread + 1));
        const bool flipped = static_cast<double>(random() % 1000) < c.epsilon * 1000.0;
        answers.emplace_back(query, (query <= x) != flipped);
    }
    const std::vector<QueryInformation> info = InformationOfQueries(answers, c.epsilon);
    ASSERT_EQ(info.size(), answers.size());
    Posterior bisection(static_cast<float>(c.epsilon));
    for (std::size_t k = 0; k < answers.size(); ++k) {
        const std::vector<long double> p = PosteriorOf(answers, k, c.epsilon);
        EXPECT_EQ(info[k].query, static_cast<int>(k) + 1);
        EXPECT_EQ(info[k].valueIndex, answers[k].first);
        EXPECT_NEAR(info[k].bits,
                    static_cast<double>(MutualInformation(p, answers[k].first, c.epsilon)), 1e-9)
            << "query " << k + 1;
        long double best = 0.0L;
        for (int q = 0; q < kValues; ++q) {
            best = std::max(best, MutualInformation(p, q, c.epsilon));
        }
        EXPECT_NEAR(info[k].bestBits, static_cast<double>(best), 1e-9) << "query " << k + 1;
        // The bisection point is the best query.
        EXPECT_EQ(info[k].bisectionIndex, bisection.BisectionIndex());
        EXPECT_NEAR(static_cast<double>(MutualInformation(p, info[k].bisectionIndex, c.epsilon)),
                    info[k].bestBits, 1e-9)
            << "query " << k + 1;
        bisection.Update(answers[k].first, answers[k].second);
    }
}

INSTANTIATE_TEST_SUITE_P(Designs, QueryInformationCase,
                         ::testing::Values(QueryCase{"noiseless_near", 0.0, 12, 20, 1},
                                           QueryCase{"noiseless_far", 0.0, 12, 150, 2},
                                           QueryCase{"noisy_near", 0.1, 25, 10, 3},
                                           QueryCase{"noisy_far", 0.2, 25, 150, 4},
                                           QueryCase{"very_noisy", 0.45, 15, 40, 5}),
                         [](const auto& p) { return std::string(p.param.name); });

// At epsilon 0 a query that leaves k of the n values still possible above it carries
// h(k / n) bits, a rational's entropy: the first query at the middle of 321 values carries
// h(160 / 321), one below every value none.
TEST(QueryInformation, NoiselessIsTheEntropyOfTheSplit) {
    const auto h = [](double p) { return -p * std::log2(p) - (1 - p) * std::log2(1 - p); };
    const std::vector<QueryInformation> info =
        InformationOfQueries({{161, true}, {0, true}, {241, false}}, 0.0);
    EXPECT_NEAR(info[0].bits, h(160.0 / 321.0), 1e-12);
    EXPECT_NEAR(info[0].bestBits, h(160.0 / 321.0), 1e-12);
    EXPECT_NEAR(info[1].bits, 0.0, 1e-12);              // every value left is at or above 0
    EXPECT_NEAR(info[2].bits, h(80.0 / 160.0), 1e-12);  // 161..320 left, 241..320 above
}

// The simulated bisection learner asks where grid bisection does: in queries.csv every one of
// its queries is at the bisection point and carries the best query's information.
TEST(QueriesCsv, OfTheBisectionLearnerAreAllAtTheBisectionPoint) {
    QTemporaryDir dir;
    StudyDesignOptions options;
    options.perCondition = 3;
    options.epsilons = {0.0, 0.2};
    options.nmaxblock = 4;
    const std::vector<StudyParticipant> table = DesignStudy(options);
    ASSERT_EQ(SimulateStudy(table, dir.path(), {}).problem, QString());
    Findings findings;
    const std::vector<StudyTrials> study = ReadStudyTrials(dir.path(), table, findings);
    const StudyAnalysis analysis = AnalyseStudy(study);
    const QList<QByteArray> lines = analysis.queries.csv.trimmed().split('\n');
    EXPECT_EQ(lines.front().trimmed(),
              "participant,study_condition,session,epsilon,simulated,trial,query,value,"
              "bisection_value,steps_from_bisection,information_bits,best_bits,"
              "information_share");
    int active = 0;
    for (const StudyTrials& s : study) {
        if (s.participant.condition == StudyCondition::Active) {
            active += s.trials.front().answers;
        }
    }
    ASSERT_EQ(lines.size() - 1, active);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines[i].trimmed().split(',');
        EXPECT_EQ(cells[1], "active") << lines[i].constData();
        EXPECT_EQ(cells[7], cells[8]) << lines[i].constData();
        EXPECT_EQ(cells[9], "0") << lines[i].constData();
        EXPECT_EQ(cells[10], cells[11]) << lines[i].constData();
    }
    // A curve a level, the participants' and the ideal learner's the same learner's.
    ASSERT_EQ(analysis.queries.curves.size(), 2u);
    for (const QueryCurve& curve : analysis.queries.curves) {
        ASSERT_FALSE(curve.query.empty());
        EXPECT_EQ(curve.query.front(), 1);
        EXPECT_NEAR(curve.bits.front(), curve.idealBits.front(), 1e-12);  // the first query
        for (std::size_t k = 0; k < curve.query.size(); ++k) {
            EXPECT_NEAR(curve.bits[k], curve.bestBits[k], 1e-12);
        }
    }
}

}  // namespace
