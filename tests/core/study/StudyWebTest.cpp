// A study on the web: the site export-web writes, and the page's data imported back. The page's
// data here is made as the page makes it: each planned trial played through the kernel's
// BrowserTrial (the one the page runs in WebAssembly), its rows as the plugin writes them.

#include "core/study/StudyWebExport.h"
#include "core/study/StudyWebImport.h"

#include "core/study/ParticipantRecords.h"
#include "core/study/StudyInit.h"
#include "core/study/StudyReport.h"
#include "core/study/StudyRun.h"
#include "kernel/browser/BrowserTrial.h"
#include "kernel/trial/TrialView.h"

#include "FileSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace bl;

namespace {

void Put(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::WriteFile(path, content);
}

// How the page plays a plan: as it is, or as a server that changed it would have it played.
struct PagePlay {
    std::string x;            // the plan's x edited on the server
    bool leaveEarly = false;  // the page closes the trial after its first wheel notch
};

class StudyWebTest : public ::testing::Test {
  protected:
    StudyWebTest() {
        StudyInitArguments arguments;
        arguments.participants = QStringLiteral("1");
        arguments.nq = QStringLiteral("2");
        arguments.nmaxblock = QStringLiteral("2");
        QString problem;
        made = MakeStudyFolder(study(), *ReadStudyInit(arguments, &problem));
        Put(dir.filePath(QStringLiteral("web/boundary-kernel.js")), "kernel");
        Put(dir.filePath(QStringLiteral("web/jspsych/jspsych.js")), "jspsych");
        Put(dir.filePath(QStringLiteral("web/index.html")), "page");
        for (const std::string& text : StimulusPictureTexts(NumberFormat::English())) {
            Put(dir.filePath(
                    QStringLiteral("pictures/images/w_%1.jpg").arg(QString::fromStdString(text))),
                "jpeg");
        }
    }
    QString study() const { return dir.filePath(QStringLiteral("study")); }
    QString site() const { return dir.filePath(QStringLiteral("site")); }
    WebExport Export() { return ExportTo(site()); }
    WebExport ExportTo(const QString& to) {
        return ExportWebStudy(study(), made.participants,
                              {to, dir.filePath(QStringLiteral("web")),
                               dir.filePath(QStringLiteral("pictures")), QString()});
    }
    QJsonObject Plan(const QString& id) {
        return QJsonDocument::fromJson(
                   test::ReadFile(site() + QStringLiteral("/plans/%1.json").arg(id)))
            .object();
    }

    // The rows the page hands its host for participant `id`: each trial of their plan played
    // through BrowserTrial by a subject who wheels, asks, goes on and estimates.
    QJsonArray PageRows(const QString& id, const PagePlay& play = {}) {
        const QJsonObject plan = Plan(id);
        QJsonArray rows;
        for (const QJsonValue& value : plan.value(QStringLiteral("trials")).toArray()) {
            const QJsonObject t = value.toObject();
            PageBlock block;
            const auto text = [&](const char* key) {
                return t.value(QLatin1String(key)).toString().toStdString();
            };
            block.label = text("label");
            block.condition = text("condition");
            block.x = text("x");
            block.epsilon = text("epsilon");
            block.Nq = text("Nq");
            block.Nmaxblock = text("Nmaxblock");
            block.delta = text("delta");
            if (!play.x.empty()) {
                block.x = play.x;
            }
            if (t.value(QStringLiteral("replay_sha256")).toString().size() > 0) {
                block.replay = test::ReadFile(site() + QLatin1Char('/') +
                                              t.value(QStringLiteral("replay")).toString())
                                   .toStdString();
            }
            BrowserTrial trial(SettingsOfBlock(block));
            double ms = 0.0;
            trial.Open(ms);
            for (int step = 0; step < 100000 && !trial.ended(); ++step) {
                ms += 7.0;
                trial.Advance(ms);
                for (Control c : {Control::Start, Control::Hatch, Control::Continue,
                                  Control::Submit, Control::SetBoundary}) {
                    if (trial.visible(c) && trial.enabled(c)) {
                        if (c == Control::Hatch || c == Control::SetBoundary) {
                            trial.Wheel(2, ms);
                        }
                        if (play.leaveEarly && trial.logLines() > 6) {
                            trial.Close(ms);
                            break;
                        }
                        trial.Click(c, ms);
                        break;
                    }
                }
            }
            QJsonArray estimates;
            for (float e : trial.estimates()) {
                estimates.append(QString::fromStdString(ValueText(e, NumberFormat::English())));
            }
            rows.append(QJsonObject{
                {QStringLiteral("trial_type"), QStringLiteral("boundary-trial")},
                {QStringLiteral("plan_trial"), t.value(QStringLiteral("trial"))},
                {QStringLiteral("replay_sha256"), t.value(QStringLiteral("replay_sha256"))},
                {QStringLiteral("label"), t.value(QStringLiteral("label"))},
                {QStringLiteral("condition"), t.value(QStringLiteral("condition"))},
                {QStringLiteral("log_name"), t.value(QStringLiteral("log_name"))},
                {QStringLiteral("log"), QString::fromStdString(trial.log())},
                {QStringLiteral("inputs"), QString::fromStdString(trial.inputRecord())},
                {QStringLiteral("started_at"), QStringLiteral("2027-01-04T10:00:00.000Z")},
                {QStringLiteral("ended_at"), QStringLiteral("2027-01-04T10:05:00.000Z")},
                {QStringLiteral("wheel_events"), 40},
                {QStringLiteral("wheel_notches"), 40},
                {QStringLiteral("estimates"), estimates},
                {QStringLiteral("trial_end"), QLatin1String(TrialEndKey(trial.trialEnd()))},
                {QStringLiteral("error"), QString::fromStdString(trial.error())},
                {QStringLiteral("browser"), QStringLiteral("HeadlessChrome/156")},
                {QStringLiteral("screen_width"), 1280},
                {QStringLiteral("screen_height"), 800},
                {QStringLiteral("frame_rate"), 59.9},
                {QStringLiteral("participant"), id},
                {QStringLiteral("study_id"), plan.value(QStringLiteral("study_id"))},
                {QStringLiteral("export_id"), plan.value(QStringLiteral("export_id"))},
                {QStringLiteral("plan_token"), plan.value(QStringLiteral("plan_token"))},
                {QStringLiteral("recruitment_id"), QStringLiteral("prolific-%1").arg(id)}});
        }
        return rows;
    }
    QString DataFile(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        Put(path, content);
        return path;
    }
    QString JsonFile(const QString& name, const QJsonArray& rows) {
        return DataFile(name, QJsonDocument(rows).toJson(QJsonDocument::Compact));
    }
    // jsPsych's CSV form of the rows: every key a column, every cell quoted.
    QString CsvFile(const QString& name, const QJsonArray& rows) {
        QStringList header = rows[0].toObject().keys();
        QByteArray csv;
        const auto cell = [](QString text) {
            return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                   QLatin1Char('"');
        };
        QStringList quotedHeader;
        for (const QString& key : header) {
            quotedHeader << cell(key);
        }
        csv += quotedHeader.join(QLatin1Char(',')).toUtf8() + "\r\n";
        for (const QJsonValue& row : rows) {
            QStringList cells;
            for (const QString& key : header) {
                const QJsonValue v = row.toObject().value(key);
                cells << cell(v.isArray()
                                  ? QString::fromUtf8(
                                        QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact))
                              : v.isDouble() ? QString::number(v.toDouble())
                                             : v.toString());
            }
            csv += cells.join(QLatin1Char(',')).toUtf8() + "\r\n";
        }
        return DataFile(name, csv);
    }
    QStringList DataFiles() {
        QStringList files;
        QDirIterator it(study() + QStringLiteral("/data"), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << it.next();
        }
        files.sort();
        return files;
    }

    QTemporaryDir dir;
    StudyFolderMade made;
};

TEST_F(StudyWebTest, TheSiteHoldsEveryRunnablePlanThePicturesAndNoPathOfTheLab) {
    const WebExport exported = Export();
    ASSERT_TRUE(exported.problem.isEmpty()) << exported.problem.toStdString();
    EXPECT_EQ(exported.exported, (QStringList{QStringLiteral("P001"), QStringLiteral("P003")}));
    ASSERT_EQ(exported.waiting.size(), 1);
    EXPECT_TRUE(exported.waiting[0].startsWith(QStringLiteral("P002 (P002 is yoked to P001")));
    EXPECT_TRUE(QFileInfo::exists(site() + QStringLiteral("/boundary-kernel.js")));
    EXPECT_TRUE(QFileInfo::exists(site() + QStringLiteral("/jspsych/jspsych.js")));
    EXPECT_EQ(QDir(site() + QStringLiteral("/images")).entryList(QDir::Files).size(), 321);

    const QJsonObject active = Plan(QStringLiteral("P001"));
    const QJsonObject trial = active.value(QStringLiteral("trials")).toArray()[0].toObject();
    EXPECT_EQ(trial.value(QStringLiteral("condition")).toString(), u"Active");
    EXPECT_EQ(trial.value(QStringLiteral("Nq")).toString(), u"2");
    const QJsonObject random =
        Plan(QStringLiteral("P003")).value(QStringLiteral("trials")).toArray()[0].toObject();
    const QString replay = random.value(QStringLiteral("replay")).toString();
    EXPECT_EQ(replay, u"replays/P003/P003-trial1-replay.txt");
    EXPECT_TRUE(test::ReadFile(site() + QLatin1Char('/') + replay).startsWith("x "));
    EXPECT_EQ(random.value(QStringLiteral("replay_sha256")).toString().size(), 64);
    EXPECT_EQ(active.value(QStringLiteral("study_id")),
              Plan(QStringLiteral("P003")).value(QStringLiteral("study_id")));

    QDirIterator it(site(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        EXPECT_FALSE(test::ReadFile(file).contains(dir.path().toUtf8())) << file.toStdString();
    }
    // A completion address that is no web address is refused.
    for (const QString& url : {QStringLiteral("javascript:alert(1)"), QStringLiteral("done.html"),
                               QStringLiteral("https://")}) {
        EXPECT_TRUE(ExportWebStudy(study(), made.participants,
                                   {site(), dir.filePath(QStringLiteral("web")),
                                    dir.filePath(QStringLiteral("pictures")), url})
                        .problem.contains(QStringLiteral("is not an http or https address")))
            << url.toStdString();
    }
    // Written over by the next export; a folder of other files is refused.
    EXPECT_TRUE(Export().problem.isEmpty());
    Put(dir.filePath(QStringLiteral("other/notes.txt")), "mine");
    EXPECT_TRUE(
        ExportWebStudy(study(), made.participants,
                       {dir.filePath(QStringLiteral("other")), dir.filePath(QStringLiteral("web")),
                        dir.filePath(QStringLiteral("pictures")), QString()})
            .problem.contains(QStringLiteral("not an earlier export")));
}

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
    EXPECT_EQ(test::ReadFile(log),
              active[0].toObject().value(QStringLiteral("log")).toString().toUtf8());
    EXPECT_EQ(test::ReadFile(ParticipantLogPath(study(), QStringLiteral("P003"), 1)),
              random[0].toObject().value(QStringLiteral("log")).toString().toUtf8());
    for (const QString& id : {QStringLiteral("P001"), QStringLiteral("P003")}) {
        const ParticipantRun run = ReadParticipantRun(study(), id, true);
        EXPECT_TRUE(run.problems.empty()) << run.problems[0].toStdString();
        EXPECT_TRUE(run.session.web.ran);
        EXPECT_EQ(run.session.web.recruitmentId, QStringLiteral("prolific-%1").arg(id));
        EXPECT_EQ(run.session.experimenter, u"web");
    }
    EXPECT_EQ(StateOf(study(), made.participants[0], made.participants), ParticipantState::Done);

    // The next round: the yoked participant watches their partner's imported data.
    const WebExport second = Export();
    EXPECT_EQ(second.exported, QStringList{QStringLiteral("P002")});
    imported =
        ImportWebData(study(), made.participants,
                      {JsonFile(QStringLiteral("P002.json"), PageRows(QStringLiteral("P002")))});
    ASSERT_TRUE(imported.problems.isEmpty()) << imported.problems.join(u'\n').toStdString();
    EXPECT_EQ(StateOf(study(), made.participants[1], made.participants), ParticipantState::Done);

    // Beside the others in the report: the web column says who ran in a browser.
    Findings findings;
    const std::vector<StudyTrials> trials = ReadStudyTrials(study(), made.participants, findings);
    ASSERT_EQ(trials.size(), 3u);
    for (const StudyTrials& t : trials) {
        EXPECT_TRUE(t.web) << t.participant.id.toStdString();
        EXPECT_TRUE(StudyTrialsRows(t, study(), true)
                        .contains(QStringLiteral(",%1,true,1,").arg(t.participant.seed).toUtf8()));
    }
}

struct Refusal {
    const char* name;
    const char* problem;  // a part of the problem told
    friend void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }
};

class StudyWebRefusal : public StudyWebTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(StudyWebRefusal, IsToldAndNothingIsWritten) {
    ASSERT_TRUE(Export().problem.isEmpty());
    QJsonArray rows = PageRows(QStringLiteral("P001"));
    const QString name = QString::fromLatin1(GetParam().name);
    QStringList files;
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
        const QByteArray json = QJsonDocument(rows).toJson(QJsonDocument::Compact);
        files << DataFile(QStringLiteral("cut.json"), json.left(json.size() / 2));
    } else if (name == u"a truncated CSV file") {
        const QByteArray csv = test::ReadFile(CsvFile(QStringLiteral("whole.csv"), rows));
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
        for (const char* key :
             {"participant", "label", "condition", "log_name", "replay_sha256", "plan_token"}) {
            if (key == std::string_view("plan_token") && !name.endsWith(u"token too")) {
                continue;
            }
            with(key, key == std::string_view("participant") ? QJsonValue(QStringLiteral("P003"))
                                                             : theirs.value(QLatin1String(key)));
        }
    } else if (name == u"the plan's x edited on the server") {
        rows = PageRows(QStringLiteral("P001"), {"-7.5"});
    } else if (name == u"a replay swapped on the server") {
        rows = PageRows(QStringLiteral("P003"));
        with("replay_sha256", QString(64, u'0'));
    } else if (name == u"no input record") {
        with("inputs", QString());
    } else if (name == u"an unknown trial_end") {
        with("trial_end", QStringLiteral("finished"));
    } else if (name == u"a trial_end that contradicts the log") {
        with("trial_end", QStringLiteral("stop_rule"));
    } else if (name.startsWith(u"log edited: ")) {
        // The log as a hostile hand changed it, its inputs as the page recorded them.
        QString log = rows[0].toObject().value(QStringLiteral("log")).toString();
        QStringList lines = log.split(QStringLiteral("\r\n"));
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
            lines.insert(submit + 1, lines[submit - 1]);
            lines.insert(submit + 2, QStringLiteral("submit"));
        } else if (name.endsWith(u"an off-step value")) {
            QStringList words = lines[6].split(u' ');
            words[1] = QStringLiteral("0.07");
            lines[6] = words.join(u' ');
        } else if (name.endsWith(u"cut before its end")) {
            lines.removeAt(lines.indexOf(QStringLiteral("end")));
        }
        with("log", lines.join(QStringLiteral("\r\n")));
    } else if (name == u"an edited input record") {
        QString inputs = rows[0].toObject().value(QStringLiteral("inputs")).toString();
        inputs.replace(QStringLiteral(" 2\n"), QStringLiteral(" 3\n"));
        with("inputs", inputs);
    } else if (name == u"no plugin data") {
        files << DataFile(QStringLiteral("other.json"),
                          "[{\"trial_type\":\"html-keyboard-response\"}]");
    }
    if (files.isEmpty()) {
        files << JsonFile(QStringLiteral("P001.json"), rows);
    }
    if (name == u"a participant done already") {
        ASSERT_TRUE(ImportWebData(study(), made.participants, files).problems.isEmpty());
    }
    const QStringList before = DataFiles();
    const WebImport imported = ImportWebData(study(), made.participants, files);
    ASSERT_FALSE(imported.problems.isEmpty());
    EXPECT_TRUE(imported.problems.join(u'\n').contains(QLatin1String(GetParam().problem)))
        << imported.problems.join(u'\n').toStdString();
    EXPECT_TRUE(imported.imported.isEmpty());
    EXPECT_EQ(DataFiles(), before);
}

TEST_F(StudyWebTest, ALogWithoutEndIsAnUnfinishedTrialWhateverThePageSays) {
    ASSERT_TRUE(Export().problem.isEmpty());
    QJsonArray rows = PageRows(QStringLiteral("P001"), {.x = {}, .leaveEarly = true});
    QJsonObject row = rows[0].toObject();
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
    EXPECT_TRUE(record.contains("closed_early")) << record.toStdString();
    EXPECT_FALSE(record.contains("\"nmaxblock\"")) << record.toStdString();
}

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

class StudyWebLink : public StudyWebTest, public ::testing::WithParamInterface<PlantedLink> {};

TEST_P(StudyWebLink, IsReplacedNeverFollowedAndWhatItPointsToKeepsEveryByte) {
    const PlantedLink& row = GetParam();
    ASSERT_TRUE(Export().problem.isEmpty());
    // A participant's log, and outside a file of every name a write through the link would hit.
    Put(study() + QStringLiteral("/data/P001/P001-trial1.txt"), "start\r\nx 1\r\n");
    const QString outside = dir.filePath(QStringLiteral("outside"));
    for (const char* name : {"P003.json", "P003/P003-trial1-replay.txt", "P003-trial1-replay.txt",
                             "w_0.00.jpg", "jspsych.js", "index.html"}) {
        Put(outside + QLatin1Char('/') + QLatin1String(name), "precious");
    }
    const QString kind = QLatin1String(row.target);
    QString target = kind == u"data"           ? study() + QStringLiteral("/data")
                     : kind == u"study"        ? study()
                     : kind == u"outside"      ? outside
                     : kind == u"outside file" ? outside + QStringLiteral("/index.html")
                                               : QString();
    if (kind == u"outside record") {
        target = outside + QStringLiteral("/study.json");
        ASSERT_TRUE(QFile::copy(site() + QStringLiteral("/study.json"), target));
    }
    const QString linkText = target.isEmpty() ? kind : target;
    if (target.isEmpty()) {
        target = QDir::cleanPath(site() + QLatin1Char('/') + kind);
    }
    const QString at = site() + QLatin1Char('/') + QLatin1String(row.at);
    ASSERT_TRUE(QFileInfo(at).isDir() ? QDir(at).removeRecursively() : QFile::remove(at));
    ASSERT_TRUE(QFile::link(linkText, at));
    const std::string before = test::TreeDigest(target);

    const WebExport exported = Export();
    EXPECT_EQ(exported.problem, QString());
    EXPECT_EQ(test::TreeDigest(target), before);
    EXPECT_FALSE(QFileInfo(at).isSymLink());
    EXPECT_TRUE(exported.replacedLinks.contains(
        QStringLiteral("%1 (a symbolic link to %2)").arg(at, linkText)))
        << exported.replacedLinks.join(u'\n').toStdString();
    const QString written = site() + QLatin1Char('/') + QLatin1String(row.written);
    EXPECT_TRUE(QFileInfo(written).isFile() && !QFileInfo(written).isSymLink());
    EXPECT_NE(test::ReadFile(written), "precious");
    EXPECT_TRUE(
        test::ReadFile(study() + QStringLiteral("/data/P001/P001-trial1.txt")).startsWith("start"));
}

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
        const QString at = site() + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(QDir(at).removeRecursively());
        Put(at, "mine");
        const WebExport exported = Export();
        EXPECT_TRUE(exported.problem.contains(at) &&
                    exported.problem.contains(QStringLiteral("is a file, not")))
            << exported.problem.toStdString();
        EXPECT_EQ(test::ReadFile(at), "mine");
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

class StudyWebRefusedSite : public StudyWebTest,
                            public ::testing::WithParamInterface<RefusedSite> {};

TEST_P(StudyWebRefusedSite, IsToldNamingBothFoldersAndNothingIsWritten) {
    const RefusedSite& row = GetParam();
    // The data folder as before the first run: empty, which the site record check lets by.
    ASSERT_TRUE(QDir().mkpath(study() + QStringLiteral("/data")));
    ASSERT_TRUE(
        QFile::link(study() + QStringLiteral("/data"), dir.filePath(QStringLiteral("into"))));
    ASSERT_TRUE(QFile::link(study() + QStringLiteral("/data/later"),
                            dir.filePath(QStringLiteral("ahead"))));
    QDir().mkpath(dir.filePath(QStringLiteral("outside")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")),
                            dir.filePath(QStringLiteral("link-out"))));
    const std::string before = test::TreeDigest(dir.path());

    const WebExport exported = ExportTo(dir.filePath(QLatin1String(row.site)));
    EXPECT_TRUE(exported.problem.contains(QLatin1String(row.problem)))
        << exported.problem.toStdString();
    EXPECT_TRUE(exported.problem.contains(QDir::cleanPath(dir.filePath(QLatin1String(row.site)))))
        << exported.problem.toStdString();
    if (QLatin1String(row.site).startsWith(QLatin1String("link-out"))) {
        EXPECT_TRUE(exported.problem.contains(QStringLiteral("give the real folder")));
    } else {
        EXPECT_TRUE(exported.problem.contains(QStringLiteral(" the study folder %1").arg(study())))
            << exported.problem.toStdString();
    }
    EXPECT_TRUE(exported.exported.isEmpty());
    EXPECT_EQ(test::TreeDigest(dir.path()), before);
}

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
