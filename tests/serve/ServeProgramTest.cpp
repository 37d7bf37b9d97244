// study serve as a program: killed with SIGKILL in the middle of a trial and started again, it
// rebuilds the trial from its input record and the page goes on where it was acknowledged.

#include "core/study/StudyInit.h"
#include "core/study/StudyRun.h"
#include "core/study/StudyWeb.h"
#include "kernel/browser/BrowserTrial.h"
#include "serve/PageClient.h"

#include "FileSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <thread>

using namespace bl;

namespace {

// Runs the program as a child process for as long as the object lives. The constructor returns
// once the child has said it is serving, has ended, or has used up the wait, so a failed start
// shows up in the first request and not here.
class Server {
  public:
    Server(const QString& study, const QString& web, uint16_t port) {
        process_.start(
            QStringLiteral(BL_APP_PATH),
            {QStringLiteral("study"), QStringLiteral("serve"), study, QStringLiteral("--web"), web,
             QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)});
        // It makes the site first: on a loaded machine (the whole suite at once, sanitizers on)
        // that may take a while.
        for (int i = 0; i < 1200 && !process_.readAllStandardOutput().contains("serving") &&
                        process_.state() != QProcess::NotRunning;
             ++i) {
            // No event loop runs here, so this wait is what lets QProcess take in output and
            // notice an exit. 1200 rounds of at most 100 ms make a limit of two minutes.
            process_.waitForReadyRead(100);
        }
    }
    // Asks for an orderly end and gives it ten seconds. After Kill the process is no longer
    // running and nothing is left to do.
    ~Server() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(10000);
        }
    }
    // SIGKILL cannot be caught, so the server gets no chance to flush or tidy up. Waiting for the
    // end matters: the next server needs the same port and the same study folder.
    void Kill() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(10000);
    }

  private:
    QProcess process_;
};

TEST(ServeProgramTest, KilledMidTrialAndStartedAgainItGoesOnFromTheRecord) {
    // Declared first and so destroyed last, after the servers that write into it have ended.
    QTemporaryDir dir;
    const QString study = dir.filePath(QStringLiteral("study"));
    StudyInitArguments arguments;
    arguments.participants = QStringLiteral("1");
    arguments.conditions = QStringLiteral("active");
    arguments.nq = QStringLiteral("2");
    arguments.nmaxblock = QStringLiteral("3");
    QString problem;
    MakeStudyFolder(study, *ReadStudyInit(arguments, &problem));
    const QString web = dir.filePath(QStringLiteral("web"));
    QDir().mkpath(web);
    test::WriteFile(web + QStringLiteral("/boundary-kernel.js"), "kernel");
    test::WriteFile(web + QStringLiteral("/index.html"), "page");
    // The port has to be known before the start and be the same for both servers. It lies from
    // 30000 to 49999: process 45000 gets 35000. Deriving it from the process id keeps test
    // programs running side by side mostly apart.
    const uint16_t port = static_cast<uint16_t>(30000 + ::getpid() % 20000);

    // The "2" and "3" equal the nq and nmaxblock given to the study above; the played inputs have
    // to fit the trial the server opens.
    serve::TrialPlanFields fields{false, "0.1", "2", "3", "0", ""};
    const std::vector<serve::PageBatch> batches = serve::PlayTrialAsPage(fields, 7);
    // At least 7 batches make half at least 3, so there is a batch to resend and there are some
    // left to send after the restart.
    ASSERT_GT(batches.size(), 6u);
    const std::size_t half = batches.size() / 2;
    std::string token;
    // Batches are numbered from 1, so index k goes out as k + 1. A JSON string may not hold a raw
    // line break, so each becomes a backslash and an n. The token is captured by reference because
    // the join fills it in later.
    const auto send = [&](serve::HttpClient& client, std::size_t k) {
        const std::string body =
            "{\"trial\":1,\"batch\":" + std::to_string(k + 1) + ",\"inputs\":" + "\"" +
            std::regex_replace(batches[k].lines, std::regex("\n"), "\\n") + "\"}";
        return client.Request("POST", "/api/inputs", body, token);
    };
    {
        Server server(study, web, port);
        serve::HttpClient client("127.0.0.1", port);
        token = serve::JsonField(client.Request("POST", "/api/join?PROLIFIC_PID=k9").body, "token");
        // The trial has to be open before its inputs are sent.
        ASSERT_EQ(client.Request("POST", "/api/trial", R"({"trial":1})", token).status, 200);
        for (std::size_t k = 0; k < half; ++k) {
            ASSERT_EQ(send(client, k).status, 200);
        }
        server.Kill();
    }
    const QString log = ParticipantLogPath(study, QStringLiteral("P001"), 1);
    // Read between the two servers: what the log held at the kill has to remain its beginning.
    const QByteArray logAtKill = test::ReadFile(log);
    Server again(study, web, port);
    // A new connection with the old token: the restarted server has to know the session from the
    // disk.
    serve::HttpClient client("127.0.0.1", port);
    // The page sends its last batch again, not knowing whether it arrived: acknowledged as it was.
    const serve::ClientAnswer resent = send(client, half - 1);
    EXPECT_EQ(resent.status, 200) << resent.body;
    // With 8 batches half is 4: index 3 goes out again as batch 4, and the answer must still be 4.
    EXPECT_EQ(serve::JsonField(resent.body, "acknowledged"), std::to_string(half));
    EXPECT_TRUE(test::ReadFile(log).startsWith(logAtKill));
    for (std::size_t k = half; k < batches.size(); ++k) {
        ASSERT_EQ(send(client, k).status, 200) << k;
    }
    EXPECT_EQ(serve::JsonField(client.Request("GET", "/api/session", {}, token).body, "status"),
              "complete");
    // The log is the one its record plays to, as if the server had never stopped.
    PageBlock block;
    const QByteArray record = test::ReadFile(InputRecordPath(log));
    const std::vector<QList<QByteArray>> blocks =
        PlanBlocks(test::ReadFile(ParticipantScriptPath(study, QStringLiteral("P001"))));
    // The script's first block holds the values the trial ran with, in its fields 4 to 8. They
    // come from the script, not from the fields above, so the replay uses what the server itself
    // used.
    block.condition = "Active";
    block.x = blocks[0][4].toStdString();
    block.epsilon = blocks[0][5].toStdString();
    block.Nq = blocks[0][6].toStdString();
    block.Nmaxblock = blocks[0][7].toStdString();
    block.delta = blocks[0][8].toStdString();
    EXPECT_EQ(PlayInputRecord(SettingsOfBlock(block), record.toStdString()).log,
              test::ReadFile(log).toStdString());
    // The restarted server has to go on in the same log; no second file with .1 after its name may
    // appear beside it.
    EXPECT_FALSE(QFileInfo::exists(log + QStringLiteral(".1")));
}

}  // namespace
