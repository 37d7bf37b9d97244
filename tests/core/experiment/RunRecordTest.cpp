/*
 * Checks the JSON record kept of an experiment run, and the status text made from it. The
 * fixture's tests take a RunRecord through the calls of a run, then parse what Write or Json gives
 * and compare it key by key. Its temporary folder holds files of known bytes, so the expected
 * hashes can be computed here. A trial is started before its log or its end is reported, and
 * RunEnded comes last. The tests without the fixture pin down the form of the times and the words
 * stored for each way a run ends.
 */
#include "core/experiment/RunRecord.h"
#include "core/experiment/RunStatus.h"

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bl;

namespace {

// A parse error fails the test but does not stop it: the caller then gets an empty object, and its
// own checks fail too.
QJsonObject Parse(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

QString Sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class RunRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that could not be made.
        ASSERT_TRUE(dir.isValid());
        script = dir.filePath(QStringLiteral("s01.txt"));
        // The first test expects the hash of exactly these bytes as the script's "sha256"; change
        // both together.
        test::WriteFile(script, "2\r\n...");
        test::WriteFile(dir.filePath(QStringLiteral("r.txt")), "x 1\r\nend\r\n");
        // Stands for the finished log of trial 1. The record hashes the file itself, so
        // "log_sha256" must match these bytes.
        test::WriteFile(dir.filePath(QStringLiteral("a.txt")), "start\r\nend\r\n");
    }

    // Sets only what the record takes from the parameters here; the paths of the log and the
    // replay script go to TrialStarted as arguments of their own.
    static TrialParameters Trial(const QByteArray& condition, const QByteArray& label) {
        TrialParameters p;
        p.condition = condition;
        p.label = label;
        return p;
    }

    QTemporaryDir dir;
    QString script;
};

TEST_F(RunRecordTest, SaysWhatRanOnWhichBytesAndHowEachTrialEnded) {
    RunRecord record(script, dir.path(), dir.path());
    // The record is named after the script without its extension: s01.txt gives s01.run.json.
    EXPECT_EQ(record.path(), dir.filePath(QStringLiteral("s01.run.json")));
    record.SetTrialCount(2);
    record.SetScreens({{QStringLiteral("lab"), QRect(0, 0, 1280, 1024), false, true},
                       {QStringLiteral("subject"), QRect(1280, 0, 1280, 1024), true, false}});
    // The empty last argument means that no replay script is used. The record then leaves the
    // "replay" key out, which is checked below.
    record.TrialStarted(1, Trial("Active", "warm-up"), dir.filePath(QStringLiteral("a.txt")), {});
    record.TrialLogOpened(dir.filePath(QStringLiteral("a.txt.1")));
    record.TrialEnded(QStringLiteral("Nmaxblock reached"), QStringLiteral("nmaxblock_reached"));
    // Trial 2 is left running, so the first write catches the run midway. Its log p.txt is never
    // created here, and the write must succeed all the same.
    record.TrialStarted(2, Trial("Passive", ""), dir.filePath(QStringLiteral("p.txt")),
                        dir.filePath(QStringLiteral("r.txt")));
    // Write returns the error's text, and an empty string means success. The assertion is fatal
    // because all that follows reads the written file.
    ASSERT_EQ(record.Write(), QString());
    QJsonObject json = Parse(test::ReadFile(record.path()));
    EXPECT_EQ(json[u"status"].toString(), QStringLiteral("running"));
    // Null stands for "not known yet": the run has no exit status while it lasts, just as trial 2
    // has no end time below.
    EXPECT_TRUE(json[u"exit_status"].isNull());
    EXPECT_FALSE(json[u"simulated"].toBool());
    EXPECT_EQ(json[u"script"][u"sha256"].toString(), Sha256("2\r\n..."));
    const QJsonArray trials = json[u"trials"].toArray();
    ASSERT_EQ(trials.size(), 2);
    EXPECT_EQ(trials[0][u"label"].toString(), QStringLiteral("warm-up"));
    EXPECT_EQ(trials[0][u"log_sha256"].toString(), Sha256("start\r\nend\r\n"));
    // Named relative to the record's folder: the record travels with its folder.
    EXPECT_EQ(trials[0][u"log"].toString(), QStringLiteral("a.txt"));
    EXPECT_EQ(trials[0][u"kept_earlier_log"].toString(), QStringLiteral("a.txt.1"));
    EXPECT_EQ(json[u"script"][u"path"].toString(), QStringLiteral("s01.txt"));
    EXPECT_EQ(json[u"record_version"].toInt(), 2);
    EXPECT_EQ(trials[0][u"end_key"].toString(), QStringLiteral("nmaxblock_reached"));
    EXPECT_FALSE(trials[0].toObject().contains(QStringLiteral("replay")));
    EXPECT_EQ(trials[1][u"replay_sha256"].toString(), Sha256("x 1\r\nend\r\n"));
    EXPECT_EQ(trials[1][u"end"].toString(), QStringLiteral("running"));
    EXPECT_TRUE(trials[1][u"ended"].isNull());
    EXPECT_EQ(json[u"screens"].toArray()[1][u"x"].toInt(), 1280);

    // The run ends while trial 2 runs: that trial ends with it.
    record.RunEnded(RunEnd::ByExperimenter, QStringLiteral("Ctrl+Shift+Q"), 3);
    ASSERT_EQ(record.Write(), QString());
    // The parsed object is a copy of the first state, so the file has to be read again to see the
    // second write.
    json = Parse(test::ReadFile(record.path()));
    EXPECT_EQ(json[u"exit_status"].toInt(), 3);
    EXPECT_EQ(json[u"trials"][1][u"end"].toString(), QStringLiteral("ended by the experimenter"));
    EXPECT_FALSE(json[u"trials"][1][u"ended"].toString().isEmpty());
    // Times carry the zone's offset, to the millisecond.
    EXPECT_TRUE(QDateTime::fromString(json[u"ended"].toString(), Qt::ISODateWithMs).isValid());
    // The check above would also pass for a time without milliseconds or offset. This one demands
    // three digits after the point, then an offset such as +01:00, or Z.
    EXPECT_TRUE(json[u"started"].toString().contains(
        QRegularExpression(QStringLiteral("\\.\\d{3}([+-]\\d\\d:\\d\\d|Z)$"))))
        << json[u"started"].toString().toStdString();
}

TEST_F(RunRecordTest, AnEarlierRecordIsKeptAsideOnceAndTheSimulationIsNamed) {
    const QString path = RunRecord::PathFor(script, dir.path());
    test::WriteFile(path, "the record of an earlier run");
    RunRecord record(script, dir.path(), dir.path());
    // The largest unsigned 64-bit value, 2^64 - 1. Neither a double nor a signed 64-bit integer
    // holds it exactly, so the record must store the seed as a string to keep every digit.
    record.SetSimulation({18446744073709551615ULL, QStringLiteral("random")});
    ASSERT_EQ(record.Write(), QString());
    ASSERT_EQ(record.Write(), QString());  // a second write replaces its own record only
    EXPECT_EQ(test::ReadFile(path + QStringLiteral(".1")),
              QByteArray("the record of an earlier run"));
    // A .2 file would mean that the second write had taken this run's own record for an earlier
    // one.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".2")));
    const QJsonObject json = Parse(test::ReadFile(path));
    EXPECT_TRUE(json[u"simulated"].toBool());
    EXPECT_EQ(json[u"simulation"][u"seed"].toString(), QStringLiteral("18446744073709551615"));
    EXPECT_EQ(json[u"simulation"][u"learner"].toString(), QStringLiteral("random"));
}

TEST_F(RunRecordTest, TheStatusTextFollowsTheRun) {
    RunRecord record(script, dir.path(), dir.path());
    record.SetTrialCount(2);
    record.TrialStarted(1, Trial("Active", "warm-up"), dir.filePath(QStringLiteral("a.txt")), {});
    TrialProgress progress;
    progress.block = 3;
    progress.answers = 4;
    progress.estimates = 2;
    progress.lastEstimate = 0.35f;
    // 83,500 ms are 83 whole seconds, shown as 1:23: the half second is dropped, not rounded up.
    progress.elapsedMs = 83'500;
    const QString running =
        RunStatusText(record, progress, {}, NumberFormatOf(QLocale(QLocale::German)));
    EXPECT_TRUE(running.contains(QStringLiteral("Trial 1 of 2: \"warm-up\", Active")))
        << running.toStdString();
    EXPECT_TRUE(running.contains(
        QStringLiteral("Block 3   answers 4   estimates 2 (last 0,35)   elapsed 1:23")))
        << running.toStdString();
    EXPECT_TRUE(running.contains(QLatin1String(kAbortKeyText)));
    record.TrialEnded(QStringLiteral("estimates converged"), QStringLiteral("converged"));
    // One of the two trials was started, yet the text below still says "1 of 2": the total comes
    // from SetTrialCount, not from the trials recorded.
    record.RunEnded(RunEnd::Complete, {}, 0);
    const QString done = RunStatusText(
        record, std::nullopt, {dir.filePath(QStringLiteral("a.txt"))}, NumberFormat::English());
    EXPECT_TRUE(done.contains(QStringLiteral("The run has ended: complete (exit status 0).")));
    EXPECT_TRUE(done.contains(QStringLiteral("1 of 2  Active  \"warm-up\": estimates converged")));
    EXPECT_TRUE(done.contains(QStringLiteral("  %1 (the run record)").arg(record.path())));
    EXPECT_FALSE(done.contains(QLatin1String(kAbortKeyText)));
}

// A session that ran in a browser is recorded afterwards, before its files are on the disk:
// the record holds the page's times and host, and the hashes of the bytes it was given, and
// names the inputs file beside the log; reading it back finds them all.
TEST_F(RunRecordTest, ARunMadeElsewhereKeepsItsHostTimesAndTheHashesOfItsBytes) {
    const QString folder = dir.filePath(QStringLiteral("P001"));
    RunRecord record(folder + QStringLiteral("/P001.txt"), folder, folder);
    // The start time and the script's hash are handed in, since there is no script on the disk to
    // hash and the clock of this machine says nothing about the session.
    record.SetRanElsewhere(QStringLiteral("web"), QStringLiteral("2026-03-14T10:26:53.589+01:00"),
                           Sha256("the script"));
    RunRecord::Trial trial;
    trial.number = 1;
    trial.label = "P001 trial 1 (random)";
    trial.condition = "Passive";
    trial.log = folder + QStringLiteral("/P001-trial1.txt");
    trial.logSha256 = Sha256("start\r\nend\r\n");
    trial.replay = folder + QStringLiteral("/P001-trial1-replay.txt");
    trial.replaySha256 = Sha256("x 1\r\n");
    trial.inputs = folder + QStringLiteral("/P001-trial1.inputs.txt");
    trial.inputsSha256 = Sha256("wheel 1 12\n");
    trial.started = QStringLiteral("2026-03-14T10:27:00.000+01:00");
    trial.ended = QStringLiteral("2026-03-14T10:28:00.500+01:00");
    trial.end = QStringLiteral("Nmaxblock reached");
    trial.endKey = QStringLiteral("nmaxblock_reached");
    record.AddTrial(trial);
    record.RunEnded(RunEnd::Complete, QStringLiteral("imported"), 0,
                    QStringLiteral("2026-03-14T10:28:00.500+01:00"));
    // Json gives the record's bytes without writing a file; the folder does not exist until mkpath
    // below.
    const QJsonObject json = Parse(record.Json());
    EXPECT_EQ(json[u"host"].toString(), u"web");
    EXPECT_EQ(json[u"started"].toString(), u"2026-03-14T10:26:53.589+01:00");
    EXPECT_EQ(json[u"ended"].toString(), u"2026-03-14T10:28:00.500+01:00");
    EXPECT_EQ(json[u"script"][u"sha256"].toString(), Sha256("the script"));
    EXPECT_EQ(json[u"script"][u"path"].toString(), u"P001.txt");
    const QJsonObject t = json[u"trials"][0].toObject();
    EXPECT_EQ(t[u"started"].toString(), u"2026-03-14T10:27:00.000+01:00");
    EXPECT_EQ(t[u"ended"].toString(), u"2026-03-14T10:28:00.500+01:00");
    EXPECT_EQ(t[u"inputs"].toString(), u"P001-trial1.inputs.txt");
    EXPECT_EQ(t[u"inputs_sha256"].toString(), Sha256("wheel 1 12\n"));
    EXPECT_EQ(t[u"end"].toString(), u"Nmaxblock reached");  // not "ended" with the run

    ASSERT_TRUE(QDir().mkpath(folder));
    test::WriteFile(record.path(), record.Json());
    const RunRecordFiles read = ReadRunRecordFiles(record.path());
    ASSERT_EQ(read.problem, QString());
    EXPECT_EQ(read.host, u"web");
    EXPECT_EQ(read.started, u"2026-03-14T10:26:53.589+01:00");
    ASSERT_EQ(read.trials.size(), 1u);
    // The record holds only the name relative to its folder, so reading joins the two again. The
    // expected path is cleaned because the comparison is by text.
    EXPECT_EQ(read.trials[0].inputs, QDir::cleanPath(trial.inputs));
    EXPECT_EQ(read.trials[0].inputsSha256, trial.inputsSha256);
    EXPECT_EQ(read.trials[0].logSha256, trial.logSha256);
}

// Times a browser gives, in the form the lab's records have: the local zone's offset, to the
// millisecond. A time without its zone is refused: whose clock it was is not known.
TEST(RunRecordTimes, ABrowsersTimeIsTakenInTheLocalForm) {
    // The expected offsets hold for this zone only; without it the results would depend on the
    // machine's settings.
    const test::LocalTimeZone zone("Europe/Berlin");
    // Each given time with its local form; an empty form means refused. Berlin is one hour ahead
    // of UTC in March and two in July, so 22:00Z on 1 July becomes midnight of 2 July. Missing
    // milliseconds become .000, and 12:26 at +03:00 is 09:26 UTC, thus 10:26 local.
    const std::pair<const char*, const char*> times[] = {
        {"2026-03-14T09:26:53.589Z", "2026-03-14T10:26:53.589+01:00"},
        {"2026-07-01T22:00:00.000Z", "2026-07-02T00:00:00.000+02:00"},
        {"2026-03-14T09:26:53Z", "2026-03-14T10:26:53.000+01:00"},
        {"2026-03-14T12:26:53.589+03:00", "2026-03-14T10:26:53.589+01:00"},
        {"2026-03-14T09:26:53.589", ""},
        {"yesterday", ""},
        {"", ""},
    };
    for (const auto& [given, local] : times) {
        EXPECT_EQ(RunRecord::LocalTimeOf(QLatin1String(given)), QLatin1String(local)) << given;
    }
    // Now's form is the same.
    EXPECT_TRUE(RunRecord::Now().contains(QRegularExpression(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\+0[12]:00$"))))
        << RunRecord::Now().toStdString();
}

// Run records already on disk hold these words as their "status": each way a run ends keeps
// its word.
TEST(RunEnd, StoresTheWordsRecordsHold) {
    // Only the values listed here are checked, so a new RunEnd value needs a row of its own.
    const std::pair<RunEnd, const char*> stored[] = {
        {RunEnd::Running, "running"},
        {RunEnd::Complete, "complete"},
        {RunEnd::ByExperimenter, "ended by the experimenter"},
        {RunEnd::BySignal, "ended by a signal"},
        {RunEnd::ByRunTimeError, "ended by a run-time error"},
        {RunEnd::ByMessage, "ended"},
    };
    for (const auto& [end, word] : stored) {
        EXPECT_EQ(RunEndText(end), QLatin1String(word));
    }
}

}  // namespace
