// study import as the program runs it: killed with SIGKILL at moments drawn over its span, each
// participant is absent or whole after every kill, and an import then gives the very tree an
// uninterrupted one gives; a lab PC that takes a participant while the import runs keeps them;
// study check clears what a stopped import left and warns of a shared recruitment id; study
// report says where the recruitment ids are.

#include "core/common/FileAccess.h"
#include "core/study/StudyRecruitment.h"
#include "core/study/StudyRun.h"

#include "FileSupport.h"
#include "TestSupport.h"
#include "core/study/WebStudyFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace bl;

namespace {

// A folder's files as an import leaves them, but for the import's own time (session.json's
// "imported", recruitment.csv's last column): each path relative to the folder, with its bytes.
using FolderTree = std::map<QString, QByteArray>;

QByteArray WithoutImportTime(const QString& name, const QByteArray& bytes) {
    if (name == u"session.json") {
        QJsonObject json = QJsonDocument::fromJson(bytes).object();
        QJsonObject web = json[u"web"].toObject();
        web.remove(QStringLiteral("imported"));
        json[QStringLiteral("web")] = web;
        return QJsonDocument(json).toJson();
    }
    if (name == u"recruitment.csv") {
        return QString::fromUtf8(bytes)
            .replace(QRegularExpression(QStringLiteral(",[^,\r\n]*\r\n")), QStringLiteral(",\r\n"))
            .toUtf8();
    }
    return bytes;
}

FolderTree TreeOf(const QString& folder) {
    FolderTree tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        tree[QDir(folder).relativeFilePath(path)] =
            info.isDir() ? QByteArray("<folder>")
                         : WithoutImportTime(info.fileName(), test::ReadFile(path));
    }
    return tree;
}

// The part of `tree` under `prefix` ("data/P001/"), named relative to it.
FolderTree Under(const FolderTree& tree, const QString& prefix) {
    FolderTree part;
    for (const auto& [path, bytes] : tree) {
        if (path.startsWith(prefix)) {
            part[path.mid(prefix.size())] = bytes;
        }
    }
    return part;
}

struct Ran {
    int exitCode = -1;
    bool killed = false;
    QString out;
    QString errors;
    qint64 ms = 0;
};

Ran RunProgram(const QStringList& arguments) {
    QProcess program;
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(BL_APP_PATH), arguments);
    Ran ran;
    if (!program.waitForFinished(120000)) {
        program.kill();
        program.waitForFinished();
    }
    ran.ms = clock.elapsed();
    ran.exitCode = program.exitCode();
    ran.out = QString::fromLocal8Bit(program.readAllStandardOutput());
    ran.errors = QString::fromLocal8Bit(program.readAllStandardError());
    return ran;
}

class StudyImportProgram : public test::WebStudyFixture {
  protected:
    // The first round of a study of `perCondition` participants a condition, `trials` trials
    // each: the active and random participants' data, a file each, as the page makes it.
    void MakeRound(const QString& perCondition, const QString& trials) {
        MakeStudy(perCondition, trials);
        ASSERT_TRUE(Export().problem.isEmpty());
        for (const StudyParticipant& p : made.participants) {
            if (p.condition == StudyCondition::Yoked) {
                continue;
            }
            const QJsonArray rows = PageRows(p.id);
            ids << p.id;
            files[p.id] = JsonFile(p.id + QStringLiteral(".json"), rows);
        }
    }
    QStringList FilesOf(const QStringList& who) const {
        QStringList given;
        for (const QString& id : who) {
            given << files.at(id);
        }
        return given;
    }
    QStringList Import(const QString& folder, const QStringList& who) const {
        return QStringList{QStringLiteral("study"), QStringLiteral("import"), folder} +
               FilesOf(who);
    }

    QStringList ids;                   // the round's participants, in the table's order
    std::map<QString, QString> files;  // each one's data file
};

// Killed at moments drawn over the import's span, again and again on one study folder (each
// import after a kill given whoever is absent, as a researcher would, so that it also clears
// what the one before left, and is killed in turn): after each kill every participant is absent
// or whole (each file the uninterrupted import writes, byte for byte but for the import's own
// time), recruitment.csv (written before any participant is put in place) holds the id of each
// who is, and nothing else of the import is seen but its hidden building folders, its lock and
// a copy of recruitment.csv; the last import, let run, gives the very tree an uninterrupted
// one gives.
TEST_F(StudyImportProgram, KilledAtAnyMomentEachParticipantIsAbsentOrWhole) {
    MakeRound(QStringLiteral("3"), QStringLiteral("2"));
    const QString base = dir.filePath(QStringLiteral("base"));
    ASSERT_EQ(CopyStudy(study(), base), QString());
    const FolderTree before = TreeOf(base);

    // The uninterrupted import, timed.
    const QString whole = dir.filePath(QStringLiteral("whole"));
    ASSERT_EQ(CopyStudy(base, whole), QString());
    const Ran reference = RunProgram(Import(whole, ids));
    ASSERT_EQ(reference.exitCode, 0) << reference.errors.toStdString();
    const FolderTree expected = TreeOf(whole);
    for (const auto& [path, bytes] : expected) {
        ASSERT_FALSE(QFileInfo(path).fileName().startsWith(u'.')) << path.toStdString();
    }
    ASSERT_EQ(ReadRecruitment(whole).rows.size(), static_cast<std::size_t>(ids.size()));

    std::mt19937 draw(20260314);
    const qint64 span = reference.ms;
    std::uniform_int_distribution<qint64> moment(0, span + span / 10);
    int nobody = 0;
    int everybody = 0;
    int some = 0;
    int ended = 0;
    int building = 0;
    int studies = 1;
    QString work = dir.filePath(QStringLiteral("kills-1"));
    ASSERT_EQ(CopyStudy(base, work), QString());
    QStringList absent = ids;
    QElapsedTimer clock;
    clock.start();
    constexpr int kKills = 40;
    for (int kill = 0; kill < kKills; ++kill) {
        const qint64 after = moment(draw);
        QProcess program;
        program.start(QStringLiteral(BL_APP_PATH), Import(work, absent));
        ASSERT_TRUE(program.waitForStarted());
        if (program.waitForFinished(static_cast<int>(after))) {
            ++ended;
        } else {
            program.kill();  // SIGKILL
            ASSERT_TRUE(program.waitForFinished(60000));
        }

        const FolderTree tree = TreeOf(work);
        QStringList present;
        absent.clear();
        for (const QString& id : ids) {
            if (!tree.count(QStringLiteral("data/") + id)) {
                absent << id;
                continue;
            }
            present << id;
            EXPECT_EQ(Under(tree, QStringLiteral("data/%1/").arg(id)),
                      Under(expected, QStringLiteral("data/%1/").arg(id)))
                << id.toStdString() << " is half there after a kill at " << after << " ms";
        }
        for (const auto& entry : tree) {
            const QString& path = entry.first;
            if (before.count(path) || path == u"recruitment.csv" ||
                std::any_of(present.begin(), present.end(), [&](const QString& id) {
                    return path.startsWith(QStringLiteral("data/") + id);
                })) {
                continue;
            }
            EXPECT_TRUE(path.startsWith(u"data/.import-") || path.startsWith(u".recruitment.csv."))
                << path.toStdString() << " after a kill at " << after << " ms";
        }
        const RecruitmentTable table = ReadRecruitment(work);
        EXPECT_EQ(table.problem, QString());
        for (const QString& id : present) {
            EXPECT_TRUE(std::any_of(table.rows.begin(), table.rows.end(),
                                    [&](const RecruitmentRow& r) { return r.participant == id; }))
                << id.toStdString() << " is in place, but their recruitment id is not kept";
        }
        const bool built = std::any_of(tree.begin(), tree.end(), [](const auto& entry) {
            return entry.first.startsWith(u"data/.import-P");
        });
        building += built ? 1 : 0;
        (absent.size() == ids.size() ? nobody : absent.isEmpty() ? everybody : some) += 1;
        if (absent.isEmpty()) {
            // All in place: study check clears what is left (the lock's file), and the tree is
            // the uninterrupted import's; then a new study folder for the next kills.
            const Ran check = RunProgram({QStringLiteral("study"), QStringLiteral("check"), work});
            EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
            EXPECT_EQ(TreeOf(work), expected) << "after a kill at " << after << " ms";
            work = dir.filePath(QStringLiteral("kills-%1").arg(++studies));
            ASSERT_EQ(CopyStudy(base, work), QString());
            absent = ids;
        }
    }
    // The last import, let run, clears what the kills left, saying so, and gives the same tree.
    const FolderTree left = TreeOf(work);
    const Ran last = RunProgram(Import(work, absent));
    ASSERT_EQ(last.exitCode, 0) << last.errors.toStdString();
    for (const auto& [path, bytes] : left) {
        if (path.startsWith(u"data/.import-P") && path.count(u'/') == 1) {
            EXPECT_TRUE(last.errors.contains(QStringLiteral("note: cleared ") + path))
                << path.toStdString() << ": " << last.errors.toStdString();
        }
    }
    EXPECT_EQ(TreeOf(work), expected);
    std::printf(
        "%d kills of study import (uninterrupted: %lld ms) in %lld ms: %d left nobody in place, "
        "%d everybody, %d some; %d left a building folder; %d imports had ended by then; %d "
        "study folders\n",
        kKills, static_cast<long long>(span), static_cast<long long>(clock.elapsed()), nobody,
        everybody, some, building, ended, studies);
    // Kills fell before the import wrote and while it built.
    EXPECT_GT(nobody, 0);
    EXPECT_GT(building, 0);
}

// A lab PC that takes a participant (makes their folder) while the import builds keeps them:
// the import refuses that participant and says why, leaves their folder as the lab PC made it,
// keeps nothing of theirs (no building folder, no recruitment id) and imports the others.
TEST_F(StudyImportProgram, AParticipantALabPCTakesMeanwhileIsRefusedAndTheOthersImported) {
    MakeRound(QStringLiteral("2"), QStringLiteral("2"));
    const QString data = study() + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(data));
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(data).constData(), IN_CREATE), 0);
    QProcess program;
    program.start(QStringLiteral(BL_APP_PATH), Import(study(), ids));
    ASSERT_TRUE(program.waitForStarted());
    // Stopped as its first building folder appears: it puts none in place before all are built.
    bool stopped = false;
    char events[4096];
    while (!stopped) {
        // An import that fails before it builds anything must fail the test, not hang it.
        pollfd ready{watch, POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 60000), 1)
            << "no building folder appeared: " << program.readAllStandardError().toStdString();
        const ssize_t got = ::read(watch, events, sizeof events);
        ASSERT_GT(got, 0);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && QByteArray(event->name).startsWith(".import-") &&
                QByteArray(event->name) != ".import-lock") {
                ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGSTOP), 0);
                stopped = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    const QString taken = ids.first();
    ASSERT_TRUE(QDir(data).mkdir(taken));  // as ClaimParticipant does
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGCONT), 0);
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("error: %1: their folder data/%1 was made while "
                                               "the import ran (a lab PC has taken them?): %1 "
                                               "is not imported, and data/%1 is left as it is.")
                                    .arg(taken)))
        << errors.toStdString();
    EXPECT_TRUE(QDir(data + u'/' + taken).isEmpty());
    for (const QString& id : ids.mid(1)) {
        EXPECT_EQ(ReadParticipantRun(study(), id, true).problems.size(), 0u) << id.toStdString();
        EXPECT_TRUE(errors.contains(id + QStringLiteral(" (2 trials)"))) << errors.toStdString();
    }
    for (const QString& entry :
         QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        EXPECT_FALSE(entry.startsWith(u'.')) << entry.toStdString();
    }
    const RecruitmentTable table = ReadRecruitment(study());
    ASSERT_EQ(table.rows.size(), static_cast<std::size_t>(ids.size() - 1));
    for (const RecruitmentRow& row : table.rows) {
        EXPECT_NE(row.participant, taken);
    }
}

// study check clears a building folder a stopped import left, a line naming it, and warns of a
// recruitment id under two participants; study report says where the recruitment ids are.
TEST_F(StudyImportProgram, StudyCheckClearsWhatAStoppedImportLeftAndReportSaysWhereTheIdsAre) {
    MakeRound(QStringLiteral("1"), QStringLiteral("1"));
    for (const QString& id : ids) {
        QJsonArray rows = QJsonDocument::fromJson(test::ReadFile(files[id])).array();
        files[id] = JsonFile(id + QStringLiteral(".json"),
                             With(rows, 0, "recruitment_id", QStringLiteral("worker-1")));
    }
    const Ran imported = RunProgram(Import(study(), ids));
    ASSERT_EQ(imported.exitCode, 0) << imported.errors.toStdString();
    EXPECT_TRUE(imported.errors.contains(
        QStringLiteral("warning: recruitment id \"worker-1\" is under two participants, P001 "
                       "and P003")))
        << imported.errors.toStdString();
    test::Put(study() + QStringLiteral("/data/.import-P002-q1W2e3/P002.txt"), "2\r\n");

    const Ran check = RunProgram({QStringLiteral("study"), QStringLiteral("check"), study()});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.errors.toStdString();
    // How the page counts the wheel's notches, with the rule's numbers.
    for (const char* part :
         {"note: the study is exported to the web: in the browser every notch of the wheel "
          "counts, one event or many",
          "each within 500 ms of the one before", "at least 40 pixels, 1 line or 1 page",
          "an event of 240 pixels where a notch is 120 is two notches",
          "or by 120 pixels, 3 lines or 1 page before one is"}) {
        EXPECT_TRUE(check.out.contains(QString::fromUtf8(part))) << part << "\n"
                                                                 << check.out.toStdString();
    }
    EXPECT_TRUE(check.out.contains(
        QStringLiteral("note: cleared data/.import-P002-q1W2e3, which an import that stopped "
                       "before its end left: P002 was not imported by it")))
        << check.out.toStdString();
    EXPECT_TRUE(
        check.out.contains(QStringLiteral("recruitment.csv: warning: recruitment id "
                                          "\"worker-1\" is under two participants")))
        << check.out.toStdString();
    EXPECT_FALSE(PathExists(study() + QStringLiteral("/data/.import-P002-q1W2e3")));

    const Ran report = RunProgram({QStringLiteral("study"), QStringLiteral("report"), study()});
    ASSERT_EQ(report.exitCode, 0) << report.errors.toStdString();
    EXPECT_EQ(report.out.split(u'\n').filter(QStringLiteral("recruitment")).size(), 1)
        << report.out.toStdString();
    EXPECT_TRUE(report.out.contains(
        QStringLiteral("note: the recruitment ids (personal data) are in %1/recruitment.csv, and "
                       "in none of the report's tables.")
            .arg(QDir::cleanPath(QFileInfo(study()).absoluteFilePath()))))
        << report.out.toStdString();
    QDirIterator it(study() + QStringLiteral("/report"), QDir::Files);
    while (it.hasNext()) {
        const QString table = it.next();
        if (table.endsWith(QLatin1String(".csv"))) {
            EXPECT_FALSE(test::ReadFile(table).contains("worker-1")) << table.toStdString();
        }
    }
}

}  // namespace
