#include "core/common/FileAccess.h"
#include "core/study/ParticipantRecords.h"
#include "core/study/SimulatedStudy.h"
#include "core/study/StudyAnalysis.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyReport.h"
#include "core/study/StudyRun.h"

#include "FileSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace bl;

namespace {

// A study of two of each condition, simulated into `folder` with its participants.csv:
// P001 active, P002 yoked to P001, P003 random, P004 active, P005 yoked to P004, P006 random.
std::vector<StudyParticipant> SimulatedStudy(const QString& folder) {
    StudyDesignOptions options;
    options.perCondition = 2;
    options.nq = 2;
    options.nmaxblock = 3;
    std::vector<StudyParticipant> all = DesignStudy(options);
    QDir().mkpath(folder);
    test::WriteFile(folder + QStringLiteral("/participants.csv"), ParticipantsCsv(all));
    EXPECT_EQ(SimulateStudy(all, folder, {}).problem.toStdString(), "");
    return all;
}

// A log edited by hand: its first answer's value given the other sign.
void FlipFirstAnswersSign(const QString& log) {
    QByteArray text = test::ReadFile(log);
    const qsizetype at = text.indexOf("query ") + 6;
    if (text[at] == '-') {
        text.remove(at, 1);
    } else {
        text.insert(at, '-');
    }
    test::WriteFile(log, text);
}

void Replace(const QString& log, const QString& target) {
    ASSERT_TRUE(QFile::remove(log));
    ASSERT_TRUE(QFile::link(target, log));
}

// Every table the study report writes from its trials.
QByteArray ReportTables(const QString& folder, const std::vector<StudyParticipant>& table,
                        Findings& findings) {
    const std::vector<StudyTrials> study = ReadStudyTrials(folder, table, findings);
    return StudyTrialsCsv(study, folder) + StudyEstimatesCsv(study) +
           StudyEventsCsv(study, folder) + StudyAnswersCsv(study) +
           ComparisonCsv(FinalErrors(study));
}

std::vector<StudyParticipant> ReadTable(const QString& folder, Findings& findings) {
    return ReadParticipants(folder + QStringLiteral("/participants.csv"), findings);
}

// participants.csv edited after people have run: study check names the row and the field,
// and the report, which goes by what each participant ran, stays byte for byte as it was.
struct TableEdit {
    const char* name;
    std::function<void(std::vector<StudyParticipant>&)> edit;
    int line;  // of the finding in participants.csv (0: the table as a whole)
    const char16_t* message;
    friend void PrintTo(const TableEdit& e, std::ostream* out) { *out << e.name; }
};

class EditedTable : public ::testing::TestWithParam<TableEdit> {};

TEST_P(EditedTable, IsAnErrorAndTheReportGoesByWhatWasRun) {
    const TableEdit& c = GetParam();
    QTemporaryDir dir;
    const QString study = dir.path();
    const std::vector<StudyParticipant> all = SimulatedStudy(study);
    Findings before;
    const QByteArray tables = ReportTables(study, all, before);
    ASSERT_EQ(before.errors(), 0);
    ASSERT_TRUE(tables.contains("P003,random,")) << tables.left(400).constData();

    std::vector<StudyParticipant> edited = all;
    c.edit(edited);
    test::WriteFile(study + QStringLiteral("/participants.csv"), ParticipantsCsv(edited));
    Findings findings;
    const std::vector<StudyParticipant> read = ReadTable(study, findings);
    CheckTableAgainstRuns(study, study + QStringLiteral("/participants.csv"), read, findings);
    bool named = false;
    std::string all_findings;
    for (const Finding& f : findings.all()) {
        named = named || (f.severity == Finding::Severity::Error && f.line == c.line &&
                          f.message.contains(QStringView(c.message)));
        all_findings += f.Text().toStdString() + "\n";
    }
    EXPECT_TRUE(named) << all_findings;
    Findings after;
    EXPECT_EQ(ReportTables(study, read, after), tables);
    EXPECT_EQ(after.errors(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    AfterRuns, EditedTable,
    ::testing::Values(
        TableEdit{"ConditionsSwapped",
                  [](std::vector<StudyParticipant>& rows) {
                      rows[2].condition = StudyCondition::Active;  // P003
                  },
                  4,
                  u"participant P003: condition is \"active\" here, but they ran with "
                  u"\"random\" (data/P003/session.json)"},
        TableEdit{
            "PartnerChanged",
            [](std::vector<StudyParticipant>& rows) { rows[4].partner = QStringLiteral("P001"); },
            6, u"participant P005: partner is \"P001\" here, but they ran with \"P004\""},
        TableEdit{"SeedChanged", [](std::vector<StudyParticipant>& rows) { rows[2].seed = 12345; },
                  4, u"participant P003: seed is \"12345\" here"},
        TableEdit{"XChanged", [](std::vector<StudyParticipant>& rows) { rows[0].x += 0.05; }, 2,
                  u"participant P001: x is"},
        TableEdit{"RowRemoved",
                  [](std::vector<StudyParticipant>& rows) { rows.erase(rows.begin() + 5); }, 0,
                  u"participant P006 has run (data/P006), but participants.csv has no row"}),
    [](const ::testing::TestParamInfo<TableEdit>& row) { return std::string(row.param.name); });

// A yoked participant is shown only the partner's log as its run left it: a log edited since,
// a symbolic link in its place (to another participant's log, or to a file outside the study)
// or a log without its "end" is refused, naming the file.
struct PartnerLogFault {
    const char* name;
    std::function<void(const QString& log, const QString& study, const QString& outside)> make;
    const char16_t* message;
    friend void PrintTo(const PartnerLogFault& f, std::ostream* out) { *out << f.name; }
};

class YokedClaim : public ::testing::TestWithParam<PartnerLogFault> {};

TEST_P(YokedClaim, RefusesAPartnerLogThatIsNotAsRecorded) {
    const PartnerLogFault& c = GetParam();
    QTemporaryDir dir;
    const QString study = dir.filePath(QStringLiteral("study"));
    StudyDesignOptions options;
    options.perCondition = 2;
    options.nq = 2;
    options.nmaxblock = 3;
    const std::vector<StudyParticipant> all = DesignStudy(options);
    // The two active participants have run; their yoked partners have not.
    const std::vector<StudyParticipant> actives = {all[0], all[3]};
    ASSERT_EQ(SimulateStudy(actives, study, {}).problem, QString());
    EXPECT_EQ(WaitingReason(study, all[1], all), QString());
    EXPECT_EQ(NextToRun(study, all), QStringLiteral("P002"));

    const QString log = ParticipantLogPath(study, QStringLiteral("P001"), 1);
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    test::WriteFile(outside, test::ReadFile(log));
    c.make(log, study, outside);
    EXPECT_EQ(StateOf(study, all[1], all), ParticipantState::Waiting);
    const QString why = WaitingReason(study, all[1], all);
    EXPECT_TRUE(why.contains(QStringView(c.message))) << why.toStdString();
    EXPECT_TRUE(why.contains(u"data/P001/P001-trial1.txt")) << why.toStdString();
    EXPECT_EQ(WhyNotRun(study, all, QStringLiteral("P002"), false), why);
    EXPECT_TRUE(PlanParticipant(study, all[1], all).problem.contains(u"data/P001/P001-trial1.txt"));
    EXPECT_EQ(NextToRun(study, all), QStringLiteral("P003"));  // P002 is not offered
}

INSTANTIATE_TEST_SUITE_P(
    Faults, YokedClaim,
    ::testing::Values(
        PartnerLogFault{
            "EditedAfterTheRun",
            [](const QString& log, const QString&, const QString&) { FlipFirstAnswersSign(log); },
            u"is not the log P001's run wrote"},
        PartnerLogFault{"ALinkToAnotherParticipantsLog",
                        [](const QString& log, const QString& study, const QString&) {
                            Replace(log, ParticipantLogPath(study, QStringLiteral("P004"), 1));
                        },
                        u"is a symbolic link"},
        PartnerLogFault{"ALinkToAFileOutsideTheStudy",
                        [](const QString& log, const QString&, const QString& outside) {
                            Replace(log, outside);
                        },
                        u"is a symbolic link"},
        PartnerLogFault{"Unfinished",
                        [](const QString& log, const QString&, const QString&) {
                            QByteArray text = test::ReadFile(log);
                            text.chop(5);  // "end\r\n"
                            test::WriteFile(log, text);
                        },
                        u"not done yet (their log data/P001/P001-trial1.txt has no \"end\" "
                        u"line)"}),
    [](const ::testing::TestParamInfo<PartnerLogFault>& row) {
        return std::string(row.param.name);
    });

// A study folder copied elsewhere (cp -a: a shared drive, a laptop) reports exactly as it did:
// every record names its files relative to itself. A simulated participant stays simulated
// wherever it lies, and one the report cannot vouch for (a log edited since its run, the
// recording a yoked participant watched edited since) is left out, naming the file.
TEST(StudyRecords, TravelWithTheirFolder) {
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("one"));
    const std::vector<StudyParticipant> all = SimulatedStudy(one);
    Findings findings;
    const QByteArray tables = ReportTables(one, all, findings);
    ASSERT_EQ(findings.errors(), 0);
    const QString two = dir.filePath(QStringLiteral("elsewhere/two"));
    QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));
    ASSERT_EQ(std::system(QStringLiteral("cp -a '%1' '%2'").arg(one, two).toUtf8().constData()), 0);
    ASSERT_TRUE(QDir().rename(one, dir.filePath(QStringLiteral("gone"))));  // nothing left there
    Findings copied;
    const QByteArray copiedTables = ReportTables(two, all, copied);
    EXPECT_EQ(copied.errors(), 0);
    EXPECT_EQ(copiedTables, tables);
    const QList<QByteArray> rows = copiedTables.split('\n');
    EXPECT_TRUE(rows[0].contains(",simulated,")) << rows[0].constData();
    EXPECT_TRUE(rows[1].startsWith("P001,active,1,,,")) << rows[1].constData();
    EXPECT_TRUE(rows[1].contains(",true,")) << rows[1].constData();  // simulated, with its start
    EXPECT_TRUE(rows[1].contains(",data/P001/P001-trial1.txt,")) << rows[1].constData();
    EXPECT_FALSE(copiedTables.contains(dir.path().toUtf8()));
    for (const QString& name : {QStringLiteral("session.json"), QStringLiteral("P002.run.json")}) {
        EXPECT_FALSE(
            test::ReadFile(ParticipantFolder(two, QStringLiteral("P002")) + QLatin1Char('/') + name)
                .contains(dir.path().toUtf8()))
            << name.toStdString();
    }

    // Simulated participants in a study's data stay simulated there, and study check says so
    // once; the study named by a relative path checks the same.
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.filePath(QStringLiteral("elsewhere"))));
    Findings check;
    CheckTableAgainstRuns(QStringLiteral("two"), QStringLiteral("two/participants.csv"), all,
                          check);
    QDir::setCurrent(current);
    EXPECT_EQ(check.errors(), 0) << check.all().front().Text().toStdString();
    ASSERT_EQ(check.warnings(), 1);
    EXPECT_TRUE(check.all().back().message.startsWith(
        u"6 of the participants in data/ were simulated, as their run records say (P001, P002, "
        u"P003, P004, P005, ...)"))
        << check.all().back().Text().toStdString();

    // P001's log edited since its run: P001 is left out; P002, who watched it as it was,
    // stays, their replay being what they saw.
    const QString log = ParticipantLogPath(two, QStringLiteral("P001"), 1);
    const QByteArray original = test::ReadFile(log);
    FlipFirstAnswersSign(log);
    const auto leftOut = [&](std::size_t kept, const std::vector<const char*>& messages) {
        Findings left;
        EXPECT_EQ(ReadStudyTrials(two, all, left).size(), kept);
        std::string said;
        for (const Finding& f : left.all()) {
            said += f.Text().toStdString() + "\n";
        }
        EXPECT_EQ(left.errors(), static_cast<int>(messages.size())) << said;
        for (const char* message : messages) {
            EXPECT_NE(said.find(message), std::string::npos) << said;
        }
    };
    leftOut(5, {"data/P001/P001-trial1.txt is not the log its run wrote"});
    // P001's record replaced (as a rerun would): the recording P002 watched is no longer one
    // that P001's record holds, so P002 is left out too.
    test::WriteFile(log, original);
    const QString record =
        ParticipantFolder(two, QStringLiteral("P001")) + QStringLiteral("/P001.run.json");
    const QByteArray sha = RunRecord::Sha256Of(log).toLatin1();
    test::WriteFile(record, test::ReadFile(record).replace(sha, QByteArray(64, 'a')));
    leftOut(4, {"data/P001/P001-trial1.txt is not the log its run wrote",
                "P002 watched a recording of data/P001/P001-trial1.txt that "
                "data/P001/P001.run.json does not hold"});
}

// A participant's sessions live side by side: session 2 runs once session 1 is done, needs
// no --rerun and moves nothing of session 1; both are reported, each with its session, and the
// conditions are compared on the first.
TEST(StudySessions, LiveSideBySideAndAreAllReported) {
    QTemporaryDir dir;
    const QString study = dir.path();
    StudyDesignOptions options;
    options.perCondition = 1;
    options.nq = 2;
    options.nmaxblock = 2;
    const std::vector<StudyParticipant> all = DesignStudy(options);
    test::WriteFile(study + QStringLiteral("/participants.csv"), ParticipantsCsv(all));
    // Without study.json a study has one session.
    EXPECT_TRUE(WhyNotRun(study, all, QStringLiteral("P001"), false, 2)
                    .contains(u"session 2 is past the study's design"));
    StudySettings settings;
    settings.sessions = 2;
    test::WriteFile(study + QStringLiteral("/study.json"), StudySettingsJson(settings));
    EXPECT_TRUE(WhyNotRun(study, all, QStringLiteral("P001"), false, 2)
                    .contains(u"P001's session 1 is not done yet"));
    ASSERT_EQ(SimulateStudy({all[0]}, study, {}).problem, QString());
    // Both of P001's sessions ran: P001 is done, session 1 where it always was.
    const QString first = ParticipantLogPath(study, QStringLiteral("P001"), 1);
    const QString second = ParticipantLogPath(study, QStringLiteral("P001"), 1, 2);
    EXPECT_EQ(second, study + QStringLiteral("/data/P001/session-2/P001-trial1.txt"));
    EXPECT_TRUE(test::ReadFile(first).endsWith("end\r\n"));
    EXPECT_TRUE(test::ReadFile(second).endsWith("end\r\n"));
    EXPECT_NE(test::ReadFile(first), test::ReadFile(second));  // a session draws anew
    EXPECT_EQ(StateOf(study, all[0], all), ParticipantState::Done);
    EXPECT_TRUE(WhyNotRun(study, all, QStringLiteral("P001"), false, 2).contains(u"--rerun"));
    EXPECT_EQ(WhyNotRun(study, all, QStringLiteral("P001"), true, 2), QString());
    EXPECT_TRUE(WhyNotRun(study, all, QStringLiteral("P001"), false, 3)
                    .contains(u"session 3 is past the study's design: study.json gives each "
                              u"participant 2 session(s)."));
    // P002, yoked, watches P001's session 2 in their own session 2.
    ASSERT_EQ(SimulateStudy(all, study, {}).problem, QString());
    const QByteArray watched = test::ReadFile(SessionPath(study, QStringLiteral("P002"), 2));
    EXPECT_TRUE(watched.contains("../../P001/session-2/P001-trial1.txt")) << watched.constData();
    EXPECT_TRUE(watched.contains("\"study\": \"../../..\"")) << watched.constData();

    Findings findings;
    const std::vector<StudyTrials> trials = ReadStudyTrials(study, all, findings);
    EXPECT_EQ(findings.errors(), 0);
    ASSERT_EQ(trials.size(), 6u);
    EXPECT_EQ(trials[0].participant.id, QStringLiteral("P001"));
    EXPECT_EQ(trials[0].session, 1);
    EXPECT_EQ(trials[1].session, 2);
    const QByteArray table = StudyTrialsCsv(trials, study);
    EXPECT_TRUE(table.contains("\r\nP001,active,1,")) << table.constData();
    EXPECT_TRUE(table.contains("\r\nP001,active,2,")) << table.constData();
    EXPECT_TRUE(table.contains(",data/P001/session-2/P001-trial1.txt,")) << table.constData();
    // Every table tells the two sessions apart: each row of P001 names its session, and each
    // session has its own rows.
    const std::pair<const char*, QByteArray> tables[] = {{"estimates", StudyEstimatesCsv(trials)},
                                                         {"events", StudyEventsCsv(trials, study)},
                                                         {"answers", StudyAnswersCsv(trials)}};
    for (const auto& [name, csv] : tables) {
        const QList<QByteArray> lines = csv.split('\n');
        EXPECT_TRUE(lines.front().startsWith("participant,study_condition,session,simulated,"))
            << name << ": " << lines.front().constData();
        int bySession[3] = {0, 0, 0};
        for (const QByteArray& line : lines) {
            if (line.startsWith("P001,")) {
                const bool one = line.startsWith("P001,active,1,true,");
                const bool two = line.startsWith("P001,active,2,true,");
                EXPECT_TRUE(one || two) << name << ": " << line.constData();
                ++bySession[one ? 1 : two ? 2 : 0];
            }
        }
        EXPECT_GT(bySession[1], 0) << name;
        EXPECT_GT(bySession[2], 0) << name;
    }
    const std::vector<StudyTrials> firsts = FirstSessions(trials);
    ASSERT_EQ(firsts.size(), 3u);
    for (const StudyTrials& t : firsts) {
        EXPECT_EQ(t.session, 1);
    }
    Findings check;
    CheckTableAgainstRuns(study, study + QStringLiteral("/participants.csv"), all, check);
    EXPECT_EQ(check.errors(), 0);
    // Copied (as study simulate --rest copies the done), every session goes along.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_EQ(CopyParticipant(study, elsewhere, QStringLiteral("P001")), QString());
    EXPECT_EQ(test::ReadFile(ParticipantLogPath(elsewhere, QStringLiteral("P001"), 1, 2)),
              test::ReadFile(second));
}

// Who may run a session, session by session: the first in the table whose session N may run
// now, never one past the design's sessions.
TEST(StudySessions, EachOffersWhoMayRunIt) {
    QTemporaryDir dir;
    const QString study = dir.path();
    StudyDesignOptions options;
    options.perCondition = 1;
    options.nq = 2;
    options.nmaxblock = 2;
    const std::vector<StudyParticipant> all = DesignStudy(options);  // P001, P002 yoked, P003
    test::WriteFile(study + QStringLiteral("/participants.csv"), ParticipantsCsv(all));
    StudySettings settings;
    test::WriteFile(study + QStringLiteral("/study.json"), StudySettingsJson(settings));
    ASSERT_EQ(SimulateStudy(all, study, {}).problem, QString());
    settings.sessions = 2;
    test::WriteFile(study + QStringLiteral("/study.json"), StudySettingsJson(settings));
    struct Offer {
        const char* name;
        int session;
        const char* next;
    };
    const auto expect = [&](std::initializer_list<Offer> offers, const char* statusNext) {
        for (const Offer& offer : offers) {
            EXPECT_EQ(NextToRun(study, all, offer.session), QLatin1String(offer.next))
                << offer.name;
        }
        EXPECT_TRUE(StudyStatusLines(study, all, false)
                        .last()
                        .endsWith(QStringLiteral("; next: ") + QLatin1String(statusNext)))
            << StudyStatusLines(study, all, false).last().toStdString();
    };
    expect({{"every session 1 has begun", 1, ""},
            {"P001's session 2 may run; P002 waits for it", 2, "P001"},
            {"past the design", 3, ""}},
           "P001 (session 2)");
    ASSERT_EQ(SimulateStudy({all[0]}, study, {}).problem, QString());
    expect({{"P002 watches P001's session 2", 2, "P002"}, {"past the design", 3, ""}},
           "P002 (session 2)");
    ASSERT_EQ(SimulateStudy(all, study, {}).problem, QString());
    expect({{"every session has run", 2, ""}}, "none");
}

// A session the design has no room for never runs, --rerun or not, and a folder of one in
// data/ (made by hand, or by a version that let it run) is an error of study check naming it.
TEST(StudySessions, PastTheDesignNeverRunAndAreAnErrorOfTheCheck) {
    QTemporaryDir dir;
    const QString study = dir.path();
    StudyDesignOptions options;
    options.perCondition = 1;
    options.nq = 2;
    options.nmaxblock = 2;
    const std::vector<StudyParticipant> all = DesignStudy(options);
    const QString table = study + QStringLiteral("/participants.csv");
    test::WriteFile(table, ParticipantsCsv(all));
    StudySettings settings;
    settings.sessions = 2;
    test::WriteFile(study + QStringLiteral("/study.json"), StudySettingsJson(settings));
    ASSERT_EQ(SimulateStudy(all, study, {}).problem, QString());
    for (const int session : {3, 4, kMaxSessions + 1}) {
        for (const bool rerun : {false, true}) {
            const QString why = WhyNotRun(study, all, QStringLiteral("P001"), rerun, session);
            EXPECT_EQ(why, QStringLiteral("session %1 is past the study's design: study.json "
                                          "gives each participant 2 session(s).")
                               .arg(session))
                << session << rerun;
        }
    }
    Findings clean;
    CheckTableAgainstRuns(study, table, all, clean);
    EXPECT_EQ(clean.errors(), 0);
    ASSERT_TRUE(QDir().mkpath(SessionFolder(study, QStringLiteral("P002"), 3)));
    Findings check;
    CheckTableAgainstRuns(study, table, all, check);
    ASSERT_EQ(check.errors(), 1);
    const QString said = check.all().front().Text();
    EXPECT_TRUE(said.startsWith(SessionFolder(study, QStringLiteral("P002"), 3)))
        << said.toStdString();
    EXPECT_TRUE(
        said.contains(u"data/P002/session-3 is session 3 of P002, past the study's "
                      u"design: study.json gives each participant 2 session(s)."))
        << said.toStdString();
    // P002's two sessions are done as they were.
    EXPECT_EQ(StateOf(study, all[1], all), ParticipantState::Done);
}

}  // namespace
