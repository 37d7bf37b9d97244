#include "core/common/FileAccess.h"
#include "core/logs/LogFiles.h"
#include "core/pilot/ReplayMaker.h"
#include "core/report/TrialRecord.h"
#include "core/study/SimulatedStudy.h"
#include "core/study/StudyAnalysis.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyReport.h"
#include "core/study/StudyRun.h"
#include "kernel/logs/LogFormat.h"

#include "FileSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

using namespace bl;

namespace {

TEST(StudyDesign, EveryYokedParticipantComesAfterTheActiveOneTheyWatch) {
    StudyDesignOptions options;
    options.perCondition = 20;
    options.xMin = -2.0;
    options.xMax = 2.0;
    options.epsilons = {0.1, 0.2};
    const std::vector<StudyParticipant> design = DesignStudy(options);
    ASSERT_EQ(design.size(), 60u);
    std::set<QString> ids;
    int counts[3] = {};
    for (std::size_t i = 0; i < design.size(); ++i) {
        const StudyParticipant& p = design[i];
        EXPECT_TRUE(ids.insert(p.id).second) << p.id.toStdString();
        ++counts[static_cast<int>(p.condition)];
        EXPECT_GE(p.x, -2.0);
        EXPECT_LE(p.x, 2.0);
        EXPECT_NEAR(p.x * 20.0, std::round(p.x * 20.0), 1e-9);  // on the scale's 0.05 steps
        if (p.condition == StudyCondition::Yoked) {
            ASSERT_TRUE(ids.count(p.partner) == 1) << p.id.toStdString();
            const auto partner = std::find_if(design.begin(), design.end(),
                                              [&](const auto& q) { return q.id == p.partner; });
            EXPECT_EQ(partner->condition, StudyCondition::Active);
            EXPECT_EQ(partner->x, p.x);
        } else {
            EXPECT_TRUE(p.partner.isEmpty());
        }
    }
    EXPECT_EQ(counts[0], 20);
    EXPECT_EQ(counts[1], 20);
    EXPECT_EQ(counts[2], 20);
    EXPECT_EQ(design[0].id, QStringLiteral("P001"));
    // Every condition meets every epsilon level as often, also with two conditions.
    options.conditions = {StudyCondition::Active, StudyCondition::Random};
    std::map<std::pair<int, double>, int> meetings;
    for (const StudyParticipant& p : DesignStudy(options)) {
        ++meetings[{static_cast<int>(p.condition), p.epsilon}];
    }
    EXPECT_EQ(meetings.size(), 4u);
    for (const auto& [key, count] : meetings) {
        EXPECT_EQ(count, 10);
    }
    options.conditions = {StudyCondition::Active, StudyCondition::Yoked, StudyCondition::Random};
    EXPECT_EQ(ParticipantsCsv(DesignStudy(options)), ParticipantsCsv(design));  // seeded

    // The table written is the table read, with no finding.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("participants.csv"));
    test::WriteFile(path, ParticipantsCsv(design));
    Findings findings;
    const std::vector<StudyParticipant> read = ReadParticipants(path, findings);
    EXPECT_EQ(findings.all().size(), 0u);
    ASSERT_EQ(read.size(), design.size());
    EXPECT_EQ(read[1].partner, design[1].partner);
    EXPECT_EQ(read[59].seed, design[59].seed);
    EXPECT_EQ(read[4].epsilon, design[4].epsilon);
}

struct BadTable {
    const char* name;
    const char* rows;  // after the header
    int line;
    const char16_t* message;
    friend void PrintTo(const BadTable& b, std::ostream* out) { *out << b.name; }
};

class BadStudyTables : public ::testing::TestWithParam<BadTable> {};

TEST_P(BadStudyTables, AreErrorsNamingTheirRow) {
    const BadTable& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("participants.csv"));
    test::WriteFile(path, QByteArray(kParticipantsHeader) + "\r\n" + c.rows);
    Findings findings;
    ReadParticipants(path, findings);
    bool seen = false;
    std::string all;
    for (const Finding& f : findings.all()) {
        seen = seen || (f.line == c.line && f.message.contains(QStringView(c.message)));
        all += f.Text().toStdString() + "\n";
    }
    EXPECT_TRUE(seen) << all;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BadStudyTables,
    ::testing::Values(
        BadTable{"YokedWithoutPartner", "P1,yoked,,1,0,0.1,3,10,0,1\r\n", 2, u"has no partner"},
        BadTable{"PartnerListedAfter",
                 "P1,yoked,P2,1,0,0.1,3,10,0,1\r\nP2,active,,1,0,0.1,3,10,0,2\r\n", 2,
                 u"who is not listed before them"},
        BadTable{"PartnerNotActive",
                 "P1,random,,1,0,0.1,3,10,0,1\r\nP2,yoked,P1,1,0,0.1,3,10,0,2\r\n", 3,
                 u"who is not active"},
        BadTable{"DuplicateId", "P1,active,,1,0,0.1,3,10,0,1\r\nP1,active,,1,0,0.1,3,10,0,2\r\n", 3,
                 u"is listed already, at line 2"},
        BadTable{"IdUnfitForAFolder", "../P1,active,,1,0,0.1,3,10,0,1\r\n", 2,
                 u"names the participant's folder"},
        BadTable{"UnknownCondition", "P1,passive,,1,0,0.1,3,10,0,1\r\n", 2,
                 u"active, yoked or random, not \"passive\""},
        BadTable{"XOffTheScale", "P1,active,,1,9,0.1,3,10,0,1\r\n", 2, u"x is a number from -8"},
        BadTable{"EpsilonOutOfRange", "P1,active,,1,0,1.5,3,10,0,1\r\n", 2, u"epsilon is"},
        BadTable{"NqNotWhole", "P1,active,,1,0,0.1,2.5,10,0,1\r\n", 2, u"nq is a whole number"},
        BadTable{"QuotedDecimalComma", "P1,active,,1,\"1,5\",0.1,3,10,0,1\r\n", 2,
                 u"decimal comma"},
        BadTable{"UnquotedDecimalCommaSplitsAField", "P1,active,,1,1,5,0.1,3,10,0,1\r\n", 2,
                 u"has 11 fields"},
        BadTable{"PartnerForAnActiveOne", "P1,active,P0,1,0,0.1,3,10,0,1\r\n", 2,
                 u"so has no partner"},
        BadTable{"NoRows", "", 0, u"lists no participant"},
        // Bounds that hold: what a folder name, a spreadsheet and an int can hold.
        BadTable{"IdOf65Bytes",
                 "P1234567890123456789012345678901234567890123456789012345678901234,active,,1,0,"
                 "0.1,3,10,0,1\r\n",
                 2, u"an id is 1 to 64 letters"},
        BadTable{"IdWithAPoint", "P.1,active,,1,0,0.1,3,10,0,1\r\n", 2, u"an id is 1 to 64"},
        BadTable{"IdsThatDifferOnlyInCase",
                 "P001,active,,1,0,0.1,3,10,0,1\r\np001,active,,1,0,0.1,3,10,0,2\r\n", 3,
                 u"differs from P001 (line 2) only in the case"},
        BadTable{"SeedOf2To53Plus1", "P1,active,,1,0,0.1,3,10,0,9007199254740993\r\n", 2,
                 u"seed is a whole number from 0 to 9007199254740991"},
        BadTable{"SeedOf2To53", "P1,active,,1,0,0.1,3,10,0,9007199254740992\r\n", 2,
                 u"seed is a whole number"},
        BadTable{"SeedAsASpreadsheetRoundsIt", "P1,active,,1,0,0.1,3,10,0,1.2E+15\r\n", 2,
                 u"written as its digits, not \"1.2E+15\""},
        BadTable{"NqOf1e300", "P1,active,,1,0,0.1,1e300,10,0,1\r\n", 2,
                 u"nq is a whole number from 1 to 32767, not \"1e300\""},
        BadTable{"TrialsOfMinus1e300", "P1,active,,-1e300,0,0.1,3,10,0,1\r\n", 2,
                 u"trials is a whole number from 1 to 100"}),
    [](const ::testing::TestParamInfo<BadTable>& row) { return std::string(row.param.name); });

// A table larger than the read limit is an error naming the limit, never read cut short (the
// row at the cut would change without a word).
TEST(StudyTable, ATableLargerThanTheLimitIsAnErrorNotACut) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("participants.csv"));
    QByteArray table = QByteArray(kParticipantsHeader) + "\r\nP1,active,,1,0,0.1,3,10,0,1\r\n";
    table += QByteArray(kMaxParticipantsBytes - table.size() - 2, ' ') + "\r\n";
    test::WriteFile(path, table);
    Findings findings;
    EXPECT_EQ(ReadParticipants(path, findings).size(), 1u) << "exactly at the limit: read";
    EXPECT_EQ(findings.errors(), 0);
    test::WriteFile(path, table + " ");
    Findings over;
    EXPECT_TRUE(ReadParticipants(path, over).empty());
    ASSERT_EQ(over.errors(), 1);
    EXPECT_TRUE(over.all()[0].message.contains(u"larger than 64 MiB"))
        << over.all()[0].Text().toStdString();
}

// A table read and written again by R (readr and base R) and by pandas reads as it was: a
// quoted header, quoted fields and NA for an empty partner are the table's own.
TEST(StudyTable, RoundTripsThroughRAndPandas) {
    StudyDesignOptions options;
    options.perCondition = 3;
    options.epsilons = {0.1, 0.25};
    const std::vector<StudyParticipant> design = DesignStudy(options);
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("participants.csv"));
    test::WriteFile(table, ParticipantsCsv(design));
    struct Writer {
        const char* name;
        const char* program;
        QString code;
    };
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    const Writer writers[] = {
        {"readr::write_csv", "Rscript",
         QStringLiteral("readr::write_csv(readr::read_csv('%1', show_col_types = FALSE), '%2')")},
        {"write.csv", "Rscript",
         QStringLiteral("write.csv(read.csv('%1'), '%2', row.names = FALSE)")},
        {"pandas", "/usr/bin/python3",
         QStringLiteral("import pandas; pandas.read_csv('%1').to_csv('%2', index=False)")}};
    int ran = 0;
    std::string skipped;
    for (const Writer& w : writers) {
        QProcess process;
        process.start(QLatin1String(w.program),
                      {QLatin1String(QByteArrayView(w.program) == "Rscript" ? "-e" : "-c"),
                       w.code.arg(table, out)});
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            skipped += std::string(w.name) + " ";
            continue;
        }
        ++ran;
        Findings findings;
        const std::vector<StudyParticipant> read = ReadParticipants(out, findings);
        for (const Finding& f : findings.all()) {
            ADD_FAILURE() << w.name << ": " << f.Text().toStdString();
        }
        EXPECT_EQ(ParticipantsCsv(read), ParticipantsCsv(design)) << w.name;
    }
    if (!skipped.empty()) {
        // CI installs R, readr and pandas (scripts/test.sh); a developer's machine may lack them.
        std::cerr << "not run, the writer is not installed: " << skipped << "\n";
    }
    if (ran == 0) {
        GTEST_SKIP() << "neither R with readr nor pandas is installed";
    }
}

TEST(StudyTable, AWrongHeaderIsAnError) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("participants.csv"));
    test::WriteFile(path, "id,condition\r\nP1,active\r\n");
    Findings findings;
    EXPECT_TRUE(ReadParticipants(path, findings).empty());
    ASSERT_EQ(findings.errors(), 1);
    EXPECT_EQ(findings.all()[0].line, 1);
}

}  // namespace

namespace {

// Whether a trial ended is one rule (the last line is the "end" line as the trial writes it),
// and study status, report and make-replay all read it so.
struct LogEnding {
    const char* name;
    const char* tail;  // after the header and one block's lines
    bool ended;
    friend void PrintTo(const LogEnding& e, std::ostream* out) { *out << e.name; }
};

class EndOfLog : public ::testing::TestWithParam<LogEnding> {};

TEST_P(EndOfLog, EveryReaderSaysTheSame) {
    const LogEnding& c = GetParam();
    QTemporaryDir dir;
    StudyParticipant p;
    p.id = QStringLiteral("P001");
    p.nq = 1;
    p.nmaxblock = 1;
    QDir().mkpath(ParticipantFolder(dir.path(), p.id));
    const QString path = ParticipantLogPath(dir.path(), p.id, 1);
    QByteArray log = QByteArray(
                         "start\r\nx 0\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0\r\n"
                         "query 0.00 1 5 5\r\nboundary 0.00 9 9\r\nsubmit") +
                     c.tail;
    if (QLatin1String(c.name) == QLatin1String("LoneCrLineEnds")) {
        log.replace("\r\n", "\r");
    }
    test::WriteFile(path, log);
    EXPECT_EQ(LogHasEnded(SplitLines(log)), c.ended);
    EXPECT_EQ(StateOf(dir.path(), p, {p}),
              c.ended ? ParticipantState::Done : ParticipantState::Incomplete);
    Findings findings;
    EXPECT_EQ(ReadTrialLog(path, QString(), findings).ended == u"closed_early", !c.ended);
    bool hasEnd = !c.ended;
    ReplayScriptOf(log, path, &hasEnd);
    EXPECT_EQ(hasEnd, c.ended);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, EndOfLog,
    ::testing::Values(LogEnding{"EndAsWritten", "\r\nend\r\n", true},
                      LogEnding{"EndWithoutALineEnd", "\r\nend", true},
                      LogEnding{"LoneCrLineEnds", "\r\nend\r\n", true},
                      LogEnding{"EndWithATrailingSpace", "\r\nend \r\n", false},
                      LogEnding{"EndWithALeadingSpace", "\r\n end\r\n", false},
                      LogEnding{"EndThenABlankLine", "\r\nend\r\n\r\n", false},
                      LogEnding{"EndThenMoreLines", "\r\nend\r\nscroll 0.05 12 12\r\n", false},
                      LogEnding{"NoEnd", "\r\n", false}),
    [](const ::testing::TestParamInfo<LogEnding>& row) { return std::string(row.param.name); });

// The run record a run of `id` leaves: each trial's log with its SHA-256 as it is now.
void RecordRun(const QString& study, const QString& id, int trials) {
    const QString folder = ParticipantFolder(study, id);
    RunRecord record(ParticipantScriptPath(study, id), folder, folder);
    for (int t = 1; t <= trials; ++t) {
        TrialParameters trial;
        trial.condition = "Active";
        record.TrialStarted(t, trial, ParticipantLogPath(study, id, t), QString());
        record.TrialEnded(QStringLiteral("Nmaxblock reached"), QStringLiteral("nmaxblock"));
    }
    record.RunEnded(RunEnd::Complete, QString(), 0);
    ASSERT_EQ(record.Write(), QString());
}

// A participant's run is planned from the table: an active one's trials on their settings, a
// yoked one's replays made from their partner's finished logs (so they wait for the partner),
// a random one's replays drawn from their seed; and each one's state follows their logs.
TEST(StudyRun, PlansAndStatesFollowTheLogs) {
    QTemporaryDir dir;
    StudyDesignOptions options;
    options.perCondition = 1;
    options.trials = 2;
    options.nq = 2;
    options.nmaxblock = 3;
    const std::vector<StudyParticipant> all = DesignStudy(options);
    ASSERT_EQ(all.size(), 3u);
    const QString study = dir.path();
    EXPECT_EQ(NextToRun(study, all), QStringLiteral("P001"));
    EXPECT_EQ(StateOf(study, all[1], all), ParticipantState::Waiting);
    EXPECT_EQ(StateOf(study, all[2], all), ParticipantState::NotRun);
    EXPECT_TRUE(PlanParticipant(study, all[1], all).problem.contains(u"P001 runs first"));

    const ParticipantPlan active = PlanParticipant(study, all[0], all);
    EXPECT_TRUE(active.problem.isEmpty());
    EXPECT_TRUE(active.replays.empty());
    EXPECT_TRUE(
        active.script.startsWith("2\r\nP001 trial 1 (active)\r\nActive\r\n\\P001-trial1.txt"))
        << active.script.toStdString();

    // P001 has run both trials, P003 one of two.
    QDir().mkpath(ParticipantFolder(study, QStringLiteral("P001")));
    const QByteArray log =
        "start\r\nx 1\r\nepsilon 0.1\r\nNq 2\r\nNmaxblock 3\r\ndelta 0\r\n"
        "scroll 0.05 10 10\r\nquery 0.05 0 20 20\r\nboundary 0.05 30 30\r\nsubmit\r\nend\r\n";
    for (int t = 1; t <= 2; ++t) {
        test::WriteFile(ParticipantLogPath(study, QStringLiteral("P001"), t), log);
    }
    QDir().mkpath(ParticipantFolder(study, QStringLiteral("P003")));
    test::WriteFile(ParticipantLogPath(study, QStringLiteral("P003"), 1), log);
    test::WriteFile(ParticipantLogPath(study, QStringLiteral("P003"), 2), "start\r\n");
    EXPECT_EQ(StateOf(study, all[0], all), ParticipantState::Done);
    // Done, but a log no run record vouches for is not shown to anyone.
    EXPECT_EQ(StateOf(study, all[1], all), ParticipantState::Waiting);
    EXPECT_TRUE(WaitingReason(study, all[1], all).contains(u"no run record of P001"));
    RecordRun(study, QStringLiteral("P001"), 2);
    EXPECT_EQ(StateOf(study, all[1], all), ParticipantState::NotRun);
    EXPECT_EQ(StateOf(study, all[2], all), ParticipantState::Incomplete);
    EXPECT_EQ(NextToRun(study, all), QStringLiteral("P002"));

    const ParticipantPlan yoked = PlanParticipant(study, all[1], all);
    EXPECT_TRUE(yoked.problem.isEmpty()) << yoked.problem.toStdString();
    ASSERT_EQ(yoked.replays.size(), 2u);
    EXPECT_TRUE(yoked.replays[0].second.startsWith("x 1\r\nepsilon 0.1\r\n"));  // P001's log
    EXPECT_TRUE(yoked.script.contains("Passive\r\n\\P002-trial1.txt\r\n\\P002-trial1-replay.txt"));
    ASSERT_EQ(yoked.partnerLogs.size(), 2u);
    EXPECT_EQ(yoked.partnerLogs[1].log, ParticipantLogPath(study, QStringLiteral("P001"), 2));
    EXPECT_EQ(yoked.partnerLogs[1].sha256,
              RunRecord::Sha256Of(ParticipantLogPath(study, QStringLiteral("P001"), 2)));

    const ParticipantPlan random = PlanParticipant(study, all[2], all);
    ASSERT_EQ(random.replays.size(), 2u);
    EXPECT_EQ(random.replays[0].second.count("\r\nquery "), 6);     // 3 blocks of 2
    EXPECT_NE(random.replays[0].second, random.replays[1].second);  // a seed a trial
    EXPECT_EQ(PlanParticipant(study, all[2], all).replays[1].second, random.replays[1].second);
}

}  // namespace

namespace {

// Two lab PCs on one shared study folder never take the same participant: of eight programs
// claiming one participant at once, one gets them; --rerun takes an existing folder as it is.
TEST(StudyRun, OfProgramsRacingForAParticipantOneGetsThem) {
    QTemporaryDir dir;
    const QString study = dir.path();
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::_Exit(ClaimParticipant(study, QStringLiteral("P007"), false).isEmpty() ? 0 : 1);
        }
        children.push_back(child);
    }
    int taken = 0;
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        taken += WEXITSTATUS(status) == 0 ? 1 : 0;
    }
    EXPECT_EQ(taken, 1);
    EXPECT_TRUE(ClaimParticipant(study, QStringLiteral("P007"), false).contains(u"taken"));
    EXPECT_EQ(ClaimParticipant(study, QStringLiteral("P007"), true), QString());
}

}  // namespace

namespace {

// A whole study simulated: every participant done, yoked ones watching their simulated
// partners, each run record saying "simulated", the same logs from the same table; and the
// active condition ends nearer the boundary than the random one, as theory says.
TEST(StudySimulation, RunsEveryParticipantAndIsReproducible) {
    QTemporaryDir dir;
    StudyDesignOptions options;
    options.perCondition = 4;
    options.nq = 3;
    options.nmaxblock = 6;
    const std::vector<StudyParticipant> all = DesignStudy(options);
    const QString one = dir.filePath(QStringLiteral("one"));
    const QString two = dir.filePath(QStringLiteral("two"));
    const StudySimulation result = SimulateStudy(all, one, {});
    ASSERT_EQ(result.problem, QString());
    EXPECT_EQ(result.participants, 12);
    EXPECT_EQ(SimulateStudy(all, two, {}).problem, QString());
    double active = 0;
    double random = 0;
    for (const StudyParticipant& p : all) {
        EXPECT_EQ(StateOf(one, p, all), ParticipantState::Done) << p.id.toStdString();
        const QString log = ParticipantLogPath(one, p.id, 1);
        EXPECT_EQ(test::ReadFile(log), test::ReadFile(ParticipantLogPath(two, p.id, 1)));
        const QByteArray record = test::ReadFile(ParticipantFolder(one, p.id) + QLatin1Char('/') +
                                                 p.id + QStringLiteral(".run.json"));
        EXPECT_TRUE(record.contains("\"simulated\": true")) << p.id.toStdString();
        QByteArray last;
        for (const QByteArray& line : test::ReadFile(log).split('\n')) {
            if (line.startsWith("boundary ")) {
                last = line.split(' ')[1];
            }
        }
        const double error = std::fabs(last.toDouble() - p.x);
        if (p.condition == StudyCondition::Active) {
            active += error;
        } else if (p.condition == StudyCondition::Random) {
            random += error;
        }
    }
    EXPECT_LT(active, random) << "summed final errors";

    // With a participant done already (copied from the first study), the others are
    // simulated around them: their files stay byte for byte, their yoked partner watches them.
    const QString three = dir.filePath(QStringLiteral("three"));
    ASSERT_EQ(CopyParticipant(one, three, QStringLiteral("P001")), QString());
    const QString ownLog = ParticipantLogPath(three, QStringLiteral("P001"), 1);
    const QByteArray own = test::ReadFile(ownLog);
    const StudySimulation rest = SimulateStudy(all, three, {});
    ASSERT_EQ(rest.problem, QString());
    EXPECT_EQ(rest.participants, 11);
    EXPECT_EQ(test::ReadFile(ownLog), own);
    EXPECT_EQ(own, test::ReadFile(ParticipantLogPath(one, QStringLiteral("P001"), 1)));
    EXPECT_EQ(test::ReadFile(ParticipantLogPath(three, QStringLiteral("P002"), 1)),
              test::ReadFile(ParticipantLogPath(one, QStringLiteral("P002"), 1)));
    // The participant copied keeps their run record: still matched to their log there.
    Findings copiedFindings;
    const std::vector<StudyTrials> copied = ReadStudyTrials(three, all, copiedFindings);
    ASSERT_EQ(copied.size(), 12u);
    EXPECT_EQ(copiedFindings.errors(), 0);
    ASSERT_EQ(copied[0].participant.id, QStringLiteral("P001"));
    EXPECT_TRUE(copied[0].trials.front().simulated);
    EXPECT_FALSE(copied[0].trials.front().runStarted.isEmpty());

    // The report over it: every answer seen a row, and the random condition's median final
    // error above the active one's.
    Findings findings;
    const std::vector<StudyTrials> study = ReadStudyTrials(one, all, findings);
    ASSERT_EQ(study.size(), 12u);
    EXPECT_EQ(findings.errors(), 0);
    EXPECT_EQ(StudyAnswersCsv(study).count('\n'), 1 + 12 * 18);  // 6 blocks of 3 answers
    EXPECT_TRUE(StudyTrialsCsv(study, one)
                    .startsWith("participant,study_condition,session,experimenter,partner,seed,"
                                "web,trial,"));
    const std::vector<ConditionFinals> finals = FinalErrors(study);
    ASSERT_EQ(finals.size(), 3u);
    EXPECT_LT(finals[0].median.median, finals[2].median.median);
    EXPECT_EQ(ComparisonCsv(finals),
              ComparisonCsv(FinalErrors(ReadStudyTrials(one, all, findings))));
}

// Each repeat of a simulated study draws anew, the first as the table says; seeds stay
// within what the table can hold.
TEST(StudyDesign, ARepeatReseedsEveryParticipant) {
    const std::vector<StudyParticipant> design = DesignStudy({});
    EXPECT_EQ(Reseeded(design, 1)[4].seed, design[4].seed);
    const std::vector<StudyParticipant> second = Reseeded(design, 2);
    const std::vector<StudyParticipant> third = Reseeded(design, 3);
    std::set<uint64_t> seeds;
    for (std::size_t i = 0; i < design.size(); ++i) {
        EXPECT_EQ(second[i].x, design[i].x);
        EXPECT_LE(second[i].seed, uint64_t{1} << 53);
        seeds.insert(design[i].seed);
        seeds.insert(second[i].seed);
        seeds.insert(third[i].seed);
    }
    EXPECT_EQ(seeds.size(), 3 * design.size());
}

}  // namespace
