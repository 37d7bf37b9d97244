#include "core/experiment/RunRecord.h"
#include "core/report/Tables.h"
#include "core/report/TrialRecord.h"

#include "TestSupport.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace bl;

namespace {

// Hand-made logs of a small run: an active trial, a passive one written under a decimal comma
// with its replay script, and an active trial closed before its end.
class ReportTables : public ::testing::Test {
  protected:
    ReportTables() {
        test::WriteFile(Path("active.txt"),
                        "start\r\nx 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 2\r\ndelta 0.3\r\n"
                        "scroll 0.05 10 11\r\nquery 0.05 0 20 21\r\nboundary 1.20 40 41\r\n"
                        "submit\r\nscroll 0.10 50 52\r\nquery 0.10 1 60 62\r\n"
                        "boundary 1.40 70 73\r\nsubmit\r\nend\r\n");
        test::WriteFile(Path("replay.txt"),
                        "x 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 2\r\ndelta 0.3\r\n"
                        "scroll 0.05 10 11\r\nquery 0.05 0 20 21\r\nboundary 1.20 40 41\r\n"
                        "submit\r\nend\r\n");
        test::WriteFile(Path("passive.txt"),
                        "start\r\nx 1,5\r\nepsilon 0,1\r\nNq 1\r\nNmaxblock 2\r\ndelta 0,3\r\n"
                        "continue 900\r\nscroll 0,05 1000\r\nboundary 0,05 1100\r\nsubmit\r\n"
                        "end\r\n");
        test::WriteFile(Path("closed.txt"),
                        "start\r\nx -2\r\nepsilon 0\r\nNq 3\r\nNmaxblock 5\r\ndelta 0.5\r\n"
                        "scroll -0.05 5 5\r\nnonsense here\r\nquery -0.05 1 9 9\r\n");
        test::WriteFile(
            Path("run.txt"),
            "3\r\nfirst\r\nActive\r\n\\active.txt\r\n-\r\n1.5\r\n0.1\r\n1\r\n2\r\n0.3\r\n"
            "\r\nPassive\r\n\\passive.txt\r\n\\replay.txt\r\n-\r\n-\r\n-\r\n-\r\n-\r\n"
            "\r\nActive\r\n\\closed.txt\r\n-\r\n-2\r\n0\r\n3\r\n5\r\n0.5\r\n");
    }
    QString Path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    std::vector<TrialRecord> Run() { return ReadRun({Path("run.txt")}, dir.path(), findings); }
    static QList<QByteArrayList> Rows(const QByteArray& csv) {
        QList<QByteArrayList> rows;
        for (const QByteArray& line : csv.split('\n')) {
            if (!line.trimmed().isEmpty()) {
                rows << line.trimmed().split(',');
            }
        }
        return rows;
    }

    QTemporaryDir dir;
    Findings findings;
};

TEST_F(ReportTables, TrialsHaveOneRowEachWithValuesFromTheirLogs) {
    const QList<QByteArrayList> rows = Rows(TrialsCsv(Run(), dir.path()));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].join(','),
              "trial,condition,log_file,replay_file,x,epsilon,nq,nmaxblock,delta,estimates,"
              "final_estimate,final_error,abs_final_error,queries,wheel_steps,duration_ms,ended,"
              "simulated,trial_label,script,script_trial,run_started,program_version");
    // Files are named from the folder of the report's input; the label and the trial's number
    // in its script come from the script; no run record, so no run date or version.
    EXPECT_EQ(rows[1], (QByteArrayList{"1",     "Active",  "active.txt", "",   "1.5",       "0.1",
                                       "1",     "2",       "0.3",        "2",  "1.40",      "-0.10",
                                       "0.10",  "2",       "2",          "73", "nmaxblock", "false",
                                       "first", "run.txt", "1",          "",   ""}));
    // The passive trial: its header from its own (comma) log, its answers are the Continues.
    EXPECT_EQ(rows[2], (QByteArrayList{"2",
                                       "Passive",
                                       "passive.txt",
                                       "replay.txt",
                                       "1.5",
                                       "0.1",
                                       "1",
                                       "2",
                                       "0.3",
                                       "1",
                                       "0.05",
                                       "-1.45",
                                       "1.45",
                                       "1",
                                       "1",
                                       "1100",
                                       "replay_ran_out",
                                       "false",
                                       "",
                                       "run.txt",
                                       "2",
                                       "",
                                       ""}));
    EXPECT_EQ(rows[3].mid(9), (QByteArrayList{"0", "", "", "", "1", "1", "9", "closed_early",
                                              "false", "", "run.txt", "3", "", ""}));
    // The line it could not read is a warning naming it; the rest was read.
    ASSERT_EQ(findings.warnings(), 1);
    EXPECT_EQ(findings.all()[0].line, 8);
    EXPECT_TRUE(findings.all()[0].Text().contains(u"\"nonsense here\" is not a line"));
}

// Given only logs, the run record beside them tells the script, the label, when the run
// started and which program ran it; a passive log alone warns that its replay is not known.
TEST_F(ReportTables, LogsAloneTakeTheirProvenanceFromTheRunRecord) {
    RunRecord record(Path("run.txt"), dir.path(), dir.path());
    TrialParameters first;
    first.label = "first block";
    first.condition = "Active";
    record.TrialStarted(1, first, Path("active.txt"), {});
    record.TrialEnded(QStringLiteral("Nmaxblock reached"), QStringLiteral("nmaxblock"));
    test::WriteFile(Path("run.run.json"), record.Json());
    const auto trials = ReadRun({Path("active.txt"), Path("passive.txt")}, dir.path(), findings);
    const QList<QByteArrayList> rows = Rows(TrialsCsv(trials, dir.path()));
    EXPECT_EQ(rows[1].mid(17, 4), (QByteArrayList{"false", "first block", "run.txt", "1"}));
    EXPECT_TRUE(rows[1][21].startsWith(QDate::currentDate().toString(Qt::ISODate).toUtf8()));
    EXPECT_EQ(rows[2].mid(18, 3), (QByteArrayList{"", "", ""}));
    bool warned = false;
    for (const Finding& f : findings.all()) {
        warned = warned || (f.file == Path("passive.txt") &&
                            f.message.contains(u"its replay script is not known"));
    }
    EXPECT_TRUE(warned);
}

// A simulation's run record beside the logs marks its trials, as long as each log is still the
// one the simulation wrote; a record that is not a simulation's marks nothing.
TEST_F(ReportTables, TrialsARunRecordCallsSimulatedAreMarked) {
    const auto recordOf = [&](bool simulation, const char* log) {
        RunRecord record(Path("run.txt"), dir.path(), dir.path());
        if (simulation) {
            record.SetSimulation({7, QStringLiteral("bisection")});
        }
        record.TrialStarted(1, TrialParameters{}, Path(log), {});
        record.TrialEnded(QStringLiteral("Nmaxblock reached"), QStringLiteral("nmaxblock"));
        return record.Json();
    };
    test::WriteFile(Path("run.run.json"), recordOf(true, "active.txt"));
    test::WriteFile(Path("other.run.json"), recordOf(false, "passive.txt"));
    QList<QByteArrayList> rows = Rows(TrialsCsv(Run()));
    EXPECT_EQ(rows[1][17], "true");  // simulated
    EXPECT_EQ(rows[2][17], "false");
    // The log was replaced after the simulation: it is no longer the simulation's.
    test::WriteFile(Path("active.txt"), test::ReadFile(Path("active.txt")) + "end\r\n");
    rows = Rows(TrialsCsv(Run()));
    EXPECT_EQ(rows[1][17], "false");
}

TEST_F(ReportTables, EstimatesCountTheAnswersBeforeThem) {
    const QList<QByteArrayList> rows = Rows(EstimatesCsv(Run()));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].join(','), "trial,block,estimate,error,abs_error,queries_so_far,ms");
    EXPECT_EQ(rows[1], (QByteArrayList{"1", "1", "1.20", "-0.30", "0.30", "1", "41"}));
    EXPECT_EQ(rows[2], (QByteArrayList{"1", "2", "1.40", "-0.10", "0.10", "2", "73"}));
    EXPECT_EQ(rows[3], (QByteArrayList{"2", "1", "0.05", "-1.45", "1.45", "1", "1100"}));
}

// One clock for a passive trial: the replayed rows at the moment the passive trial showed them
// (the answer at its recorded tick 20; nothing after the replay's boundary row, which waited
// for the subject), the recording's own times beside them, every row in the order it
// happened, and the untimed lines with the time before them.
TEST_F(ReportTables, EventsHoldWhatTheSubjectDidAndWhatTheReplayShowedOnOneClock) {
    const QList<QByteArrayList> rows = Rows(EventsCsv(Run(), dir.path()));
    EXPECT_EQ(rows[0].join(','),
              "trial,file,line,event,value,label,tick,ms,timed,recorded_ms,source");
    EXPECT_EQ(rows[2], (QByteArrayList{"1", "active.txt", "8", "query", "0.05", "green", "20", "21",
                                       "true", "", "subject"}));
    QList<QByteArrayList> passive;
    for (const QByteArrayList& row : rows) {
        if (row[0] == "2") {
            passive << row;
        }
    }
    const QList<QByteArrayList> expected = {
        {"2", "replay.txt", "6", "scroll", "0.05", "", "10", "10", "true", "11", "replay"},
        {"2", "replay.txt", "7", "query", "0.05", "green", "20", "20", "true", "21", "replay"},
        {"2", "passive.txt", "7", "continue", "", "", "", "900", "true", "", "subject"},
        {"2", "passive.txt", "8", "scroll", "0.05", "", "", "1000", "true", "", "subject"},
        {"2", "passive.txt", "9", "boundary", "0.05", "", "", "1100", "true", "", "subject"},
        {"2", "passive.txt", "10", "submit", "", "", "", "1100", "false", "", "subject"},
        {"2", "passive.txt", "11", "end", "", "", "", "1100", "false", "", "subject"},
    };
    EXPECT_EQ(passive, expected);
}

// A passive trial that its stop rule ended at a Submit was shown nothing of the recording after
// it, though the replay script goes on.
TEST_F(ReportTables, NothingAfterTheSubmitThatEndedAPassiveTrialWasShown) {
    test::WriteFile(Path("replay.txt"),
                    "x 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n"
                    "query 0.05 0 20 21\r\nboundary 1.20 40 41\r\nsubmit\r\n"
                    "scroll 0.10 50 52\r\nquery 0.10 1 60 62\r\nend\r\n");
    test::WriteFile(Path("passive.txt"),
                    "start\r\nx 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n"
                    "continue 900\r\nboundary 0.05 1100\r\nsubmit\r\nend\r\n");
    const auto trials = Run();
    ASSERT_EQ(trials[1].ended, QStringLiteral("nmaxblock"));
    QStringList replayed;
    for (const LogEvent& e : trials[1].events) {
        if (e.source == u"replay") {
            replayed << QStringLiteral("%1 at %2").arg(e.event).arg(*e.ms);
        }
    }
    EXPECT_EQ(replayed, QStringList{QStringLiteral("query at 20")});
}

TEST_F(ReportTables, AFieldWithACommaOrQuoteIsQuoted) {
    QDir().mkpath(Path("a, \"b\""));
    QFile::copy(Path("active.txt"), Path("a, \"b\"/log.txt"));
    const auto trials = ReadRun({Path("a, \"b\"/log.txt")}, dir.path(), findings);
    EXPECT_TRUE(
        TrialsCsv(trials).contains(",\"" + dir.path().toUtf8() + "/a, \"\"b\"\"/log.txt\","));
}

// The replay reads a row after leading blanks, so the passive subject saw both steps: the
// report shows both, with their lines.
TEST_F(ReportTables, ReplayRowsWithLeadingBlanksAreWhatTheSubjectSaw) {
    test::WriteFile(Path("replay.txt"),
                    "x 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 2\r\ndelta 0.3\r\n"
                    "  scroll 0.05 10 11\r\n scroll 0.10 15 16\r\nquery 0.10 0 20 21\r\n"
                    "boundary 1.20 40 41\r\nsubmit\r\nend\r\n");
    const auto trials = Run();
    ASSERT_EQ(trials.size(), 3u);
    QStringList replayed;
    for (const LogEvent& e : trials[1].events) {
        if (e.source == u"replay") {
            replayed << QStringLiteral("%1 %2 %3").arg(e.line).arg(e.event).arg(*e.tick);
        }
    }
    EXPECT_EQ(replayed, (QStringList{QStringLiteral("6 scroll 10"), QStringLiteral("7 scroll 15"),
                                     QStringLiteral("8 query 20")}));
}

// File names a spreadsheet would run as formulas reach the table as text, and numbers stay
// numbers; Python's csv reads every cell back.
TEST_F(ReportTables, TextCellsNeverStartAFormula) {
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QStringList names;
    for (const char* name : {"=1+1.txt", "+cmd.txt", "-2+3.txt", "@SUM(A1).txt", "\ttab.txt"}) {
        QFile::copy(Path("active.txt"), Path(name));
        names << QString::fromUtf8(name);
    }
    const auto trials = ReadRun(names, QString(), findings);
    QDir::setCurrent(before);
    ASSERT_EQ(trials.size(), 5u);
    test::WriteFile(Path("trials.csv"), TrialsCsv(trials));
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv,sys\n"
                                 "for row in csv.DictReader(open(sys.argv[1], newline='')):\n"
                                 "    print(repr(row['log_file']), row['final_error'])"),
                  Path("trials.csv")});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).toStdString(),
              QStringLiteral("\"'=1+1.txt\" -0.10\n\"'+cmd.txt\" -0.10\n\"'-2+3.txt\" -0.10\n"
                             "\"'@SUM(A1).txt\" -0.10\n"
                             // a control byte in a name is shown as \xNN, as in messages
                             "'\\\\x09tab.txt' -0.10\n")
                  .toStdString());
}

TEST_F(ReportTables, HeaderNumbersOutOfRangeAreWarningsNotUndefined) {
    test::WriteFile(Path("huge.txt"),
                    "start\r\nx 1.5\r\nepsilon 0.1\r\nNq 1e300\r\nNmaxblock 2\r\ndelta 1e300\r\n"
                    "end\r\n");
    const auto trials = ReadRun({Path("huge.txt")}, dir.path(), findings);
    ASSERT_EQ(trials.size(), 1u);
    EXPECT_EQ(trials[0].nq, 0);
    EXPECT_EQ(trials[0].delta, 0.0);
    ASSERT_EQ(findings.warnings(), 2);
    EXPECT_EQ(
        findings.all()[0].Text(),
        Path("huge.txt") + QStringLiteral(":4: warning: Nq 1e+300 is out of the range of the "
                                          "field (at most 32767 either way); it is read as 0."));
}

// A FIFO or a device among the inputs is an error at once (the report exits 1), never a hang.
TEST_F(ReportTables, AnInputThatIsNoRegularFileIsAnErrorAtOnce) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.txt")).constData(), 0600), 0);
    const auto trials = ReadRun({Path("fifo.txt"), QStringLiteral("/dev/zero"), Path("active.txt")},
                                dir.path(), findings);
    EXPECT_EQ(trials.size(), 1u);
    ASSERT_EQ(findings.errors(), 2);
    EXPECT_TRUE(findings.all()[0].message.contains(u"it is a FIFO (named pipe), not a regular"));
    EXPECT_TRUE(
        findings.all()[1].message.contains(u"/dev/zero cannot be opened for reading: it "
                                           u"is a device"));
}

TEST(ReferenceCurve, ItsWorkIsBounded) {
    EXPECT_EQ(BoundedReferenceRuns(200, 3, 10), 200);
    EXPECT_EQ(BoundedReferenceRuns(200, 32767, 10), 3);  // 1,000,000 answers / 327,670 a run
    EXPECT_EQ(BoundedReferenceRuns(200, 32767, 1000), 0);
}

TEST(ReferenceCurve, TheIdealLearnersErrorFallsByBlock) {
    const std::vector<double> curve = ReferenceCurve(1.5, 0.1, 3, 4, 30);
    ASSERT_EQ(curve.size(), 4u);
    EXPECT_LT(curve.back(), curve.front());
    EXPECT_LT(curve.back(), 0.3);
}

}  // namespace

namespace {

TrialRecord DesktopActiveTrial(int number, double x, double epsilon, int nq, int blocks) {
    TrialRecord t;
    t.trial = number;
    t.condition = QStringLiteral("Active");
    t.x = x;
    t.epsilon = epsilon;
    t.nq = nq;
    for (int b = 1; b <= blocks; ++b) {
        t.estimates.push_back({b, x, b * nq, std::nullopt});
    }
    return t;
}

// A passive trial shown `answers` (value, green), estimating after every `perBlock` of them.
TrialRecord DesktopPassiveTrial(int number, double x,
                                const std::vector<std::pair<double, bool>>& answers, int perBlock) {
    TrialRecord t;
    t.trial = number;
    t.condition = QStringLiteral("Passive");
    t.x = x;
    t.epsilon = 0.1;
    t.nq = perBlock;
    for (const auto& [value, green] : answers) {
        LogEvent e;
        e.event = QStringLiteral("query");
        e.source = QStringLiteral("replay");
        e.value = value;
        e.green = green;
        t.events.push_back(e);
    }
    for (int b = 1; b * perBlock <= static_cast<int>(answers.size()); ++b) {
        t.estimates.push_back({b, x, b * perBlock, std::nullopt});
    }
    return t;
}

}  // namespace

// Each trial stands beside the ideal learner of its own setting: one simulated reference per
// distinct active setting, and for a passive trial the belief from the very answers it was
// shown, shared by the passive trials shown the same answers.
TEST(ReferenceCurve, EachSettingHasAReferenceOfItsOwn) {
    // Answers that pin the boundary between 1.45 and 1.5 from both sides.
    std::vector<std::pair<double, bool>> pinned;
    for (int i = 0; i < 4; ++i) {
        pinned.emplace_back(1.45, true);
        pinned.emplace_back(1.50, false);
    }
    const std::vector<TrialRecord> trials = {
        DesktopActiveTrial(1, 1.5, 0.1, 3, 3),
        DesktopActiveTrial(2, -2.0, 0.0, 1, 4),
        DesktopActiveTrial(3, 1.5, 0.1, 3, 5),
        DesktopPassiveTrial(4, 1.5, pinned, 2),
        DesktopPassiveTrial(5, 1.5, pinned, 2),
        DesktopPassiveTrial(6, 1.5, {{1.0, true}, {1.2, true}}, 2)};
    const std::vector<Reference> references = ReferencesFor(trials, 20);
    ASSERT_EQ(references.size(), 4u);
    EXPECT_EQ(references[0].label, QStringLiteral("ideal learner, x 1.5, epsilon 0.1, Nq 3"));
    EXPECT_EQ(references[0].trials, (std::vector<int>{1, 3}));
    EXPECT_EQ(references[0].errorByBlock.size(), 5u);  // as long as the longer of its trials
    EXPECT_EQ(references[1].label, QStringLiteral("ideal learner, x -2, epsilon 0, Nq 1"));
    EXPECT_EQ(references[2].trials, (std::vector<int>{4, 5}));
    ASSERT_EQ(references[2].errorByBlock.size(), 4u);
    EXPECT_LE(references[2].errorByBlock.back(), 0.05);
    EXPECT_TRUE(references[2].description.contains(u"trials 4, 5"))
        << references[2].description.toStdString();
    // Only greens below x leave the boundary anywhere above them: the belief's median is far.
    EXPECT_GT(references[3].errorByBlock.front(), 2.0);
}

namespace {

// An x that comes through single precision (0.3 is 0.30000001192...) and an estimate of 0.30
// from the log: 0.00 off, never "-0.00"; one step above and below are 0.05 and -0.05.
TEST(RunTables, ErrorsAreTakenInWholeHundredths) {
    TrialRecord t;
    t.trial = 1;
    t.condition = QStringLiteral("Active");
    t.x = static_cast<double>(0.3f);
    t.estimates = {{1, 0.35, 3, {}}, {2, 0.25, 6, {}}, {3, 0.30, 9, {}}};
    const QList<QByteArray> rows = EstimatesCsv({t}).split('\n');
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows[1].trimmed(), "1,1,0.35,0.05,0.05,3,");
    EXPECT_EQ(rows[2].trimmed(), "1,2,0.25,-0.05,0.05,6,");
    EXPECT_EQ(rows[3].trimmed(), "1,3,0.30,0.00,0.00,9,");
    EXPECT_TRUE(TrialsCsv({t}, QString()).contains(",0.30,0.00,0.00,"))
        << TrialsCsv({t}, QString()).constData();
}

}  // namespace
