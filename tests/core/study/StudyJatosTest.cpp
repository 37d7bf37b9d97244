// The site's timeline.js kept once the researcher edited it, the site as a JATOS study archive
// (read back against the format JATOS's documentation gives), and JATOS's result data (its
// result file and its results archive) imported, with the page's interaction data and its
// other trials.

#include "core/common/Csv.h"
#include "core/common/ZipArchive.h"
#include "core/study/StudyJatosArchive.h"
#include "core/study/StudyReport.h"
#include "core/study/StudyWeb.h"
#include "core/study/StudyWebData.h"

#include "FileSupport.h"
#include "TestSupport.h"
#include "WebStudyFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <map>
#include <optional>
#include <utility>
#include <vector>

using namespace bl;

namespace {

using test::Put;

// A column of a CSV table's row (from 1, after the header).
QString Cell(const QByteArray& csv, const char* column, int row) {
    const QString text = QString::fromUtf8(csv);
    qsizetype at = 0;
    bool closed = false;
    const QStringList header = ReadCsvRecord(text, &at, &closed);
    QStringList cells;
    for (int r = 0; r < row; ++r) {
        cells = ReadCsvRecord(text, &at, &closed);
    }
    return cells.value(header.indexOf(QLatin1String(column)));
}

class StudyJatosTest : public test::WebStudyFixture {
  protected:
    StudyJatosTest() {
        Put(web(QStringLiteral("index.html")),
            "<head>\n  <!-- A study server's own script goes here (JATOS: <script "
            "src=\"jatos.js\"></script>). -->\n  <script src=\"boundary-study.js\" "
            "defer></script>\n</head>\n");
        Put(web(QStringLiteral("timeline.js")), "window.boundaryStudyTimeline = {}; // 1\n");
    }
    QString web(const QString& name) const { return dir.filePath(QStringLiteral("web/") + name); }
    QString inSite(const QString& name) const { return site() + QLatin1Char('/') + name; }
    WebExport ExportJatos() {
        return ExportWebStudy(study(), made.participants,
                              {site(), dir.filePath(QStringLiteral("web")),
                               dir.filePath(QStringLiteral("pictures")), QString(), true});
    }
    QString StudyId() const {
        return QJsonDocument::fromJson(test::ReadFile(study() + QStringLiteral("/web.json")))
            .object()
            .value(QStringLiteral("study_id"))
            .toString();
    }

    // The rows as the page hands them to JATOS trial by trial (jatos.appendResultData: each
    // row as a JSON array of one, a line), a consent before and a questionnaire after, and
    // jsPsych's interaction data in the rows of the trials they fell in.
    static QByteArray Appended(const QJsonArray& trials, const QJsonArray& interactions) {
        QJsonArray rows;
        const QJsonObject first = trials[0].toObject();
        const auto pageRow = [&](const char* type, int index, const QJsonObject& data) {
            QJsonObject row = data;
            row[QStringLiteral("trial_type")] = QLatin1String(type);
            row[QStringLiteral("trial_index")] = index;
            for (const char* key :
                 {"participant", "study_id", "export_id", "plan_token", "recruitment_id"}) {
                row[QLatin1String(key)] = first.value(QLatin1String(key));
            }
            row[QStringLiteral("interactions")] = QJsonArray{};
            return row;
        };
        rows.append(pageRow("html-button-response", 0,
                            {{QStringLiteral("response"), 0}, {QStringLiteral("consent"), true}}));
        rows.append(pageRow("wheel-practice", 1, {{QStringLiteral("wheel_events"), 9}}));
        int index = 2;
        for (QJsonValue value : trials) {
            QJsonObject row = value.toObject();
            row[QStringLiteral("trial_index")] = index++;
            row[QStringLiteral("interactions")] = QJsonArray{};
            rows.append(row);
        }
        rows.append(pageRow("survey-text", index,
                            {{QStringLiteral("response"),
                              QJsonObject{{QStringLiteral("age"), QStringLiteral("31")}}}}));
        // Each interaction into the row of its trial.
        for (const QJsonValue& value : interactions) {
            const QJsonObject i = value.toObject();
            const int trial = i.value(QStringLiteral("trial")).toInt();
            QJsonObject row = rows[trial].toObject();
            QJsonArray events = row.value(QStringLiteral("interactions")).toArray();
            events.append(i);
            row[QStringLiteral("interactions")] = events;
            rows[trial] = row;
        }
        QByteArray lines;
        for (const QJsonValue& row : rows) {
            lines += QJsonDocument(QJsonArray{row}).toJson(QJsonDocument::Compact) + '\n';
        }
        return lines;
    }
    static QJsonObject Interaction(const char* event, int time, int trial) {
        return {{QStringLiteral("event"), QLatin1String(event)},
                {QStringLiteral("time"), time},
                {QStringLiteral("trial"), trial}};
    }
    // JATOS's results archive of the result data `results` (one study result each).
    QString ResultsArchive(const QString& name, const std::vector<QByteArray>& results) {
        ZipFiles files;
        int n = 0;
        for (const QByteArray& data : results) {
            ++n;
            files.emplace_back(
                QStringLiteral("study_result_%1/comp_result_%2/data.txt").arg(40 + n).arg(70 + n),
                data);
            files.emplace_back(
                QStringLiteral("study_result_%1/comp_result_%2/files/").arg(40 + n).arg(70 + n),
                QByteArray());
        }
        files.emplace_back(QStringLiteral("metadata.json"), QByteArrayLiteral("{\"data\":[]}"));
        QString problem;
        const QByteArray zip = ZipArchiveOf(files, &problem);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        return DataFile(name, zip);
    }
};

TEST_F(StudyJatosTest, TimelineJsIsWrittenUntilTheResearcherEditsItThenKeptAtEveryExport) {
    ASSERT_TRUE(Export().problem.isEmpty());
    EXPECT_EQ(test::ReadFile(inSite(QStringLiteral("timeline.js"))),
              "window.boundaryStudyTimeline = {}; // 1\n");
    // Unedited, it follows the web package.
    Put(web(QStringLiteral("timeline.js")), "window.boundaryStudyTimeline = {}; // 2\n");
    WebExport second = Export();
    EXPECT_EQ(second.timeline, u"written");
    EXPECT_TRUE(test::ReadFile(inSite(QStringLiteral("timeline.js"))).endsWith("// 2\n"));
    // Edited, it is the researcher's: kept as it is, at this export and every later one.
    const QByteArray edited = "window.boundaryStudyTimeline = { before: () => [consent] };\n";
    Put(inSite(QStringLiteral("timeline.js")), edited);
    Put(web(QStringLiteral("timeline.js")), "window.boundaryStudyTimeline = {}; // 3\n");
    for (int round = 0; round < 2; ++round) {
        const WebExport kept = Export();
        ASSERT_TRUE(kept.problem.isEmpty()) << kept.problem.toStdString();
        EXPECT_TRUE(kept.timeline.startsWith(QStringLiteral("kept: "))) << round;
        EXPECT_TRUE(kept.timeline.contains(QStringLiteral("edited since"))) << round;
        EXPECT_EQ(test::ReadFile(inSite(QStringLiteral("timeline.js"))), edited) << round;
    }
    // A site from before timeline.js: one there is the researcher's too.
    QFile::remove(inSite(QStringLiteral("study.json")));
    Put(inSite(QStringLiteral("study.json")), R"({"kind": "boundary-lab web study"})");
    EXPECT_TRUE(Export().timeline.startsWith(QStringLiteral("kept: ")));
    EXPECT_EQ(test::ReadFile(inSite(QStringLiteral("timeline.js"))), edited);
    // study.json lists every picture the page loads before Start.
    const QJsonArray pictures =
        QJsonDocument::fromJson(test::ReadFile(inSite(QStringLiteral("study.json"))))
            .object()
            .value(QStringLiteral("pictures"))
            .toArray();
    EXPECT_EQ(pictures.size(), 321);
    for (const QJsonValue& picture : pictures) {
        EXPECT_TRUE(QFileInfo::exists(inSite(picture.toString())))
            << picture.toString().toStdString();
    }
}

// JATOS's documentation of its study archive: a ZIP whose top holds the study's description
// file (.jas, JSON {"version": "3", "data": the study's properties}) and one folder, the
// study's assets, named as the properties' dirName; each component's htmlFilePath a file in it.
TEST_F(StudyJatosTest, TheArchiveHoldsTheDescriptionFileAndTheSiteAsTheStudysAssets) {
    const WebExport exported = ExportJatos();
    ASSERT_TRUE(exported.problem.isEmpty()) << exported.problem.toStdString();
    EXPECT_EQ(exported.archive, inSite(QStringLiteral("study.jzip")));
    QString problem;
    const ZipFiles files =
        ReadZipArchive(test::ReadFile(exported.archive), qint64(256) << 20, &problem);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    std::map<QString, QByteArray> entries(files.begin(), files.end());
    QStringList descriptions;
    QSet<QString> folders;
    for (const auto& [name, bytes] : files) {
        const qsizetype slash = name.indexOf(QLatin1Char('/'));
        if (slash < 0) {
            descriptions << name;
        } else {
            folders.insert(name.left(slash));
        }
    }
    ASSERT_EQ(descriptions.size(), 1);
    EXPECT_TRUE(descriptions[0].endsWith(QStringLiteral(".jas")));
    ASSERT_EQ(folders.size(), 1);
    const QJsonObject jas = QJsonDocument::fromJson(entries[descriptions[0]]).object();
    EXPECT_EQ(jas.value(QStringLiteral("version")).toString(), u"3");
    const QJsonObject data = jas.value(QStringLiteral("data")).toObject();
    EXPECT_EQ(data.value(QStringLiteral("uuid")).toString(), StudyId());
    EXPECT_FALSE(QUuid(data.value(QStringLiteral("uuid")).toString()).isNull());
    EXPECT_FALSE(data.value(QStringLiteral("title")).toString().isEmpty());
    const QString assets = data.value(QStringLiteral("dirName")).toString();
    EXPECT_EQ(assets, *folders.begin());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(assets).hasMatch());
    EXPECT_TRUE(data.value(QStringLiteral("groupStudy")).isBool());
    const QJsonArray components = data.value(QStringLiteral("componentList")).toArray();
    ASSERT_EQ(components.size(), 1);
    const QJsonObject page = components[0].toObject();
    EXPECT_FALSE(QUuid(page.value(QStringLiteral("uuid")).toString()).isNull());
    EXPECT_NE(page.value(QStringLiteral("uuid")), data.value(QStringLiteral("uuid")));
    EXPECT_FALSE(page.value(QStringLiteral("title")).toString().isEmpty());
    EXPECT_TRUE(page.value(QStringLiteral("active")).toBool());
    EXPECT_TRUE(page.value(QStringLiteral("reloadable")).isBool());
    const QString html =
        assets + QLatin1Char('/') + page.value(QStringLiteral("htmlFilePath")).toString();
    ASSERT_TRUE(entries.count(html)) << html.toStdString();
    // The page loads jatos.js, before its own script.
    const QByteArray index = entries[html];
    EXPECT_GE(index.indexOf("<script src=\"jatos.js\"></script>"), 0);
    EXPECT_LT(index.indexOf("jatos.js"), index.indexOf("boundary-study.js"));
    // Every other file of the site as the site holds it; no archive in the archive.
    for (const QString& file :
         {QStringLiteral("study.json"), QStringLiteral("timeline.js"),
          QStringLiteral("plans/P001.json"), QStringLiteral("images/w_0.05.jpg")}) {
        EXPECT_EQ(entries[assets + QLatin1Char('/') + file], test::ReadFile(inSite(file)))
            << file.toStdString();
    }
    for (const auto& [name, bytes] : files) {
        EXPECT_FALSE(name.endsWith(QStringLiteral(".jzip"))) << name.toStdString();
    }
    // The next archive is of the same JATOS study; an export without --jatos removes it.
    ASSERT_TRUE(ExportJatos().problem.isEmpty());
    const ZipFiles again =
        ReadZipArchive(test::ReadFile(exported.archive), qint64(256) << 20, &problem);
    const std::map<QString, QByteArray> againEntries(again.begin(), again.end());
    EXPECT_EQ(QJsonDocument::fromJson(againEntries.at(descriptions[0]))
                  .object()
                  .value(QStringLiteral("data"))
                  .toObject()
                  .value(QStringLiteral("uuid")),
              data.value(QStringLiteral("uuid")));
    ASSERT_TRUE(Export().problem.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(exported.archive));
    // A page without the place for jatos.js cannot be made a JATOS study.
    Put(web(QStringLiteral("index.html")), "<head></head>");
    EXPECT_TRUE(ExportJatos().problem.contains(QStringLiteral("cannot load jatos.js")));
}

// The page's result data as JATOS keeps it (a line a trial) and as JATOS exports it (its result
// file, its results archive): imported, the researcher's own trials kept beside the logs, the
// interaction data in session.json and summarised in trials.csv.
TEST_F(StudyJatosTest, JatosResultDataIsImportedWithTheInteractionsAndThePagesOwnTrials) {
    // P001 left the page twice in their trial (1.5 s and 0.5 s away) and full screen once;
    // the welcome's blur and the end's exit are not theirs to count. P006 left before their
    // first trial: their consent alone.
    for (const bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "results archive" : "result file");
        MakeStudy(QStringLiteral("2"), QStringLiteral("1"));
        ASSERT_TRUE(Export().problem.isEmpty());
        const QByteArray a =
            Appended(PageRows(QStringLiteral("P001")),
                     {Interaction("blur", 100, 0), Interaction("focus", 900, 0),
                      Interaction("blur", 5000, 2), Interaction("focus", 6500, 2),
                      Interaction("fullscreenexit", 7000, 2), Interaction("blur", 8000, 2),
                      Interaction("focus", 8500, 2), Interaction("fullscreenexit", 9900, 3)});
        const QByteArray b = Appended(PageRows(QStringLiteral("P004")), {});
        const QByteArray gone = b.left(b.indexOf('\n') + 1).replace("P004", "P006");
        const QString file = archive ? ResultsArchive(QStringLiteral("results.jrzip"), {a, b, gone})
                                     : DataFile(QStringLiteral("results.txt"), a + b);
        const WebImport imported = ImportWebData(study(), made.participants, {file});
        ASSERT_TRUE(imported.problems.isEmpty()) << imported.problems.join(u'\n').toStdString();
        EXPECT_EQ(imported.imported, (QStringList{QStringLiteral("P001 (1 trial)"),
                                                  QStringLiteral("P004 (1 trial)")}));
        if (archive) {
            EXPECT_TRUE(imported.notes.join(u'\n').contains(
                QStringLiteral("study_result_43/comp_result_73/data.txt: no boundary trial")));
        }
        const ParticipantRun run = ReadParticipantRun(study(), QStringLiteral("P001"), true);
        ASSERT_TRUE(run.problems.empty());
        EXPECT_TRUE(run.session.web.interactionsKept);
        EXPECT_EQ(run.session.web.interactions.size(), 8u);
        EXPECT_EQ(run.session.web.interactions[2].trialType, u"boundary-trial");
        EXPECT_EQ(run.session.web.interactions[2].timeMs, 5000);
        // The consent and the questionnaire, the practice too, beside the logs.
        const QJsonArray own =
            QJsonDocument::fromJson(
                test::ReadFile(ParticipantFolder(study(), QStringLiteral("P001")) +
                               QStringLiteral("/P001-page-trials.json")))
                .array();
        ASSERT_EQ(own.size(), 3);
        EXPECT_TRUE(own[0].toObject().value(QStringLiteral("consent")).toBool());
        EXPECT_EQ(own[2]
                      .toObject()
                      .value(QStringLiteral("response"))
                      .toObject()
                      .value(QStringLiteral("age"))
                      .toString(),
                  u"31");
        EXPECT_EQ(run.session.web.pageTrials, u"P001-page-trials.json");

        Findings findings;
        const std::vector<StudyTrials> trials =
            ReadStudyTrials(study(), made.participants, findings);
        ASSERT_EQ(trials.size(), 2u);
        const QByteArray rows = StudyTrialsRows(trials[0], study(), true);
        EXPECT_EQ(Cell(rows, "page_blurs", 1), u"2");
        EXPECT_EQ(Cell(rows, "page_away_ms", 1), u"2000");
        EXPECT_EQ(Cell(rows, "page_fullscreen_exits", 1), u"1");
        const QByteArray quiet = StudyTrialsRows(trials[1], study(), true);
        EXPECT_EQ(Cell(quiet, "page_blurs", 1), u"0");
        EXPECT_EQ(Cell(quiet, "page_fullscreen_exits", 1), u"0");
        // The columns come after wheel_events, the yoked delay last.
        EXPECT_TRUE(
            rows.left(rows.indexOf('\r'))
                .endsWith(
                    "wheel_events,page_blurs,page_away_ms,page_fullscreen_exits,yoked_delay_s"));
    }
}

// The page's own data as the JATOS stand-in of the page's browser test recorded it (a line a
// finished trial: browser check, preload, welcome, practice, two trials, full screen left; the
// page left for 200 ms in the first trial), read as JATOS's result file and inside its results
// archive, alone and beside the whole data the page submits at the end.
TEST_F(StudyJatosTest, ThePagesRealResultDataIsReadAsAResultFileAndInAResultsArchive) {
    const QByteArray appended =
        test::ReadFile(QStringLiteral(BL_TEST_DATA "/web/jatos-page-result.txt"));
    ASSERT_FALSE(appended.isEmpty());
    QString problem;
    const QByteArray archive =
        ZipArchiveOf({{QStringLiteral("study_result_7/comp_result_9/data.txt"), appended},
                      {QStringLiteral("metadata.json"), "{}"}},
                     &problem);
    for (const auto& [name, bytes] : std::vector<std::pair<const char*, QByteArray>>{
             {"result file", appended}, {"results archive", archive}}) {
        SCOPED_TRACE(name);
        QStringList problems;
        QStringList notes;
        const std::vector<WebParticipantData> data =
            ReadWebData(QStringLiteral("results"), bytes, &problems, &notes);
        ASSERT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        ASSERT_EQ(data.size(), 1u);
        const WebParticipantData& d = data[0];
        EXPECT_EQ(d.participant, u"P001");
        EXPECT_EQ(d.page.recruitmentId, u"abc");
        ASSERT_EQ(d.trials.size(), 2u);
        EXPECT_EQ(d.trials[1].trial, 2);
        EXPECT_TRUE(d.trials[0].log.startsWith("start\r\n"));
        EXPECT_EQ(d.trials[0].trialEnd, u"nmaxblock");
        EXPECT_EQ(d.pageTrials.size(), 5);
        ASSERT_TRUE(d.page.interactionsKept);
        QStringList events;
        for (const auto& i : d.page.interactions) {
            events << QStringLiteral("%1@%2").arg(i.event, i.trialType);
        }
        EXPECT_EQ(events.join(u' '),
                  u"fullscreenenter@wheel-practice blur@boundary-trial focus@boundary-trial "
                  u"fullscreenexit@fullscreen");
        StudySession::Web page = d.page;
        page.ran = true;
        const std::optional<PageInteractionSummary> summary = InteractionSummaryOf(page);
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(summary->blurs, 1);
        EXPECT_EQ(summary->awayMs, 200);
        EXPECT_EQ(summary->fullscreenExits, 0) << "the page's own exit at the end is not counted";
    }
}

// Bad result data is refused naming the file and the item in it, and the study is left as it
// was; the import of good data after it goes through.
TEST_F(StudyJatosTest, BadJatosResultDataIsRefusedNamingFileAndItemAndNothingChanges) {
    ASSERT_TRUE(Export().problem.isEmpty());
    const QByteArray good = Appended(PageRows(QStringLiteral("P001")), {});
    QString problem;
    const auto zip = [&](const ZipFiles& files) { return ZipArchiveOf(files, &problem); };
    const QByteArray archive =
        zip({{QStringLiteral("study_result_1/comp_result_1/data.txt"), good}});
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"a results archive cut off", archive.left(archive.size() / 2),
         "not a ZIP archive that can be read"},
        {"an archive without data.txt", zip({{QStringLiteral("notes.txt"), "x"}}),
         "a ZIP archive without a data.txt"},
        {"an entry outside the archive", zip({{QStringLiteral("../data.txt"), good}}),
         "entry 1 (\"../data.txt\"): not a path inside the archive"},
        {"a data.txt cut off",
         zip({{QStringLiteral("study_result_2/comp_result_5/data.txt"),
               good.left(good.size() - 40)}}),
         "results.jrzip: study_result_2/comp_result_5/data.txt: line"},
        {"a result file cut off", good.left(good.size() - 40), "results.jrzip: line"},
    };
    // Every file of the study with its bytes (the import's own empty data/ aside).
    const auto files = [&]() {
        std::map<QString, QByteArray> all;
        QDirIterator it(study(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            all[QDir(study()).relativeFilePath(file)] = test::ReadFile(file);
        }
        return all;
    };
    const std::map<QString, QByteArray> before = files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WebImport imported = ImportWebData(
            study(), made.participants, {DataFile(QStringLiteral("results.jrzip"), c.bytes)});
        ASSERT_FALSE(imported.problems.isEmpty());
        EXPECT_TRUE(imported.problems.join(u'\n').contains(QLatin1String(c.said)))
            << imported.problems.join(u'\n').toStdString();
        EXPECT_TRUE(imported.imported.isEmpty());
        EXPECT_TRUE(files() == before);
    }
    const WebImport imported = ImportWebData(study(), made.participants,
                                             {DataFile(QStringLiteral("results.jrzip"), archive)});
    EXPECT_TRUE(imported.problems.isEmpty()) << imported.problems.join(u'\n').toStdString();
    EXPECT_EQ(imported.imported, QStringList{QStringLiteral("P001 (1 trial)")});
}

}  // namespace
