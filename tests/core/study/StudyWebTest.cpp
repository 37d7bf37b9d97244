// A study on the web: the site export-web writes, and the page's data imported back
// (WebStudyFixture.h makes the page's data as the page makes it).

#include "core/study/RunLocks.h"
#include "core/study/StudyWebExport.h"
#include "core/study/StudyWebImport.h"

#include "core/common/Csv.h"
#include "core/study/ParticipantRecords.h"
#include "core/study/StudyImportFolders.h"
#include "core/study/StudyRecruitment.h"
#include "core/study/StudyReport.h"
#include "core/study/StudyRun.h"

#include "FileSupport.h"
#include "TestSupport.h"
#include "WebStudyFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

using namespace bl;

namespace {

using StudyWebTest = test::WebStudyFixture;
using test::Put;

// The fixture's study has three participants, and P002 is yoked to P001. Before anyone has run,
// P001 and P003 can be exported while P002 has to wait for its partner's data. The test then reads
// the written site back from disk, and ends with two calls that must be refused.
TEST_F(StudyWebTest, TheSiteHoldsEveryRunnablePlanThePicturesAndNoPathOfTheLab) {
    const WebExport exported = Export();
    ASSERT_TRUE(exported.problem.isEmpty()) << exported.problem.toStdString();
    EXPECT_EQ(exported.exported, (QStringList{QStringLiteral("P001"), QStringLiteral("P003")}));
    ASSERT_EQ(exported.waiting.size(), 1);
    EXPECT_TRUE(exported.waiting[0].startsWith(QStringLiteral("P002 (P002 is yoked to P001")));
    EXPECT_TRUE(QFileInfo::exists(site() + QStringLiteral("/boundary-kernel.js")));
    EXPECT_TRUE(QFileInfo::exists(site() + QStringLiteral("/jspsych/jspsych.js")));
    // The count is exact, so a picture that is left out and a stray file in the folder both fail
    // here.
    EXPECT_EQ(QDir(site() + QStringLiteral("/images")).entryList(QDir::Files).size(), 321);

    const QJsonObject active = Plan(QStringLiteral("P001"));
    // toString() gives an empty string for a JSON value that is no string, so the Nq check below
    // passes only if the plan writes Nq as the string "2" and not as a number.
    const QJsonObject trial = active.value(QStringLiteral("trials")).toArray()[0].toObject();
    EXPECT_EQ(trial.value(QStringLiteral("condition")).toString(), u"Active");
    EXPECT_EQ(trial.value(QStringLiteral("Nq")).toString(), u"2");
    const QJsonObject random =
        Plan(QStringLiteral("P003")).value(QStringLiteral("trials")).toArray()[0].toObject();
    // The replay's path is relative to the site's root, which is why the next check puts site() in
    // front of it to open the file.
    const QString replay = random.value(QStringLiteral("replay")).toString();
    EXPECT_EQ(replay, u"replays/P003/P003-trial1-replay.txt");
    EXPECT_TRUE(test::ReadFile(site() + QLatin1Char('/') + replay).startsWith("x "));
    // 64 is the length of a SHA-256 digest in hexadecimal. The import compares this digest with
    // the one in the page's data, as the swapped replay among the refusals shows.
    EXPECT_EQ(random.value(QStringLiteral("replay_sha256")).toString().size(), 64);
    // Both plans must carry the same study_id, because the import refuses data whose study_id is
    // another study's.
    EXPECT_EQ(active.value(QStringLiteral("study_id")),
              Plan(QStringLiteral("P003")).value(QStringLiteral("study_id")));

    // The walk takes in the files of all subfolders, pictures and scripts too. Study, site and
    // sources all lie under the fixture's temporary folder, so one search for that folder's path
    // finds a leak of any of their absolute paths.
    QDirIterator it(site(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        EXPECT_FALSE(test::ReadFile(file).contains(dir.path().toUtf8())) << file.toStdString();
    }
    // A completion address that is no web address is refused.
    for (const QString& url : {QStringLiteral("javascript:alert(1)"), QStringLiteral("done.html"),
                               QStringLiteral("https://")}) {
        // The three addresses fail in different ways: the first has another scheme, the second has
        // no scheme, and the third has the right scheme but no host.
        EXPECT_TRUE(ExportWebStudy(study(), made.participants,
                                   {site(), dir.filePath(QStringLiteral("web")),
                                    dir.filePath(QStringLiteral("pictures")), url})
                        .problem.contains(QStringLiteral("is not an http or https address")))
            << url.toStdString();
    }
    // Written over by the next export; a folder of other files is refused.
    EXPECT_TRUE(Export().problem.isEmpty());
    // A folder with a file in it and nothing of an export stands for a folder the user named by
    // mistake. The export must refuse it instead of writing its site among those files.
    Put(dir.filePath(QStringLiteral("other/notes.txt")), "mine");
    EXPECT_TRUE(
        ExportWebStudy(study(), made.participants,
                       {dir.filePath(QStringLiteral("other")), dir.filePath(QStringLiteral("web")),
                        dir.filePath(QStringLiteral("pictures")), QString()})
            .problem.contains(QStringLiteral("not an earlier export")));
}

// Two rounds are needed because P002's plan is made from P001's data: export, import P001 and
// P003, export again, import P002. The first round gives one participant as JSON and the other as
// CSV, so both readers are tested on complete data.
TEST_F(StudyWebTest, ThePagesDataIsImportedAsAStudyRunWritesItAndYokingGoesInRounds) {
    ASSERT_TRUE(Export().problem.isEmpty());
    const QJsonArray active = PageRows(QStringLiteral("P001"));
    const QJsonArray random = PageRows(QStringLiteral("P003"));
    WebImport imported = ImportWebData(study(), made.participants,
                                       {JsonFile(QStringLiteral("P001.json"), active),
                                        CsvFile(QStringLiteral("P003.csv"), random)});
    ASSERT_TRUE(imported.problems.isEmpty()) << imported.problems.join(u'\n').toStdString();
    EXPECT_EQ(imported.imported.size(), 2);
    const QString log = ParticipantLogPath(study(), QStringLiteral("P001"), 1);
    // The log on disk must equal the page's text byte for byte, line ends included. An import that
    // wrote the log anew in its own form would fail here even if the values were the same.
    EXPECT_EQ(test::ReadFile(log),
              active[0].toObject().value(QStringLiteral("log")).toString().toUtf8());
    EXPECT_EQ(test::ReadFile(ParticipantLogPath(study(), QStringLiteral("P003"), 1)),
              random[0].toObject().value(QStringLiteral("log")).toString().toUtf8());
    for (const QString& id : {QStringLiteral("P001"), QStringLiteral("P003")}) {
        const ParticipantRun run = ReadParticipantRun(study(), id, true);
        // The streamed text is evaluated only when the expectation fails, so problems[0] is read
        // only when there is a first problem. The same holds for the other checks of this form
        // below.
        EXPECT_TRUE(run.problems.empty()) << run.problems[0].toStdString();
        EXPECT_TRUE(run.session.web.ran);
        // The recruitment id is in recruitment.csv alone, never beside the data.
        EXPECT_EQ(run.session.web.recruitmentId, QString());
        EXPECT_FALSE(test::ReadFile(SessionPath(study(), id)).contains("prolific-"));
        // arg() fills both places of %1, so for P001 the text looked for is
        // "\r\nP001,prolific-P001,". The line end in front ties the match to the start of a row,
        // and the comma at the end shows that another field, the import time, follows.
        EXPECT_TRUE(test::ReadFile(study() + QStringLiteral("/recruitment.csv"))
                        .contains(QStringLiteral("\r\n%1,prolific-%1,").arg(id).toUtf8()));
        EXPECT_EQ(run.session.experimenter, u"web");
    }
    EXPECT_EQ(StateOf(study(), made.participants[0], made.participants), ParticipantState::Done);

    // The next round: the yoked participant watches their partner's imported data.
    const WebExport second = Export();
    // Only P002 is listed now: P001 and P003 are done and are not exported again, and P002's
    // partner has the data it was waiting for.
    EXPECT_EQ(second.exported, QStringList{QStringLiteral("P002")});
    imported =
        ImportWebData(study(), made.participants,
                      {JsonFile(QStringLiteral("P002.json"), PageRows(QStringLiteral("P002")))});
    ASSERT_TRUE(imported.problems.isEmpty()) << imported.problems.join(u'\n').toStdString();
    EXPECT_EQ(StateOf(study(), made.participants[1], made.participants), ParticipantState::Done);

    // Beside the others in the report: the web column says who ran in a browser.
    Findings findings;
    // This comes after both rounds, so all three participants have trials to read. The tests that
    // import one round get two entries here.
    const std::vector<StudyTrials> trials = ReadStudyTrials(study(), made.participants, findings);
    ASSERT_EQ(trials.size(), 3u);
    for (const StudyTrials& t : trials) {
        EXPECT_TRUE(t.web) << t.participant.id.toStdString();
        // The match takes the cells next to the web column along, the participant's seed before it
        // and the 1 after it. A "true" in some other column therefore cannot satisfy it.
        EXPECT_TRUE(StudyTrialsRows(t, study(), true)
                        .contains(QStringLiteral(",%1,true,1,").arg(t.participant.seed).toUtf8()));
    }
}

// A text that is no JSON, or whose top level is no object, gives an empty object here. The
// caller's comparisons then fail on empty values, and nothing crashes.
QJsonObject JsonOf(const QString& path) {
    return QJsonDocument::fromJson(test::ReadFile(path)).object();
}

// A column of a CSV table's row (from 1, after the header).
QString Cell(const QByteArray& csv, const char* column, int row) {
    // ReadCsvRecord moves `at` past the record it read. The first call takes the header, so the
    // loop's first turn reads row 1. Reading by records keeps a quoted field with commas or line
    // breaks in one cell, which a plain split would not.
    const QString text = QString::fromUtf8(csv);
    qsizetype at = 0;
    bool closed = false;
    const QStringList header = ReadCsvRecord(text, &at, &closed);
    QStringList cells;
    for (int r = 0; r < row; ++r) {
        cells = ReadCsvRecord(text, &at, &closed);
    }
    // value() returns an empty string for an index outside the list. An unknown column, whose
    // indexOf is -1, and a row too short for the column therefore both give an empty cell.
    return cells.value(header.indexOf(QLatin1String(column)));
}

// The session is the page's: its times (in the lab's form, the local zone's offset) and host
// "web" in the run record, session.json and the report's run_started, the import's own time
// apart; data without the trials' times (an older page) takes the page's start for them, and
// says so.
TEST_F(StudyWebTest, AnImportedSessionHasThePagesTimesAndHostWeb) {
    // The zone is set before anything is imported and holds until the test ends. Without it the
    // expected offsets below would depend on the zone of the machine that runs the test.
    const test::LocalTimeZone zone("Europe/Berlin");
    ASSERT_TRUE(Export().problem.isEmpty());
    // The page's start, the trial's start and the trial's end get three different times, so a
    // record that puts one in the place of another is caught.
    QJsonArray active = With(PageRows(QStringLiteral("P001")), 0, "page_started",
                             QStringLiteral("2026-03-14T09:26:53.589Z"));
    active = With(active, 0, "started_at", QStringLiteral("2026-03-14T09:27:00.250Z"));
    active = With(active, 0, "ended_at", QStringLiteral("2026-03-14T09:28:10.004Z"));
    // Both trial times are taken out of P003's rows and only page_started is set, which is the
    // form of data that needs the fallback.
    const QJsonArray random =
        With(Without(Without(PageRows(QStringLiteral("P003")), "started_at"), "ended_at"), 0,
             "page_started", QStringLiteral("2026-07-01T22:00:00.000Z"));
    const WebImport imported = ImportWebData(study(), made.participants,
                                             {JsonFile(QStringLiteral("P001.json"), active),
                                              CsvFile(QStringLiteral("P003.csv"), random)});
    ASSERT_TRUE(imported.problems.isEmpty()) << imported.problems.join(u'\n').toStdString();

    const QString folder = ParticipantFolder(study(), QStringLiteral("P001"));
    const QJsonObject record = JsonOf(folder + QStringLiteral("/P001.run.json"));
    EXPECT_EQ(record[u"host"].toString(), u"web");
    // 14 March lies before the change to summer time, so Berlin is one hour ahead of UTC:
    // 09:26:53.589Z becomes 10:26:53.589+01:00, with the milliseconds kept.
    EXPECT_EQ(record[u"started"].toString(), u"2026-03-14T10:26:53.589+01:00");
    // The run has one trial here, so the run ends when that trial ends, and the same time is
    // expected in both places.
    EXPECT_EQ(record[u"ended"].toString(), u"2026-03-14T10:28:10.004+01:00");
    const QJsonObject trial = record[u"trials"][0].toObject();
    EXPECT_EQ(trial[u"started"].toString(), u"2026-03-14T10:27:00.250+01:00");
    EXPECT_EQ(trial[u"ended"].toString(), u"2026-03-14T10:28:10.004+01:00");
    const QJsonObject session = JsonOf(SessionPath(study(), QStringLiteral("P001")));
    EXPECT_EQ(session[u"host"].toString(), u"web");
    EXPECT_EQ(session[u"started"].toString(), u"2026-03-14T10:26:53.589+01:00");
    EXPECT_EQ(session[u"ended"].toString(), u"2026-03-14T10:28:10.004+01:00");
    // Inside the web object the page's own text is kept as it was sent, in UTC. Only the session's
    // started and ended are turned into local time.
    EXPECT_EQ(session[u"web"][u"page_started"].toString(), u"2026-03-14T09:26:53.589Z");
    const QString when = session[u"web"][u"imported"].toString();
    // The import takes its time from the clock, so no fixed value can be expected. The test asks
    // only that it reads as a time and that it is not the session's start.
    EXPECT_FALSE(RunRecord::LocalTimeOf(when).isEmpty()) << when.toStdString();
    EXPECT_NE(when, session[u"started"].toString());

    // No trial times: the page's start stands for them, in summer time.
    const QJsonObject passive = JsonOf(ParticipantFolder(study(), QStringLiteral("P003")) +
                                       QStringLiteral("/P003.run.json"));
    // In July Berlin is two hours ahead of UTC, so 22:00 on 1 July becomes 00:00 on 2 July. The
    // date has to move on with the hour.
    EXPECT_EQ(passive[u"started"].toString(), u"2026-07-02T00:00:00.000+02:00");
    EXPECT_EQ(passive[u"trials"][0][u"started"].toString(), u"2026-07-02T00:00:00.000+02:00");
    EXPECT_EQ(passive[u"trials"][0][u"ended"].toString(), u"2026-07-02T00:00:00.000+02:00");
    // Exactly one note is expected: P001's data has its trial times and must not be noted.
    ASSERT_EQ(imported.notes.size(), 1) << imported.notes.join(u'\n').toStdString();
    EXPECT_TRUE(imported.notes[0].contains(
        QStringLiteral("P003: the data gives no start or end time of trial 1")))
        << imported.notes[0].toStdString();

    // The report's run_started is when the page began.
    Findings findings;
    const std::vector<StudyTrials> trials = ReadStudyTrials(study(), made.participants, findings);
    // P002 has not run, so it has no entry. The entries follow the participants' table, which
    // makes trials[0] P001 and trials[1] P003.
    ASSERT_EQ(trials.size(), 2u);
    EXPECT_EQ(Cell(StudyTrialsRows(trials[0], study(), true), "run_started", 1),
              u"2026-03-14T10:26:53.589+01:00");
    EXPECT_EQ(Cell(StudyTrialsRows(trials[1], study(), true), "run_started", 1),
              u"2026-07-02T00:00:00.000+02:00");
}

// A trial the page left unfinished does not end what is kept: every later trial's log is
// written too, each input record beside its log, and the run record ends "by message" naming
// the first trial left unfinished.
TEST_F(StudyWebTest, EveryTrialTheDataHoldsIsWrittenAfterOneLeftUnfinished) {
    // The study is made anew with two trials for P001, as the row count below confirms. This has
    // to come before the export, which writes its plans from the study as it then stands.
    MakeStudy(QStringLiteral("1"), QStringLiteral("2"));
    ASSERT_TRUE(Export().problem.isEmpty());
    // Trial 1 left by the page after its first notch, trial 2 played to its end.
    QJsonArray rows = PageRows(QStringLiteral("P001"), {.x = {}, .leaveEarly = true});
    ASSERT_EQ(rows.size(), 2);
    // PageRows with leaveEarly gives a page that was left, so its second row is replaced by the
    // one of a page played to the end. The result is a cut trial followed by a complete one.
    rows[1] = PageRows(QStringLiteral("P001"))[1];
    const QByteArray cut = rows[0][u"log"].toString().toUtf8();
    // These two checks guard the test's own input. A log without its "end" line is what marks a
    // trial as unfinished, and if the fixture made a complete log here, the rest of the test would
    // show nothing.
    ASSERT_FALSE(cut.endsWith("end\r\n")) << cut.right(40).toStdString();
    ASSERT_EQ(rows[0][u"trial_end"].toString(), u"closed_early");
    const QByteArray inputs1 = rows[0][u"inputs"].toString().toUtf8();
    const QByteArray inputs2 = rows[1][u"inputs"].toString().toUtf8();
    const WebImport imported =
        ImportWebData(study(), made.participants, {JsonFile(QStringLiteral("P001.json"), rows)});
    // An unfinished trial is no reason to refuse the data. It is imported, and the run record and
    // the participant's state tell that it was cut.
    ASSERT_TRUE(imported.problems.isEmpty()) << imported.problems.join(u'\n').toStdString();

    const QString folder = ParticipantFolder(study(), QStringLiteral("P001"));
    // The cut log is kept as it came: the import adds no "end" line to make it look complete.
    EXPECT_EQ(test::ReadFile(folder + QStringLiteral("/P001-trial1.txt")), cut);
    EXPECT_EQ(test::ReadFile(folder + QStringLiteral("/P001-trial2.txt")),
              rows[1][u"log"].toString().toUtf8());
    EXPECT_EQ(test::ReadFile(folder + QStringLiteral("/P001-trial1.inputs.txt")), inputs1);
    EXPECT_EQ(test::ReadFile(folder + QStringLiteral("/P001-trial2.inputs.txt")), inputs2);
    const QJsonObject record = JsonOf(folder + QStringLiteral("/P001.run.json"));
    EXPECT_EQ(record[u"status"].toString(), u"ended");
    // The message names trial 1 although the data goes on to trial 2, so it must come from the
    // first unfinished trial and not from the last row.
    EXPECT_EQ(record[u"message"].toString(),
              u"imported from the web: the page was left in trial 1");
    const QJsonArray trials = record[u"trials"].toArray();
    ASSERT_EQ(trials.size(), 2);
    EXPECT_EQ(trials[0][u"end_key"].toString(), u"closed_early");
    EXPECT_EQ(trials[1][u"end_key"].toString(), rows[1][u"trial_end"].toString());
    EXPECT_EQ(trials[1][u"inputs"].toString(), u"P001-trial2.inputs.txt");
    // The digest is of the bytes the page sent. A later change to the file can be told from it,
    // and the end of this test makes such a change.
    EXPECT_EQ(trials[1][u"inputs_sha256"].toString(), RunRecord::Sha256OfBytes(inputs2));
    // One unfinished trial is enough to make the participant Incomplete, even with a finished
    // trial after it.
    EXPECT_EQ(StateOf(study(), made.participants[0], made.participants),
              ParticipantState::Incomplete);
    ParticipantRun run = ReadParticipantRun(study(), QStringLiteral("P001"), true);
    EXPECT_TRUE(run.problems.empty()) << run.problems[0].toStdString();
    // An input record changed since is found, as a log changed since is.
    test::WriteFile(folder + QStringLiteral("/P001-trial2.inputs.txt"), "wheel 15 -120\n");
    run = ReadParticipantRun(study(), QStringLiteral("P001"), true);
    // Only the changed record may be reported. Trial 1's input record and both logs are untouched
    // and must still pass.
    ASSERT_EQ(run.problems.size(), 1u);
    EXPECT_TRUE(
        run.problems[0].contains(QStringLiteral("is not the page's input record of trial 2")))
        << run.problems[0].toStdString();
}

// What an import that was stopped left (a folder it was building, a copy of recruitment.csv it
// was writing, a row of a participant never put in place) is cleared by the next import, a line
// each, and that import succeeds; while another holds the import lock, neither study check's
// clearing nor a second import touches anything.
TEST_F(StudyWebTest, WhatAStoppedImportLeftIsClearedAndTheNextImportSucceeds) {
    ASSERT_TRUE(Export().problem.isEmpty());
    const QString data = study() + QStringLiteral("/data");
    // The folder's name carries the participant's id, which is how the note further down can say
    // whose import was stopped. P001 is also the participant imported next, so the leftover must
    // not stand in the way of that import.
    Put(data + QStringLiteral("/.import-P001-Ab12Cd/P001-trial1.txt"), "start\r\nx 1");
    Put(study() + QStringLiteral("/.recruitment.csv.4242-7f00-0.tmp"), "participant,recr");
    // P003 has a row here but no folder under data. A row without its participant is what an
    // import leaves when it stops after writing the table and before putting the data in place.
    Put(study() + QStringLiteral("/recruitment.csv"),
        "participant,recruitment_id,imported\r\nP003,stale-id,2026-03-14T10:00:00.000+01:00\r\n");
    const QString file = JsonFile(QStringLiteral("P001.json"), PageRows(QStringLiteral("P001")));
    WebImport imported = ImportWebData(study(), made.participants, {file});
    ASSERT_TRUE(imported.problems.isEmpty()) << imported.problems.join(u'\n').toStdString();
    // The notes are read by index, so their order matters here: the building folder first, then
    // the temporary copy, then the row.
    ASSERT_EQ(imported.notes.size(), 3) << imported.notes.join(u'\n').toStdString();
    EXPECT_TRUE(imported.notes[0].startsWith(QStringLiteral(
        "cleared data/.import-P001-Ab12Cd, which an import that stopped before its end left: "
        "P001 was not imported by it")))
        << imported.notes[0].toStdString();
    EXPECT_TRUE(imported.notes[1].startsWith(
        QStringLiteral("removed .recruitment.csv.4242-7f00-0.tmp, a copy of recruitment.csv")))
        << imported.notes[1].toStdString();
    EXPECT_TRUE(imported.notes[2].startsWith(
        QStringLiteral("removed the recruitment id of P003 from recruitment.csv")))
        << imported.notes[2].toStdString();
    EXPECT_EQ(StateOf(study(), made.participants[0], made.participants), ParticipantState::Done);
    const RecruitmentTable table = ReadRecruitment(study());
    // The old row is gone and the new one is there, so clearing and importing both worked on the
    // same table within one call.
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].participant, u"P001");
    EXPECT_EQ(table.rows[0].recruitmentId, u"prolific-P001");
    // Nothing hidden stays: no building folder, no lock file, no temporary file.
    for (const QString& entry : Tree(study())) {
        // A name that starts with a dot is what the import's working files have in common, so a
        // single check of names covers them all.
        EXPECT_FALSE(QFileInfo(entry).fileName().startsWith(u'.')) << entry.toStdString();
    }

    // While an import runs (the lock held), what it builds is left alone.
    Put(data + QStringLiteral("/.import-P003-Zz99Yy/P003.txt"), "2\r\n");
    {
        StudyImportLock running;
        // Take returns an empty text when it has the lock and a problem otherwise. The lock is
        // held until `running` goes out of scope at the end of this block, and the calls after the
        // block rely on its release.
        ASSERT_EQ(running.Take(study()), QString());
        const QStringList lines = ClearStoppedImports(study());
        // One line means that ClearStoppedImports told of the running import and stopped there. If
        // it had cleared P003's folder too, there would be a line for that as well.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(
            lines[0].startsWith(QStringLiteral("another import of this study runs now (on ")))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("What it is writing in data is left alone.")))
            << lines[0].toStdString();
        // The snapshot is taken with the lock held, so anything the lock itself puts into the
        // study is in both lists. What differs afterwards would be the work of the refused import.
        const QStringList before = Tree(study());
        imported = ImportWebData(
            study(), made.participants,
            {JsonFile(QStringLiteral("P003.json"), PageRows(QStringLiteral("P003")))});
        // The import is refused as a whole, with one problem, before it looks at what the stopped
        // one left. Otherwise it would clear the folder of an import that still runs.
        ASSERT_EQ(imported.problems.size(), 1);
        EXPECT_TRUE(imported.problems[0].contains(QStringLiteral("runs now")));
        EXPECT_TRUE(imported.problems[0].endsWith(QStringLiteral("Nothing is imported.")));
        EXPECT_EQ(Tree(study()), before);
    }
    // Then study check clears it, and says so.
    const QStringList lines = ClearStoppedImports(study());
    // The lock is free again, so the same folder now counts as left behind and is cleared.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("cleared data/.import-P003-Zz99Yy")))
        << lines[0].toStdString();
    EXPECT_FALSE(PathExists(data + QStringLiteral("/.import-P003-Zz99Yy")));
    // A second call finds nothing and says nothing, so it can be repeated without harm.
    EXPECT_TRUE(ClearStoppedImports(study()).isEmpty());
}

// The recruitment ids (personal data) are kept in recruitment.csv alone, as the page gave them
// (a comma, a quote, a formula's "=" too), never in session.json or the report's tables; the
// rows of earlier imports stay byte for byte; one id under two participants is warned of,
// naming both; session.json of an older import, which holds one, is still read.
TEST_F(StudyWebTest, RecruitmentIdsAreKeptInRecruitmentCsvAlone) {
    ASSERT_TRUE(Export().problem.isEmpty());
    // One id is given to both participants, so a single import tests the way the id is written to
    // the table and the warning about a shared id.
    const QString shared = QStringLiteral("=same,\"person\"");
    const WebImport imported = ImportWebData(
        study(), made.participants,
        {JsonFile(QStringLiteral("P001.json"),
                  With(PageRows(QStringLiteral("P001")), 0, "recruitment_id", shared)),
         JsonFile(QStringLiteral("P003.json"),
                  With(PageRows(QStringLiteral("P003")), 0, "recruitment_id", shared))});
    ASSERT_TRUE(imported.problems.isEmpty()) << imported.problems.join(u'\n').toStdString();
    // A shared id is a warning and no problem: both participants are imported all the same, and
    // the table below has both rows.
    ASSERT_EQ(imported.warnings.size(), 1);
    EXPECT_TRUE(imported.warnings[0].startsWith(QStringLiteral(
        "recruitment id \"=same,\"person\"\" is under two participants, P001 and P003")))
        << imported.warnings[0].toStdString();
    RecruitmentTable table = ReadRecruitment(study());
    ASSERT_EQ(table.problem, QString());
    ASSERT_EQ(table.rows.size(), 2u);
    // The id comes back exactly as the page gave it, so what is quoted in writing must be undone
    // in reading. Any mark put before "=" for the sake of a spreadsheet would show here as a
    // difference.
    EXPECT_EQ(table.rows[0].recruitmentId, shared);
    EXPECT_EQ(table.rows[1].participant, u"P003");
    // Both rows carry the same time, since one import stamps all of its participants alike.
    EXPECT_EQ(table.rows[1].imported, table.rows[0].imported);
    Findings findings;
    const std::vector<StudyTrials> trials = ReadStudyTrials(study(), made.participants, findings);
    ASSERT_EQ(trials.size(), 2u);
    for (const StudyTrials& t : trials) {
        const QString id = t.participant.id;
        const QByteArray session = test::ReadFile(SessionPath(study(), id));
        // "same" is searched for and not the whole id, because a writer may change the id's commas
        // and quotes to fit its own format. This word stays whole in any of those forms.
        EXPECT_FALSE(session.contains("same")) << id.toStdString();
        // Not even the key may be there, so a session.json with an empty recruitment field would
        // fail too.
        EXPECT_FALSE(session.contains("recruitment")) << id.toStdString();
        EXPECT_FALSE(StudyTrialsRows(t, study(), true).contains("same")) << id.toStdString();
        EXPECT_FALSE(StudyEventsRows(t, study(), true).contains("same")) << id.toStdString();
        for (const QString& file : QDir(ParticipantFolder(study(), id)).entryList(QDir::Files)) {
            EXPECT_FALSE(
                test::ReadFile(ParticipantFolder(study(), id) + u'/' + file).contains("same"))
                << file.toStdString();
        }
    }
    EXPECT_EQ(RecruitmentIdsWhere(study()),
              QStringLiteral("the recruitment ids (personal data) are in %1, and in none of the "
                             "report's tables.")
                  .arg(RecruitmentPath(study())));

    // The next round adds its row and keeps the earlier ones as they were.
    const QByteArray before = test::ReadFile(RecruitmentPath(study()));
    // P001's data was imported above, so P002 can be exported now and its import adds a third row
    // to a table that already has two.
    ASSERT_EQ(Export().exported, QStringList{QStringLiteral("P002")});
    ASSERT_TRUE(
        ImportWebData(study(), made.participants,
                      {JsonFile(QStringLiteral("P002.json"), PageRows(QStringLiteral("P002")))})
            .problems.isEmpty());
    const QByteArray after = test::ReadFile(RecruitmentPath(study()));
    // The old bytes must be the start of the new file, which rules out sorting or quoting the
    // earlier rows anew. What follows them begins directly with P002's row, so the old table must
    // have ended with a complete line.
    EXPECT_TRUE(after.startsWith(before));
    EXPECT_TRUE(after.endsWith(QByteArray("\r\n")));
    EXPECT_TRUE(after.mid(before.size()).startsWith("P002,prolific-P002,"));

    // An older import's session.json, with the id in it, reads without a problem.
    QJsonObject session = JsonOf(SessionPath(study(), QStringLiteral("P003")));
    // toObject() gives a copy, so the changed object has to be put back into `session` before the
    // file is written. Otherwise the added id would be lost.
    QJsonObject web = session[u"web"].toObject();
    web[QStringLiteral("recruitment_id")] = QStringLiteral("old-worker-7");
    session[QStringLiteral("web")] = web;
    test::WriteFile(SessionPath(study(), QStringLiteral("P003")), QJsonDocument(session).toJson());
    const ParticipantRun run = ReadParticipantRun(study(), QStringLiteral("P003"), true);
    EXPECT_TRUE(run.problems.empty()) << run.problems[0].toStdString();
    // The reader still fills this field when session.json holds the id. After an import of today
    // it stays empty, as the test of the two rounds checks.
    EXPECT_EQ(run.session.web.recruitmentId, u"old-worker-7");
    EXPECT_TRUE(RecruitmentIdsWhere(study()).contains(
        QStringLiteral("and the session.json of P003 (written by an older study import)")));
    // P003 now has two recorded ids, the one in recruitment.csv and "old-worker-7" in its
    // session.json. Only the first is under two participants, so one shared id is expected, and
    // the older id must not hide it.
    const auto ids = RecordedRecruitmentIds(study());
    const std::vector<SharedRecruitmentId> both = SharedRecruitmentIds(ids);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].participants, (QStringList{QStringLiteral("P001"), QStringLiteral("P003")}));
}

// An import onto a small disk that fills at each file in turn (each page the import's files
// take left free, one more each time): the import says which file could not be written and
// why, nothing of it stays (no participant, no building folder, no copy of recruitment.csv,
// recruitment.csv as it was), and once the disk has room the same import succeeds.
TEST_F(StudyWebTest, AFullDiskLeavesEachParticipantAbsentAndTheNextImportSucceeds) {
    // The checks for root and for the mount skip the test instead of failing it, because the
    // missing right is a matter of the machine and not of the import.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root (CI runs as root)";
    }
    const QString disk = dir.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=2m") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    }
    // A failed ASSERT returns from the test at once, so the unmounting is done by a destructor. It
    // runs before the fixture removes its temporary folder, which holds the mount point.
    // MNT_DETACH takes the mount out of the tree even if something on it is still in use.
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{disk};
    // The export and the page's data belong to the fixture's own study, which lies outside the
    // small disk. Only the copy made below is imported into, so the import's own files are what
    // has to fit in the freed room.
    ASSERT_TRUE(Export().problem.isEmpty());
    const QStringList files = {
        JsonFile(QStringLiteral("P001.json"), PageRows(QStringLiteral("P001"))),
        CsvFile(QStringLiteral("P003.csv"), PageRows(QStringLiteral("P003")))};
    const QString folder = disk + QStringLiteral("/study");
    ASSERT_EQ(CopyStudy(study(), folder), QString());
    // P009 gets a row here and a folder with a session below, so it stands for an import that
    // finished earlier. Without the folder the import would take the row for one left by a stopped
    // import and remove it, and the comparison with the table as it was would fail.
    Put(folder + QStringLiteral("/recruitment.csv"),
        "participant,recruitment_id,imported\r\nP009,w-9,2026-01-01T00:00:00.000Z\r\n");
    QDir().mkpath(folder + QStringLiteral("/data/P009"));
    Put(folder + QStringLiteral("/data/P009/session.json"),
        "{\"participant\":\"P009\",\"web\":{\"study_id\":\"x\"}}");
    // The tree tells which files there are, and the table's bytes are kept apart from it to tell
    // whether its content changed. Together they are the state each refused import has to return
    // to.
    const QStringList before = Tree(folder);
    const QByteArray recruitment = test::ReadFile(folder + QStringLiteral("/recruitment.csv"));
    const QString filler = disk + QStringLiteral("/filler");
    bool succeeded = false;
    int failures = 0;
    // Each turn gives the import one page more than the last, so the first write to fail moves
    // along through its files. The limit of 64 ends the loop should the import not fit at all, and
    // the check after the loop then fails.
    for (int pages = 0; pages < 64 && !succeeded; ++pages) {
        // The disk full, then `pages` pages freed.
        {
            QFile fill(filler);
            ASSERT_TRUE(fill.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const QByteArray block(4096, 'f');
            // write() returns less than a full block once the disk has no room left, and that ends
            // the loop. The file is closed before its size is used, so that bytes still in the
            // buffer are written or given up first.
            while (fill.write(block) == block.size()) {
            }
            fill.close();
            // Cutting the file frees its last pages: with `pages` at 3 it becomes 12288 bytes
            // shorter, and at 0 the disk stays full. The lower bound keeps the size from going
            // below zero.
            ASSERT_TRUE(fill.resize(std::max<qint64>(0, fill.size() - qint64(pages) * 4096)));
        }
        const WebImport imported = ImportWebData(folder, made.participants, files);
        if (imported.problems.isEmpty()) {
            succeeded = true;
            break;
        }
        ++failures;
        // Two participants are in the data, yet one problem is told: the import stops at the first
        // file it cannot write and takes back everything, including a participant already written.
        ASSERT_EQ(imported.problems.size(), 1) << imported.problems.join(u'\n').toStdString();
        const QString& problem = imported.problems[0];
        EXPECT_TRUE(problem.contains(QStringLiteral("cannot be written: No space left on device")))
            << problem.toStdString();
        EXPECT_TRUE(problem.endsWith(
            QStringLiteral("Nothing was imported: what this import had written is removed.")))
            << problem.toStdString();
        EXPECT_TRUE(imported.imported.isEmpty());
        // The filler lies beside the study and not in it, so it does not show in this comparison.
        EXPECT_EQ(Tree(folder), before) << pages << " pages free: " << problem.toStdString();
        EXPECT_EQ(test::ReadFile(folder + QStringLiteral("/recruitment.csv")), recruitment);
        // Room again: the same import succeeds.
        ASSERT_TRUE(QFile::remove(filler));
        // The very same files are given again with nothing cleaned up by hand. A lock, a folder or
        // a table row left by the refused import would show here as a problem or a note.
        const WebImport again = ImportWebData(folder, made.participants, files);
        ASSERT_TRUE(again.problems.isEmpty()) << again.problems.join(u'\n').toStdString();
        EXPECT_EQ(again.imported.size(), 2);
        // Indexes 0 and 2 are P001 and P003. P002 is yoked and has no data in this import.
        for (const StudyParticipant& p : {made.participants[0], made.participants[2]}) {
            EXPECT_EQ(StateOf(folder, p, made.participants), ParticipantState::Done);
            EXPECT_TRUE(ReadParticipantRun(folder, p.id, true).problems.empty());
        }
        // Back to the study before either import, for the next amount of room.
        for (const QString& id : {QStringLiteral("P001"), QStringLiteral("P003")}) {
            ASSERT_TRUE(QDir(ParticipantFolder(folder, id)).removeRecursively());
        }
        // The successful import added its rows to the table, so the bytes saved before the loop
        // are written back. The check after it makes sure that the next turn starts from the same
        // study.
        test::WriteFile(folder + QStringLiteral("/recruitment.csv"), recruitment);
        ASSERT_EQ(Tree(folder), before);
    }
    // Without this check the loop could run out after 64 failures, and the test would pass without
    // having seen an import that fits.
    EXPECT_TRUE(succeeded);
    // The disk filled at the first file, at recruitment.csv and everywhere between.
    EXPECT_GE(failures, 8) << "the import's files took fewer pages than expected";
    // The number is printed so that a change in how many files or pages an import needs can be
    // seen in the test's output.
    std::printf("a full disk: %d amounts of room refused, then the import fitted\n", failures);
}

// One way the page's data can be wrong. The name does more than label the row: the test's body
// compares it to choose the change it makes, so it must be spelled the same in both places. A name
// that matches no branch leaves the data as it was, the import then succeeds, and the test fails
// at its first check of the problems.
struct Refusal {
    const char* name;
    const char* problem;  // a part of the problem told
    // GoogleTest finds this function through the type and prints the row by its name. Without it a
    // failure would show the struct's raw bytes.
    friend void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }
};

// The fixture is already a test class, so the parameter is added through WithParamInterface and
// not through TestWithParam, which would bring in a second test base.
class StudyWebRefusal : public StudyWebTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(StudyWebRefusal, IsToldAndNothingIsWritten) {
    ASSERT_TRUE(Export().problem.isEmpty());
    // Each case starts from good data of P001 and changes one thing, so the refusal can only come
    // from that change. Cases that need a replay or another page take new rows first.
    QJsonArray rows = PageRows(QStringLiteral("P001"));
    const QString name = QString::fromLatin1(GetParam().name);
    QStringList files;
    // Elements of a JSON array are read as copies, so the row is taken out, changed and put back.
    // `rows` is captured by reference, and a branch that has replaced it edits the new rows.
    const auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject row = rows[0].toObject();
        row[QLatin1String(key)] = value;
        rows[0] = row;
    };
    if (name == u"the same participant twice") {
        files << JsonFile(QStringLiteral("a.json"), rows)
              << JsonFile(QStringLiteral("b.json"), rows);
    } else if (name == u"an unknown id") {
        with("participant", QStringLiteral("P999"));
    } else if (name == u"another study's data") {
        with("study_id", QStringLiteral("8e0c2b1c-0000-4000-8000-000000000000"));
    } else if (name == u"a truncated JSON file") {
        // Half of the compact text has no closing bracket, so the file breaks off within the
        // array.
        const QByteArray json = QJsonDocument(rows).toJson(QJsonDocument::Compact);
        files << DataFile(QStringLiteral("cut.json"), json.left(json.size() / 2));
    } else if (name == u"a truncated CSV file") {
        const QByteArray csv = test::ReadFile(CsvFile(QStringLiteral("whole.csv"), rows));
        // The first "scroll" stands inside the log, a field with line breaks that has to be
        // quoted. Cutting there leaves the quote open, which is the problem expected for this
        // case.
        files << DataFile(QStringLiteral("cut.csv"), csv.left(csv.indexOf("scroll")));
    } else if (name == u"a log that does not parse") {
        with("log", QStringLiteral("start\r\nx 1\r\nepsilon 0\r\nNq 2\r\nNmaxblock 2\r\ndelta "
                                   "0\r\nscrol 0.05 1 1\r\n"));
    } else if (name == u"a trial that is not the plan's") {
        with("label", QStringLiteral("another trial"));
    } else if (name.startsWith(u"another participant's logs under this id")) {
        // P001's trial filed under P003, its plan's trial named as P003's plan names it (and
        // with P003's plan token, as a hand that knew it would copy it).
        const QJsonObject theirs = PageRows(QStringLiteral("P003"))[0].toObject();
        // Everything that names the trial is taken from P003, while the log and its inputs stay
        // P001's. Without the token the import stops at plan_token. With it that check passes, and
        // the log itself has to give the mix-up away.
        for (const char* key :
             {"participant", "label", "condition", "log_name", "replay_sha256", "plan_token"}) {
            // Comparing with a string_view compares the text. Two plain char pointers would
            // compare their addresses.
            if (key == std::string_view("plan_token") && !name.endsWith(u"token too")) {
                continue;
            }
            with(key, key == std::string_view("participant") ? QJsonValue(QStringLiteral("P003"))
                                                             : theirs.value(QLatin1String(key)));
        }
    } else if (name == u"the plan's x edited on the server") {
        // The page was given another x and played with it, so its log and its inputs agree with
        // each other. Only a comparison with the plan made from the study shows the change.
        rows = PageRows(QStringLiteral("P001"), {"-7.5"});
    } else if (name == u"a replay swapped on the server") {
        // P001's plan is left for P003's here, because P003 watches a replay. The value put in has
        // the length of a real digest, so it is refused for not matching and not for its form.
        rows = PageRows(QStringLiteral("P003"));
        with("replay_sha256", QString(64, u'0'));
    } else if (name == u"no input record") {
        with("inputs", QString());
    } else if (name == u"an unknown trial_end") {
        with("trial_end", QStringLiteral("finished"));
    } else if (name == u"a trial_end that contradicts the log") {
        // "stop_rule" is a known way to end, unlike "finished" in the case before. It is refused
        // because this log ends by nmaxblock.
        with("trial_end", QStringLiteral("stop_rule"));
    } else if (name.startsWith(u"log edited: ")) {
        // The log as a hostile hand changed it, its inputs as the page recorded them.
        QString log = rows[0].toObject().value(QStringLiteral("log")).toString();
        QStringList lines = log.split(QStringLiteral("\r\n"));
        // This is the first "submit" of the log, and the line before it is the boundary estimate
        // it submits. The cases below find their places from it.
        const qsizetype submit = lines.indexOf(QStringLiteral("submit"));
        if (name.endsWith(u"an estimate")) {
            QStringList words = lines[submit - 1].split(u' ');  // boundary VALUE TICK MS
            words[1] = QStringLiteral("3.00");
            lines[submit - 1] = words.join(u' ');
        } else if (name.endsWith(u"times going back")) {
            QStringList words = lines[7].split(u' ');
            words.last() = QStringLiteral("0");
            lines[7] = words.join(u' ');
        } else if (name.endsWith(u"an extra block")) {
            // The first estimate and its submit are repeated right after themselves, so each line
            // of the log is well formed and only the inputs show that this block was not played.
            lines.insert(submit + 1, lines[submit - 1]);
            lines.insert(submit + 2, QStringLiteral("submit"));
        } else if (name.endsWith(u"an off-step value")) {
            QStringList words = lines[6].split(u' ');
            words[1] = QStringLiteral("0.07");
            lines[6] = words.join(u' ');
        } else if (name.endsWith(u"cut before its end")) {
            // A log without "end" is accepted when its inputs stop early too, as the test after
            // this one shows. Here the inputs go on to the end of the trial and make the "end"
            // line that the log lacks, so the two disagree.
            lines.removeAt(lines.indexOf(QStringLiteral("end")));
        }
        with("log", lines.join(QStringLiteral("\r\n")));
    } else if (name == u"an edited input record") {
        // This is the reverse of the edited logs: the log stays and the inputs change. The import
        // makes a log from the inputs and compares the two, so a change to either side alone is
        // found.
        QString inputs = rows[0].toObject().value(QStringLiteral("inputs")).toString();
        inputs.replace(QStringLiteral(" 2\n"), QStringLiteral(" 3\n"));
        with("inputs", inputs);
    } else if (name == u"a page_started that is no time") {
        with("page_started", QStringLiteral("yesterday"));
    } else if (name == u"a trial's time without its zone") {
        // The text is a proper date and time but names no zone. It could mean a different moment
        // on each machine, so it is refused and not read as local time.
        with("ended_at", QStringLiteral("2026-03-14T09:28:00"));
    } else if (name == u"a recruitment.csv of another form") {
        // The page's data is good in this case, and what stops the import is the table already in
        // the study. Its header is not the expected one, and the file must be left as it is.
        Put(study() + QStringLiteral("/recruitment.csv"), "id,who\r\nP1,x\r\n");
    } else if (name == u"no plugin data") {
        files << DataFile(QStringLiteral("other.json"),
                          "[{\"trial_type\":\"html-keyboard-response\"}]");
    }
    // Branches that wrote files of their own have filled the list. For the others the edited rows
    // are written now, after every change is made. The name P001.json is used for P003's rows too,
    // since the participant is taken from the data.
    if (files.isEmpty()) {
        files << JsonFile(QStringLiteral("P001.json"), rows);
    }
    // The first import has to succeed for the second to be refused. It runs before the snapshot
    // below, so the files it writes count as what was there before.
    if (name == u"a participant done already") {
        ASSERT_TRUE(ImportWebData(study(), made.participants, files).problems.isEmpty());
    }
    const QStringList before = DataFiles();
    const WebImport imported = ImportWebData(study(), made.participants, files);
    ASSERT_FALSE(imported.problems.isEmpty());
    EXPECT_TRUE(imported.problems.join(u'\n').contains(QLatin1String(GetParam().problem)))
        << imported.problems.join(u'\n').toStdString();
    EXPECT_TRUE(imported.imported.isEmpty());
    // The data files must be the same as before the call, so a refusal may not leave a
    // participant's folder or part of one behind.
    EXPECT_EQ(DataFiles(), before);
}

// The page was left early, so its log and its inputs both stop short and agree. Only trial_end
// claims a normal end. The import accepts the data and goes by the log, where the refusal for a
// contradicting trial_end concerns a log that does end.
TEST_F(StudyWebTest, ALogWithoutEndIsAnUnfinishedTrialWhateverThePageSays) {
    ASSERT_TRUE(Export().problem.isEmpty());
    QJsonArray rows = PageRows(QStringLiteral("P001"), {.x = {}, .leaveEarly = true});
    QJsonObject row = rows[0].toObject();
    // If the fixture wrote a complete log here, "nmaxblock" could be true and the test would prove
    // nothing.
    ASSERT_FALSE(row.value(QStringLiteral("log")).toString().endsWith(QStringLiteral("end\r\n")));
    row[QStringLiteral("trial_end")] = QStringLiteral("nmaxblock");  // the page's word, wrong
    rows[0] = row;
    const WebImport imported =
        ImportWebData(study(), made.participants, {JsonFile(QStringLiteral("P001.json"), rows)});
    ASSERT_TRUE(imported.problems.isEmpty()) << imported.problems.join(u'\n').toStdString();
    EXPECT_EQ(StateOf(study(), made.participants[0], made.participants),
              ParticipantState::Incomplete);
    const QByteArray record = test::ReadFile(SessionFolder(study(), QStringLiteral("P001"), 1) +
                                             QStringLiteral("/P001.run.json"));
    // The record has to hold the end found from the log, closed_early. The quotes in the next
    // check make it look for the whole JSON string that the page sent.
    EXPECT_TRUE(record.contains("closed_early")) << record.toStdString();
    EXPECT_FALSE(record.contains("\"nmaxblock\"")) << record.toStdString();
}

// The expected texts also show the order of the checks: with a wrong plan_token the log is not
// reached, and the row with the token copied too gets as far as the log. A text is only part of
// the message, so the wording around it may change.
INSTANTIATE_TEST_SUITE_P(
    Data, StudyWebRefusal,
    ::testing::Values(
        Refusal{"the same participant twice", "P001 is in the data twice"},
        Refusal{"an unknown id", "P999 is no participant of the study's table"},
        Refusal{"another study's data", "the data is of another study"},
        Refusal{"a truncated JSON file", "does not end (is the file cut off?)"},
        Refusal{"a truncated CSV file", "a quoted field does not end"},
        Refusal{"a log that does not parse", "line 7 (\"scrol 0.05 1 1\") is no event"},
        Refusal{"a trial that is not the plan's", "is not the plan's trial 1"},
        Refusal{"no plugin data", "no trial of Boundary Lab's plugin"},
        Refusal{"a page_started that is no time",
                "P001: page_started \"yesterday\" is no time with its zone"},
        Refusal{"a trial's time without its zone",
                "P001: trial 1's ended_at \"2026-03-14T09:28:00\" is no time"},
        Refusal{"a recruitment.csv of another form",
                "recruitment.csv:1: the header is not "
                "\"participant,recruitment_id,imported\""},
        Refusal{"a participant done already", "P001 has run already"},
        Refusal{"another participant's logs under this id",
                "the data's plan_token is not the one of P003's plan"},
        Refusal{"another participant's logs under this id, their token too",
                "P003, trial 1: its log is not a trial log"},
        Refusal{"the plan's x edited on the server",
                "P001, trial 1: the log's x is not the plan's (the log has \"x "
                "-7.5\", the plan makes \"x "},
        Refusal{"a replay swapped on the server",
                "P003, trial 1 watched a replay that is not the plan's "
                "(replay_sha256: the page fetched 0000"},
        Refusal{"no input record", "P001, trial 1 has no input record"},
        Refusal{"an unknown trial_end", "trial_end \"finished\" is no way a trial ends"},
        Refusal{"a trial_end that contradicts the log",
                "trial_end \"stop_rule\" is not how its log ends (nmaxblock)"},
        Refusal{"log edited: an estimate", "its log is not the one its inputs make"},
        Refusal{"log edited: times going back", "its log is not the one its inputs make: line 8"},
        Refusal{"log edited: an extra block", "its log is not the one its inputs make"},
        Refusal{"log edited: an off-step value",
                "its log is not the one its inputs make: line 7 is \"scroll 0.07"},
        Refusal{"log edited: cut before its end", "its log is not the one its inputs make"},
        Refusal{"an edited input record", "its log is not the one its inputs make"}),
    test::RowName());

// An earlier site whose folder or file is a symbolic link: the export removes the link as a
// link and writes a real folder or file of its own there; what the link points to (the study's
// data, the study, files outside) keeps every byte, and the export says which link it replaced.
struct PlantedLink {
    const char* name;
    const char* at;       // in the site
    const char* target;   // "data", "study", "outside", "outside file", "outside record", or a
                          // link text as written (relative to the site)
    const char* written;  // a file the export writes through that place
    friend void PrintTo(const PlantedLink& row, std::ostream* out) { *out << row.name; }
};

// The fixture gives the study and its export, and the parameter says which place of the site is
// turned into a link.
class StudyWebLink : public StudyWebTest, public ::testing::WithParamInterface<PlantedLink> {};

// The first export makes a real site, one place in it is then swapped for a link, and a second
// export runs over it. An export that writes or deletes through the link would change the target,
// which a digest taken in between makes visible.
TEST_P(StudyWebLink, IsReplacedNeverFollowedAndWhatItPointsToKeepsEveryByte) {
    const PlantedLink& row = GetParam();
    ASSERT_TRUE(Export().problem.isEmpty());
    // A participant's log, and outside a file of every name a write through the link would hit.
    Put(study() + QStringLiteral("/data/P001/P001-trial1.txt"), "start\r\nx 1\r\n");
    const QString outside = dir.filePath(QStringLiteral("outside"));
    for (const char* name : {"P003.json", "P003/P003-trial1-replay.txt", "P003-trial1-replay.txt",
                             "w_0.00.jpg", "jspsych.js", "index.html"}) {
        // The content is a marker: if a file read through the site says "precious", the export
        // left the link in place or did not write its own file.
        Put(outside + QLatin1Char('/') + QLatin1String(name), "precious");
    }
    const QString kind = QLatin1String(row.target);
    // The known words are turned into absolute paths. Any other text leaves the target empty and
    // is used below as the link's text itself.
    QString target = kind == u"data"           ? study() + QStringLiteral("/data")
                     : kind == u"study"        ? study()
                     : kind == u"outside"      ? outside
                     : kind == u"outside file" ? outside + QStringLiteral("/index.html")
                                               : QString();
    // The outside file is a copy of the site's real record, so the place still holds a valid
    // record when it is read through the link, and the export can take the folder for its own
    // earlier site.
    if (kind == u"outside record") {
        target = outside + QStringLiteral("/study.json");
        ASSERT_TRUE(QFile::copy(site() + QStringLiteral("/study.json"), target));
    }
    // The link's text and the place it leads to are kept apart. For "../study/data" the text goes
    // into the link and into the expected message, while the cleaned path, site/../study/data made
    // into study/data, is what the digest is taken of.
    const QString linkText = target.isEmpty() ? kind : target;
    if (target.isEmpty()) {
        target = QDir::cleanPath(site() + QLatin1Char('/') + kind);
    }
    const QString at = site() + QLatin1Char('/') + QLatin1String(row.at);
    // A link cannot be made where something already stands, so the first export's folder or file
    // is removed first.
    ASSERT_TRUE(QFileInfo(at).isDir() ? QDir(at).removeRecursively() : QFile::remove(at));
    ASSERT_TRUE(QFile::link(linkText, at));
    // The digest is taken after the link is made and just before the export, so the only thing
    // that can change it is the export.
    const std::string before = test::TreeDigest(target);

    const WebExport exported = Export();
    EXPECT_EQ(exported.problem, QString());
    EXPECT_EQ(test::TreeDigest(target), before);
    EXPECT_FALSE(QFileInfo(at).isSymLink());
    // The message gives the link's text as it was written, so a relative link is reported as
    // relative and the user can recognise it.
    EXPECT_TRUE(exported.replacedLinks.contains(
        QStringLiteral("%1 (a symbolic link to %2)").arg(at, linkText)))
        << exported.replacedLinks.join(u'\n').toStdString();
    const QString written = site() + QLatin1Char('/') + QLatin1String(row.written);
    EXPECT_TRUE(QFileInfo(written).isFile() && !QFileInfo(written).isSymLink());
    EXPECT_NE(test::ReadFile(written), "precious");
    // Clearing an old plans or replays folder through a link to the study's data would delete this
    // log. It is read once more by its real path, whatever the link of this row was.
    EXPECT_TRUE(
        test::ReadFile(study() + QStringLiteral("/data/P001/P001-trial1.txt")).startsWith("start"));
}

// The links stand at several depths: whole folders, one participant's folder inside replays, and
// single files in the root. A check of the site's top folders alone would miss replays/P003.
INSTANTIATE_TEST_SUITE_P(
    EarlierSite, StudyWebLink,
    ::testing::Values(
        PlantedLink{"plans to the study's data", "plans", "data", "plans/P003.json"},
        PlantedLink{"plans to the study's data by a relative path", "plans", "../study/data",
                    "plans/P003.json"},
        PlantedLink{"plans to the study folder", "plans", "study", "plans/P003.json"},
        PlantedLink{"plans to a folder outside", "plans", "outside", "plans/P003.json"},
        PlantedLink{"replays to the study's data", "replays", "data",
                    "replays/P003/P003-trial1-replay.txt"},
        PlantedLink{"replays to the study folder", "replays", "study",
                    "replays/P003/P003-trial1-replay.txt"},
        PlantedLink{"replays to a folder outside", "replays", "outside",
                    "replays/P003/P003-trial1-replay.txt"},
        PlantedLink{"a participant's replays to a folder outside", "replays/P003", "outside",
                    "replays/P003/P003-trial1-replay.txt"},
        PlantedLink{"images to a folder outside", "images", "outside", "images/w_0.00.jpg"},
        PlantedLink{"jspsych to the study's data", "jspsych", "data", "jspsych/jspsych.js"},
        PlantedLink{"index.html to a file outside", "index.html", "outside file", "index.html"},
        PlantedLink{"the site record to a copy outside", "study.json", "outside record",
                    "study.json"}),
    test::RowName());

// A file where the export writes a folder is no export's and is kept: refused, naming it.
TEST_F(StudyWebTest, AFileInTheSitesFolderPlaceIsRefusedAndKept) {
    ASSERT_TRUE(Export().problem.isEmpty());
    for (const char* name : {"plans", "images"}) {
        // The folder of the earlier export is swapped for a plain file of the same name. The site
        // is otherwise a proper earlier export, so only this file can be the reason for the
        // refusal.
        const QString at = site() + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(QDir(at).removeRecursively());
        Put(at, "mine");
        const WebExport exported = Export();
        EXPECT_TRUE(exported.problem.contains(at) &&
                    exported.problem.contains(QStringLiteral("is a file, not")))
            << exported.problem.toStdString();
        EXPECT_EQ(test::ReadFile(at), "mine");
        // The real folder is put back, empty, so that the next name's turn meets only its own
        // file.
        ASSERT_TRUE(QFile::remove(at));
        QDir().mkpath(at);
    }
}

// A site that is the study, lies in it (its data/ too) or holds it, whatever link leads there,
// or whose folder is itself a symbolic link, is refused before anything is written anywhere.
struct RefusedSite {
    const char* name;
    const char* site;  // in the test's folder: into -> the study's data, ahead -> data/later
                       // (not there), link-out -> a folder outside
    const char* problem;
    friend void PrintTo(const RefusedSite& row, std::ostream* out) { *out << row.name; }
};

// The parameter is the path of the site, and each row runs in a temporary folder of its own with a
// new study.
class StudyWebRefusedSite : public StudyWebTest,
                            public ::testing::WithParamInterface<RefusedSite> {};

TEST_P(StudyWebRefusedSite, IsToldNamingBothFoldersAndNothingIsWritten) {
    const RefusedSite& row = GetParam();
    // The data folder as before the first run: empty, which the site record check lets by.
    ASSERT_TRUE(QDir().mkpath(study() + QStringLiteral("/data")));
    ASSERT_TRUE(
        QFile::link(study() + QStringLiteral("/data"), dir.filePath(QStringLiteral("into"))));
    // The link's target does not exist, so a check that resolves only existing paths would not see
    // that it leads into the study.
    ASSERT_TRUE(QFile::link(study() + QStringLiteral("/data/later"),
                            dir.filePath(QStringLiteral("ahead"))));
    QDir().mkpath(dir.filePath(QStringLiteral("outside")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")),
                            dir.filePath(QStringLiteral("link-out"))));
    // The digest covers the whole temporary folder, with the study, the outside folder and the
    // links. A write to any of them before the refusal would change it.
    const std::string before = test::TreeDigest(dir.path());

    const WebExport exported = ExportTo(dir.filePath(QLatin1String(row.site)));
    EXPECT_TRUE(exported.problem.contains(QLatin1String(row.problem)))
        << exported.problem.toStdString();
    // The message names the site in its cleaned form: "study/" is told without its last slash, and
    // "." as the temporary folder itself.
    EXPECT_TRUE(exported.problem.contains(QDir::cleanPath(dir.filePath(QLatin1String(row.site)))))
        << exported.problem.toStdString();
    // For link-out the reason is the link itself and not where the study lies, so the advice is to
    // give the real folder. startsWith takes in the row with the slash at its end.
    if (QLatin1String(row.site).startsWith(QLatin1String("link-out"))) {
        EXPECT_TRUE(exported.problem.contains(QStringLiteral("give the real folder")));
    } else {
        EXPECT_TRUE(exported.problem.contains(QStringLiteral(" the study folder %1").arg(study())))
            << exported.problem.toStdString();
    }
    EXPECT_TRUE(exported.exported.isEmpty());
    EXPECT_EQ(test::TreeDigest(dir.path()), before);
}

// "into" and "ahead" are links themselves, yet they are told as lying inside the study. Where a
// link leads into the study, that reason comes before the one about links, which is left for a
// link to somewhere else.
INSTANTIATE_TEST_SUITE_P(
    Study, StudyWebRefusedSite,
    ::testing::Values(
        RefusedSite{"a new folder in the study's data", "study/data/site", "lies inside the study"},
        RefusedSite{"the study's data itself", "study/data", "lies inside the study"},
        RefusedSite{"the study folder itself", "study", "is the study folder"},
        RefusedSite{"the study folder with a slash at its end", "study/", "is the study folder"},
        RefusedSite{"a folder that holds the study", ".", "holds the study folder"},
        RefusedSite{"a folder through a link into the study", "into/site", "lies inside the study"},
        RefusedSite{"a link into the study", "into", "lies inside the study"},
        RefusedSite{"a folder through a link to a folder the study has not made yet", "ahead/site",
                    "lies inside the study"},
        RefusedSite{"a link to a folder the study has not made yet", "ahead",
                    "lies inside the study"},
        RefusedSite{"a link to a folder outside", "link-out", "is a symbolic link (to "},
        RefusedSite{"a link to a folder outside with a slash at its end", "link-out/",
                    "is a symbolic link (to "}),
    test::RowName());

}  // namespace

namespace {

// A participant without a wheel (a phone's taps) can finish a passive trial by clicks alone:
// the report's wheel_events says 0 for that trial, and study check warns of it; a trial with
// wheel input says how many.
TEST_F(StudyWebTest, AWebTrialWithoutAnyWheelInputIsMarkedAndWarnedOf) {
    // P001 is played with the wheel and P003 without it, so the same import gives a trial that
    // must be warned of and one that must not.
    ASSERT_TRUE(Export().problem.isEmpty());
    const WebImport imported = ImportWebData(
        study(), made.participants,
        {JsonFile(QStringLiteral("P001.json"), PageRows(QStringLiteral("P001"))),
         JsonFile(
             QStringLiteral("P003.json"),
             PageRows(QStringLiteral("P003"), {.x = {}, .leaveEarly = false, .noWheel = true}))});
    // A trial without wheel input is imported without a problem. It is a matter for the check and
    // the report, not a reason to refuse the data.
    ASSERT_TRUE(imported.problems.isEmpty()) << imported.problems.join(u'\n').toStdString();

    const QStringList warnings = WebTrialsWithoutWheel(study());
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith(
        QStringLiteral("data/P003/P003-trial1.txt: warning: P003's trial 1 ran in a browser "
                       "without a single wheel input")))
        << warnings[0].toStdString();

    Findings findings;
    const std::vector<StudyTrials> trials = ReadStudyTrials(study(), made.participants, findings);
    ASSERT_EQ(trials.size(), 2u);
    for (const StudyTrials& t : trials) {
        const QByteArray rows = StudyTrialsRows(t, study(), true);
        const QList<QByteArray> lines = rows.split('\n');
        // After the run table's columns; the page's interaction columns follow it.
        const QList<QByteArray> header = lines[0].trimmed().split(',');
        const qsizetype column = header.indexOf("wheel_events");
        // A missing column has index -1, which is greater than no index, so this also fails when
        // wheel_events is not there. It is an ASSERT because the checks below count from this
        // column.
        ASSERT_GT(column, header.indexOf("delta")) << lines[0].toStdString();
        EXPECT_EQ(header.mid(column + 1),
                  (QList<QByteArray>{"page_blurs", "page_away_ms", "page_fullscreen_exits",
                                     "yoked_delay_s"}));
        // lines[0] is the header, so lines[1] is the participant's first trial.
        const QByteArray events = lines[1].trimmed().split(',').value(column);
        // Data without jsPsych's interaction data leaves their columns empty.
        EXPECT_TRUE(lines[1].trimmed().endsWith(",,,")) << lines[1].toStdString();
        if (t.participant.id == u"P003") {
            // The cell is compared as text: it must say "0", since an empty cell would mean that
            // nothing is known about the wheel.
            EXPECT_EQ(events, "0");
        } else {
            // toInt() gives 0 for a text that is no number, so an empty or broken cell fails here
            // as well.
            EXPECT_GT(events.toInt(), 0) << events.toStdString();
        }
    }
}

}  // namespace
