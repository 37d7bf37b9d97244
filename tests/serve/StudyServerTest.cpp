// The study server over HTTP on loopback: allocation, tokens, the page's batches written as
// the desktop writes its logs, and the requests it refuses.

#include "core/serve/HttpService.h"
#include "core/serve/StudyServer.h"

#include "core/experiment/RunRecord.h"

#include "core/study/ParticipantRecords.h"
#include "core/study/StudyInit.h"
#include "core/study/StudyReport.h"
#include "core/study/StudyRun.h"
#include "core/study/StudyWeb.h"
#include "core/study/StudyWebExport.h"
#include "core/study/WebSession.h"
#include "kernel/browser/BrowserTrial.h"
#include "serve/PageClient.h"

#include "FileSupport.h"
#include "SchemaCheck.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <regex>
#include <thread>

using namespace bl;

namespace {

// Holds a whole study on disk and the server over it. Serve must come first in a test, as the
// other helpers use what it makes. Tests then talk HTTP through Client and compare the answers
// with the files in the study folder. Members are destroyed in reverse order: the HTTP service
// before the server its handler calls, and the temporary folder last.
class StudyServerTest : public ::testing::Test {
  protected:
    // A study of `participants` of each of `conditions`, served on a free port of loopback.
    void Serve(const QString& participants, const QString& conditions,
               const std::function<void(StudyServerOptions&)>& adjust = {}) {
        // The order matters: the study folder and the page's files have to exist before the
        // export, the exported site before LoadSite, and the loaded server before the service
        // takes requests.
        StudyInitArguments arguments;
        arguments.participants = participants;
        arguments.conditions = conditions;
        arguments.nq = QStringLiteral("2");
        arguments.nmaxblock = QStringLiteral("2");
        // Equal bounds leave 1.23 as the one possible x, so a test can search for it in answers
        // and logs.
        arguments.xMin = QStringLiteral("1.23");
        arguments.xMax = QStringLiteral("1.23");
        QString problem;
        made_ = MakeStudyFolder(study(), *ReadStudyInit(arguments, &problem));
        Put(QStringLiteral("web/boundary-kernel.js"), "kernel");
        Put(QStringLiteral("web/index.html"), "page");
        for (const std::string& text : StimulusPictureTexts(NumberFormat::English())) {
            Put(QStringLiteral("pictures/images/w_%1.jpg").arg(QString::fromStdString(text)),
                "jpeg");
        }
        const WebExport exported = ExportWebStudy(
            study(), made_.participants,
            {dir_.filePath(QStringLiteral("site")), dir_.filePath(QStringLiteral("web")),
             dir_.filePath(QStringLiteral("pictures")), QString()});
        ASSERT_TRUE(exported.problem.isEmpty()) << exported.problem.toStdString();
        StudyServerOptions options;
        options.studyFolder = study();
        options.completionUrl = QStringLiteral("https://panel.example/done?id={recruitment_id}");
        // Runs before the server is built, since the options are handed to its constructor. An
        // empty function counts as false, and the options stay as they are.
        if (adjust) {
            adjust(options);
        }
        server_ = std::make_unique<StudyServer>(options, made_.participants);
        ASSERT_TRUE(server_->LoadSite(dir_.filePath(QStringLiteral("site"))).isEmpty());
        // The handler captures this fixture and looks server_ up at each request, so the server
        // must outlive the service.
        service_ = std::make_unique<HttpService>(
            [this](const HttpRequest& request) { return server_->Handle(request); }, HttpLimits{},
            StudyServer::Lanes(4));
        // Port 0 lets the system pick a free one, so tests can run side by side; port() gives it
        // afterwards.
        ASSERT_EQ(service_->Listen("127.0.0.1", 0), "");
        service_->Start(4);
    }
    // The name is relative to the temporary folder, and missing folders on the way are made.
    void Put(const QString& name, const QByteArray& content) {
        const QString path = dir_.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::WriteFile(path, content);
    }
    QString study() const { return dir_.filePath(QStringLiteral("study")); }
    uint16_t port() const { return service_->port(); }
    serve::HttpClient Client() const { return serve::HttpClient("127.0.0.1", port()); }

    // Joins and answers who the server gave the worker (their web-session.json's participant).
    struct Joined {
        int status = 0;
        std::string token;
        // Stays empty when the join was refused or no session file matches the token.
        QString participant;
    };
    // The answer is read only for its status and token. The participant is found on disk instead:
    // the session file holds the token's SHA-256, so the row whose file contains that hash is the
    // worker's.
    Joined Join(serve::HttpClient& client, const std::string& query) {
        const serve::ClientAnswer a =
            client.Request("POST", "/api/join" + (query.empty() ? "" : "?" + query));
        Joined joined{a.status, serve::JsonField(a.body, "token"), {}};
        for (const StudyParticipant& p : made_.participants) {
            const QString path = WebSessionPath(study(), p.id);
            // A refused join has no token; without this check the hash of an empty text would be
            // searched for. The file is looked for first because rows nobody has taken may have
            // none.
            if (!joined.token.empty() && QFileInfo::exists(path) &&
                test::ReadFile(path).contains(
                    QByteArray::fromStdString(Sha256OfText(joined.token)))) {
                joined.participant = p.id;
            }
        }
        return joined;
    }

    // Runs a whole session of the worker's at once (no human pace).
    serve::PageRun RunWorker(const std::string& query) {
        serve::HttpClient client = Client();
        serve::PageRunOptions options;
        options.realTime = false;
        options.joinQuery = query;
        return serve::RunPage(client, options);
    }
    // Study status's line of `id`.
    QString StatusOf(const QString& id) const {
        for (const QString& line : StudyStatusLines(study(), made_.participants, false)) {
            // The space after the id keeps P001 from also matching a line that starts with P0010.
            if (line.startsWith(id + u' ')) {
                return line;
            }
        }
        return {};
    }

    QTemporaryDir dir_;
    StudyFolderMade made_;
    std::unique_ptr<StudyServer> server_;
    std::unique_ptr<HttpService> service_;
};

TEST_F(StudyServerTest, WorkersGetTheRowsThatMayRunInTableOrderAndTheSameIdTheSameRow) {
    Serve(QStringLiteral("2"), QStringLiteral("active,yoked"));
    serve::HttpClient client = Client();
    // Another worker joins between the two joins of w1, so the second one shows that the row
    // follows the id and is not simply the next free one.
    const Joined first = Join(client, "PROLIFIC_PID=w1");
    const Joined anonymous = Join(client, "");
    const Joined again = Join(client, "PROLIFIC_PID=w1");
    ASSERT_EQ(first.status, 200);
    // Checked by length alone: the token is 64 characters, and its value is different for each
    // join.
    EXPECT_EQ(first.token.size(), 64u);
    const QString firstActive = first.participant;
    EXPECT_FALSE(firstActive.isEmpty());
    EXPECT_NE(anonymous.participant, firstActive);
    EXPECT_FALSE(anonymous.participant.isEmpty());
    EXPECT_EQ(again.participant, firstActive);
    // The worker's earlier token is the server's no more: the latest link holds the session.
    EXPECT_EQ(client.Request("GET", "/api/session", {}, first.token).status, 403);
    EXPECT_EQ(client.Request("GET", "/api/session", {}, again.token).status, 200);
    // Both active rows are taken; the yoked ones wait for their partners.
    const Joined third = Join(client, "workerId=w3");
    EXPECT_EQ(third.status, 503);
    // Joining alone marks the row as running; no trial has been opened yet.
    EXPECT_TRUE(RunningNow(study(), firstActive).has_value());
}

TEST_F(StudyServerTest, TwoWorkersAtOnceOnTheLastFreeRowOneGetsIt) {
    Serve(QStringLiteral("1"), QStringLiteral("active"));
    std::vector<std::future<int>> joins;
    for (int w = 0; w < 2; ++w) {
        // std::launch::async forces a thread of its own for each join. Without it the calls might
        // be put off until get() and run one after the other, and nothing would compete. Each
        // thread has its own client.
        joins.push_back(std::async(std::launch::async, [this, w] {
            serve::HttpClient client = Client();
            return Join(client, "SONA_ID=s" + std::to_string(w)).status;
        }));
    }
    std::vector<int> statuses{joins[0].get(), joins[1].get()};
    // Either worker may win, so the statuses are sorted before they are compared.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{200, 503}));
}

TEST_F(StudyServerTest, AYokedWorkerRunsTheMomentThePartnerIsDone) {
    Serve(QStringLiteral("1"), QStringLiteral("active,yoked"));
    serve::HttpClient early = Client();
    serve::HttpClient partner = Client();
    // The partner has joined but not run yet: the yoked row waits.
    EXPECT_EQ(Join(partner, "PROLIFIC_PID=partner").participant, QStringLiteral("P001"));
    EXPECT_EQ(Join(early, "PROLIFIC_PID=before").status, 503);
    serve::PageRunOptions options;
    options.realTime = false;
    // The same id as in the join above, so RunPage joins again and gets P001 back instead of
    // needing another row.
    options.joinQuery = "PROLIFIC_PID=partner";
    const serve::PageRun run = serve::RunPage(partner, options);
    ASSERT_TRUE(run.problem.empty()) << run.problem;
    EXPECT_TRUE(run.complete);
    // The same kind of request that got 503 before the partner's run. Nothing changed in between
    // but the partner finishing, so that is what freed P002.
    const Joined after = Join(early, "PROLIFIC_PID=after");
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(after.participant, QStringLiteral("P002"));
    // The completion address comes only with the last trial's data on the disk.
    EXPECT_EQ(StateOf(study(), made_.participants[0], made_.participants), ParticipantState::Done);
}

TEST_F(StudyServerTest, ABatchSentAgainIsAcknowledgedOnceAndCountedOnce) {
    Serve(QStringLiteral("1"), QStringLiteral("active"));
    serve::HttpClient client = Client();
    const Joined joined = Join(client, "recruitment_id=r1");
    ASSERT_EQ(client.Request("POST", "/api/trial", R"({"trial":1})", joined.token).status, 200);
    // In a raw string the \n is two characters, as JSON wants it; the server decodes it to a line
    // break.
    const std::string batch = R"({"trial":1,"batch":1,"inputs":"open 0\nwheel 40 2\n"})";
    const serve::ClientAnswer a = client.Request("POST", "/api/inputs", batch, joined.token);
    const QString recordPath = InputRecordPath(ParticipantLogPath(study(), joined.participant, 1));
    // Read between the two requests, so the comparison below shows that the second one added
    // nothing.
    const QByteArray once = test::ReadFile(recordPath);
    const serve::ClientAnswer b = client.Request("POST", "/api/inputs", batch, joined.token);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(b.status, 200);
    EXPECT_EQ(serve::JsonField(b.body, "acknowledged"), "1");
    EXPECT_EQ(test::ReadFile(recordPath), once);
    // The header line, then the batch's two lines once.
    EXPECT_EQ(once, "boundary-lab inputs 1\nopen 0\nwheel 40 2\n");
    // Two answers of 200 but one batch counted: a repeat is answered without being taken in again.
    EXPECT_EQ(server_->batchesAcknowledged(), 1);
}

// Each refused with its status, and nothing written: the record and the log as they were.
TEST_F(StudyServerTest, HostileRequestsAreRefusedClearlyAndChangeNothing) {
    Serve(QStringLiteral("1"), QStringLiteral("active"));
    serve::HttpClient client = Client();
    const Joined joined = Join(client, "PROLIFIC_PID=h1");
    const std::string& token = joined.token;
    ASSERT_EQ(client.Request("POST", "/api/trial", R"({"trial":1})", token).status, 200);
    ASSERT_EQ(client
                  .Request("POST", "/api/inputs",
                           R"({"trial":1,"batch":1,"inputs":"open 0\nwheel 40 2\n"})", token)
                  .status,
              200);
    // The accepted batch gives the record some content, so an overwrite, a cut or an added line
    // would all show.
    const QString recordPath = InputRecordPath(ParticipantLogPath(study(), joined.participant, 1));
    const QByteArray record = test::ReadFile(recordPath);
    // One request and what must come back: the status, and a piece of text the body has to
    // contain. Two rows are answered with 200, study.json and the changed repeat of batch 1; for
    // them too the record must stay as it was.
    struct Case {
        const char* name;
        std::string method, target, body, token;
        int status;
        const char* says;
    };
    // 102400 bytes that are no JSON either. The expected answer is 413 and not 400, so the size is
    // judged before the content.
    const std::string big(100 * 1024, 'x');
    // The rows share one session whose next batch is number 2. The changed repeat keeps number 1,
    // so it is acknowledged and its new content dropped; number 5 would leave a gap. In the draw
    // case the first line is good, yet the batch is refused whole and wheel 50 1 is not written
    // either.
    const std::vector<Case> cases = {
        {"too large", "POST", "/api/inputs", big, token, 413, "larger"},
        {"no token", "GET", "/api/plan", "", "", 401, "no session token"},
        {"wrong token", "GET", "/api/plan", "", std::string(64, 'a'), 403, "no session"},
        {"a path up", "GET", "/../participants.csv", "", "", 404, "no such file"},
        {"a path up, encoded", "GET", "/%2e%2e/participants.csv", "", "", 404, "no such file"},
        {"a plan by its id", "GET", "/plans/P001.json", "", "", 404, "no such file"},
        {"the list of ids: the site's record says served, and names no one", "GET", "/study.json",
         "", "", 200, "\"served\":true"},
        {"a batch sent again, changed", "POST", "/api/inputs",
         R"({"trial":1,"batch":1,"inputs":"wheel 50 9\n"})", token, 200, "acknowledged"},
        {"a batch out of order", "POST", "/api/inputs",
         R"({"trial":1,"batch":5,"inputs":"wheel 50 1\n"})", token, 409, "out of order"},
        {"bad JSON", "POST", "/api/inputs", R"({"trial":1,"batch":)", token, 400, "no JSON"},
        {"no input", "POST", "/api/inputs", R"({"trial":1,"batch":2,"inputs":"fly 3\n"})", token,
         400, "line 1"},
        {"a draw of the page's", "POST", "/api/inputs",
         R"({"trial":1,"batch":2,"inputs":"wheel 50 1\ndraw 0.5\n"})", token, 400, "draw"},
        {"another trial", "POST", "/api/inputs", R"({"trial":2,"batch":1,"inputs":"open 0\n"})",
         token, 409, "not open"},
        {"a bad panel id", "POST", "/api/join?PROLIFIC_PID=../../etc", "", "", 400, "no id"},
    };
    for (const Case& c : cases) {
        const serve::ClientAnswer a = client.Request(c.method, c.target, c.body, c.token);
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
        EXPECT_NE(a.body.find(c.says), std::string::npos) << c.name << ": " << a.body;
        // Compared after each request and not once at the end, so a failure names the case that
        // caused it.
        EXPECT_EQ(test::ReadFile(recordPath), record) << c.name;
        // No answer may tell a client its participant id, refusals included.
        EXPECT_EQ(a.body.find("P001"), std::string::npos) << c.name << ": " << a.body;
    }
}

TEST_F(StudyServerTest, RequestsOfOneTokenAreBoundedInRate) {
    Serve(QStringLiteral("1"), QStringLiteral("active"));
    serve::HttpClient client = Client();
    const Joined joined = Join(client, "PROLIFIC_PID=fast");
    int refused = 0;
    for (int i = 0; i < 400; ++i) {
        // Only the 429 answers are counted. The exact number is left open, since it can vary with
        // the speed of the machine: at least 101 of the 400 have to be refused.
        refused += client.Request("GET", "/api/session", {}, joined.token).status == 429 ? 1 : 0;
    }
    EXPECT_GT(refused, 100);
}

// The x of every row is 1.23: neither as a field nor as a replay's x line in any byte the pages
// were sent, headers included; the server's logs hold it.
TEST_F(StudyServerTest, XIsInNoByteAClientReceivedAndEachLogIsItsRecordsReplay) {
    Serve(QStringLiteral("1"), QStringLiteral("active,yoked,random"));
    std::string received;
    // The three run one after the other to the end. By the time the second worker joins, the
    // active partner is done, so the yoked row is free to be given out.
    for (const char* worker : {"a", "b", "c"}) {
        serve::HttpClient client = Client();
        serve::PageRunOptions options;
        options.realTime = false;
        options.joinQuery = std::string("workerId=") + worker;
        const serve::PageRun run = serve::RunPage(client, options);
        EXPECT_TRUE(run.complete) << run.problem;
        received += client.received();
        received += client.Request("GET", "/").body;
    }
    // Keeps the searches below from passing on an empty text.
    EXPECT_GT(received.size(), 1000u);
    // Three forms are looked for: the line as a log writes it, a JSON field named x, and the value
    // at the end of a quoted string.
    EXPECT_EQ(received.find("x 1.23"), std::string::npos);
    EXPECT_EQ(received.find("\"x\""), std::string::npos);
    EXPECT_EQ(received.find("1.23\""), std::string::npos);
    for (const StudyParticipant& p : made_.participants) {
        const QString log = ParticipantLogPath(study(), p.id, 1);
        ASSERT_TRUE(QFileInfo::exists(log)) << p.id.toStdString();
        // The counterpart of the searches above: the value was in use in each trial, so its
        // absence from the answers means something.
        EXPECT_TRUE(test::ReadFile(log).contains("x 1.23")) << "the server's log holds x";
    }
}

TEST_F(StudyServerTest, ThePlanItHandsThePageHoldsToThePlanSchema) {
    Serve(QStringLiteral("1"), QStringLiteral("active,yoked,random"));
    const QJsonObject schema = test::PageSchema("plan.schema.json");
    serve::HttpClient client = Client();
    int replays = 0;
    // Neither worker runs a trial, so the yoked row keeps waiting for its partner. The second
    // worker therefore gets the random row, which needs no finished partner.
    for (const char* worker : {"workerId=a", "workerId=b"}) {
        const Joined joined = Join(client, worker);
        ASSERT_EQ(joined.status, 200) << worker;
        const serve::ClientAnswer a = client.Request("GET", "/api/plan", {}, joined.token);
        ASSERT_EQ(a.status, 200);
        const QJsonObject plan =
            QJsonDocument::fromJson(QByteArray::fromStdString(a.body)).object();
        // An empty list means that the plan meets the servedPlan part of the schema.
        EXPECT_EQ(test::SchemaProblems(schema, QStringLiteral("servedPlan"), plan), QStringList())
            << a.body;
        // Not the site's plan: that one has the trials' x.
        EXPECT_FALSE(test::SchemaProblems(schema, QString(), plan).isEmpty());
        for (const QJsonValue& t : plan.value(QStringLiteral("trials")).toArray()) {
            // Counted over both plans: the active participant's trial adds 0 and the random
            // participant's 1.
            replays += t.toObject().value(QStringLiteral("replay")).toBool() ? 1 : 0;
        }
    }
    EXPECT_EQ(replays, 1);  // the random participant's trial watches its replay
}

// Study status follows a web participant as the page sends its inputs.
TEST_F(StudyServerTest, StatusShowsAWebSessionUnderWayWithItsLastInput) {
    Serve(QStringLiteral("1"), QStringLiteral("active"));
    serve::HttpClient client = Client();
    const Joined joined = Join(client, "PROLIFIC_PID=live");
    ASSERT_EQ(client.Request("POST", "/api/trial", R"({"trial":1})", joined.token).status, 200);
    // Taken after the trial is opened and before any input, so the session has a start time but no
    // last input yet.
    const QString before = StatusOf(joined.participant);
    EXPECT_TRUE(before.contains(u"running")) << before.toStdString();
    EXPECT_TRUE(before.contains(u"on the web since 20")) << before.toStdString();
    EXPECT_TRUE(before.contains(u"last input none yet")) << before.toStdString();
    ASSERT_EQ(client
                  .Request("POST", "/api/inputs",
                           R"({"trial":1,"batch":1,"inputs":"open 0\nwheel 40 2\n"})", joined.token)
                  .status,
              200);
    const QString after = StatusOf(joined.participant);
    // The time itself changes with each run, so only its form is checked: date, time, and a Z or
    // an offset, followed by the trial the input belongs to.
    EXPECT_TRUE(std::regex_search(
        after.toStdString(), std::regex("last input 20[0-9-]+T[0-9:.]+[-+Z][0-9:]* in trial 1")))
        << after.toStdString();
}

// The yoked row runs after its partner's session: how long after, in status and trials.csv.
TEST_F(StudyServerTest, AYokedSessionsDelayAfterItsPartnersEndIsInStatusAndTrialsCsv) {
    Serve(QStringLiteral("1"), QStringLiteral("active,yoked"));
    // The partner has to finish first; otherwise the yoked join would find no row.
    ASSERT_TRUE(RunWorker("PROLIFIC_PID=partner").complete);
    ASSERT_TRUE(RunWorker("PROLIFIC_PID=yoked").complete);
    // The group captures the seconds with three decimals: "began 0.412 s after P001's end" would
    // give 0.412.
    const std::regex began("began ([0-9]+\\.[0-9]{3}) s after P001's end");
    std::smatch said;
    // Kept in a variable because the match points into this text and is read again further down.
    const std::string status = StatusOf(QStringLiteral("P002")).toStdString();
    ASSERT_TRUE(std::regex_search(status, said, began)) << status;
    // Both sessions run at once without human pace, so a minute is ample; a larger figure would
    // mean a wrong starting point or unit.
    EXPECT_LT(std::stod(said[1].str()), 60.0);
    EXPECT_FALSE(StatusOf(QStringLiteral("P001")).contains(u"began")) << "P001 is not yoked";
    Findings findings;
    const std::vector<StudyTrials> read = ReadStudyTrials(study(), made_.participants, findings);
    ASSERT_EQ(read.size(), 2u);
    for (const StudyTrials& t : read) {
        const QList<QByteArray> lines = StudyTrialsRows(t, study(), true).split('\n');
        const QList<QByteArray> header = lines[0].trimmed().split(',');
        ASSERT_EQ(header.last(), "yoked_delay_s");
        // value() gives an empty cell if the row is shorter than the header, where indexing would
        // be out of range.
        const QByteArray cell = lines[1].trimmed().split(',').value(header.size() - 1);
        // The table must hold the same digits as the status line for P002, and nothing for P001,
        // which has no partner to wait for.
        EXPECT_EQ(cell.toStdString(), t.participant.id == u"P002" ? said[1].str() : "");
    }
}

// Silent past --abandon-after: the session ends incomplete, its folder whole goes aside and
// the row goes to the next worker; the one who left is told it is over, nothing counts twice.
TEST_F(StudyServerTest, APageSilentPastTheAbandonTimeLeavesItsRowToTheNextWorker) {
    Serve(QStringLiteral("1"), QStringLiteral("active"),
          [](StudyServerOptions& o) { o.abandonAfter = std::chrono::seconds(0); });
    serve::HttpClient client = Client();
    const Joined gone = Join(client, "PROLIFIC_PID=gone");
    ASSERT_EQ(gone.participant, QStringLiteral("P001"));
    ASSERT_EQ(client.Request("POST", "/api/trial", R"({"trial":1})", gone.token).status, 200);
    ASSERT_EQ(client
                  .Request("POST", "/api/inputs",
                           R"({"trial":1,"batch":1,"inputs":"open 0\nwheel 40 2\n"})", gone.token)
                  .status,
              200);
    // Lets some time pass after the last input, so the silence is longer than zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QStringList said;
    // The test calls the check itself; it returns how many sessions it ended.
    EXPECT_EQ(server_->LeaveSilentSessions(&said), 1);
    EXPECT_TRUE(said.join(u' ').contains(u"is offered again")) << said.join(u' ').toStdString();
    // The 1 is the number of the left session for this row: the folder is left/P001-1, as the
    // status line names it below.
    const QString aside = LeftWebSessionFolder(study(), QStringLiteral("P001"), 1);
    // The folder was moved, not copied: the row has none until the next worker joins.
    EXPECT_FALSE(QFileInfo::exists(ParticipantFolder(study(), QStringLiteral("P001"))));
    QString problem;
    const WebSessionState left =
        ReadWebSession(aside + QStringLiteral("/web-session.json"), &problem);
    EXPECT_EQ(left.status, QStringLiteral("left")) << problem.toStdString();
    // The partial trial's log and input record are kept, each hashed in its run record.
    const QString record = aside + QStringLiteral("/P001-trial1.inputs.txt");
    EXPECT_EQ(test::ReadFile(record), "boundary-lab inputs 1\nopen 0\nwheel 40 2\n");
    const QByteArray runRecord = test::ReadFile(aside + QStringLiteral("/P001.run.json"));
    // The hashes are worked out from the files where they now lie, so this also shows that the
    // move left their contents as they were recorded.
    EXPECT_TRUE(runRecord.contains(RunRecord::Sha256Of(record).toUtf8())) << runRecord.data();
    EXPECT_TRUE(runRecord.contains(
        RunRecord::Sha256Of(aside + QStringLiteral("/P001-trial1.txt")).toUtf8()));
    // The one who left gets no row and writes nothing; the next worker gets theirs afresh.
    EXPECT_EQ(Join(client, "PROLIFIC_PID=gone").status, 410);
    // The old token is still known, so the page that went silent can ask and learn how its session
    // ended, though a new join with that id gets 410.
    EXPECT_EQ(client.Request("GET", "/api/session", {}, gone.token).status, 200);
    const serve::PageRun next = RunWorker("PROLIFIC_PID=next");
    ASSERT_TRUE(next.complete) << next.problem;
    // The next worker's whole run must not touch what was set aside: its session file still says
    // left exactly once.
    EXPECT_EQ(test::ReadFile(aside + QStringLiteral("/web-session.json")).count("\"left\""), 1);
    // A completed session is not abandoned, even with a limit of zero seconds.
    EXPECT_EQ(server_->LeaveSilentSessions(), 0);
    const QString status = StatusOf(QStringLiteral("P001"));
    EXPECT_TRUE(status.contains(u"done")) << status.toStdString();
    EXPECT_TRUE(status.contains(u"left on the web before, kept in left/P001-1"))
        << status.toStdString();
    Findings findings;
    const std::vector<StudyTrials> read = ReadStudyTrials(study(), made_.participants, findings);
    // The folder set aside is not read as a second participant; it shows up as the one warning
    // instead.
    ASSERT_EQ(read.size(), 1u) << "P001 counted once";
    EXPECT_EQ(findings.warnings(), 1);
    EXPECT_TRUE(findings.all().front().Text().contains(u"kept aside"));
}

// Stopped after a left session's record but before its folder went aside: the restarted server
// sets it aside, and its row runs again.
TEST_F(StudyServerTest, ALeftSessionStillInItsRowIsSetAsideOnRestart) {
    Serve(QStringLiteral("1"), QStringLiteral("active"));
    serve::HttpClient client = Client();
    ASSERT_EQ(Join(client, "PROLIFIC_PID=gone").participant, QStringLiteral("P001"));
    // The service goes before the server, because its handler calls into it.
    service_.reset();
    server_.reset();  // its run lock let go, as a kill lets it go
    const QString path = WebSessionPath(study(), QStringLiteral("P001"));
    QString problem;
    WebSessionState state = ReadWebSession(path, &problem);
    // Builds the halfway state by hand: the session file already says left while the folder is
    // still in the row's place.
    state.status = QStringLiteral("left");
    test::WriteFile(path, WebSessionJson(state));
    // A second server over the same folder, without a site or HTTP: restoring needs only the
    // study.
    StudyServerOptions options;
    options.studyFolder = study();
    StudyServer again(options, made_.participants);
    // An empty answer means that the study was restored without a problem.
    EXPECT_TRUE(again.Restore().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ParticipantFolder(study(), QStringLiteral("P001"))));
    EXPECT_TRUE(QFileInfo::exists(LeftWebSessionFolder(study(), QStringLiteral("P001"), 1) +
                                  QStringLiteral("/web-session.json")));
    // With its folder gone the row counts as not run, so it can be given out again.
    EXPECT_EQ(StateOf(study(), made_.participants[0], made_.participants),
              ParticipantState::NotRun);
}

TEST_F(StudyServerTest, ParticipantsWithoutAnIdAreBoundedWhileTheirsRun) {
    // Four rows and a limit of two: when the third worker without an id is refused, two rows are
    // still free, so the refusal comes from the limit and not from a full study.
    Serve(QStringLiteral("4"), QStringLiteral("active"),
          [](StudyServerOptions& o) { o.maxWithoutId = 2; });
    serve::HttpClient client = Client();
    EXPECT_EQ(Join(client, "").status, 200);
    EXPECT_EQ(Join(client, "").status, 200);
    // Sent directly and not through Join, which keeps only the status and the token; the text of
    // the refusal is needed here.
    const serve::ClientAnswer third = client.Request("POST", "/api/join");
    EXPECT_EQ(third.status, 429);
    EXPECT_NE(third.body.find("without an id of a panel"), std::string::npos) << third.body;
    EXPECT_EQ(Join(client, "PROLIFIC_PID=with").status, 200) << "a panel's worker still joins";
    // Two without an id and one with make three folders; the refused join must leave none behind.
    EXPECT_EQ(
        QDir(study() + QStringLiteral("/data")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
        3);
}

}  // namespace
