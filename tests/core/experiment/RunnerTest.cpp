/*
 * Runs whole experiment scripts through RunExperiment with a host that only notes what it is asked
 * to do, then compares the notes in order. RunTrial returns at once, so the trials follow one
 * another without a window or a subject. Besides the normal sequence, the tests cover scripts with
 * no trials or with unused text, and failures before and during a run.
 */
#include "core/experiment/Runner.h"

#include "TestSupport.h"

#include <QStringList>

using namespace bl;

namespace {

class RecordingHost : public RunnerHost {
  public:
    void MoveStartScreenAway() override { events << QStringLiteral("away"); }
    void RestoreStartScreen() override { events << QStringLiteral("back"); }
    void RunTrial(const TrialParameters& parameters, int, int) override {
        // The log's name is noted as the script gives it, backslash included; the two numbers are
        // ignored.
        events << QStringLiteral("%1 %2").arg(parameters.IsActive() ? u"active" : u"passive",
                                              QString::fromLatin1(parameters.logFile));
    }
    void ShowMessage(const QString& text) override { events << QStringLiteral("msg ") + text; }
    void EndProgram() override { events << QStringLiteral("end"); }
    QStringList events;
};

TEST(Runner, RunsEachTrialWithTheMessageBetweenTrialsOnly) {
    RecordingHost host;
    RunExperiment(test::Data("worked-example.txt"), host, nullptr);
    const QString msg = QStringLiteral("msg ") + QLatin1String(kBetweenTrialsMessage);
    EXPECT_EQ(host.events,
              (QStringList{QStringLiteral("away"), QStringLiteral("active \\s01-active.txt"), msg,
                           QStringLiteral("passive \\s01-passive.txt"), QStringLiteral("end")}));
}

TEST(Runner, AScriptOfNoTrialsPutsTheStartScreenBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none.txt"));
    test::WriteFile(path, "0\r\n");
    RecordingHost host;
    RunExperiment(path, host, nullptr);
    // No "end" follows: with no trials the program is not told to end.
    EXPECT_EQ(host.events, (QStringList{QStringLiteral("away"), QStringLiteral("back"),
                                        QStringLiteral("msg ") + QLatin1String(kNoTrialsMessage)}));
}

TEST(Runner, OneTrialAndExtraBlocksNeverRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.txt"));
    // The first line counts one trial, so reading stops before the second block and its 40000, too
    // large for a signed 16-bit integer, does no harm.
    test::WriteFile(path,
                    "1\r\n\r\nActive\r\n\\a.txt\r\n\r\n1\r\n0\r\n1\r\n1\r\n1\r\n"
                    "\r\nActive\r\n\\b.txt\r\n\r\n1\r\n0\r\n40000\r\n");
    RecordingHost host;
    RunExperiment(path, host, nullptr);
    EXPECT_EQ(host.events, (QStringList{QStringLiteral("away"), QStringLiteral("active \\a.txt"),
                                        QStringLiteral("end")}));
}

TEST(Runner, FailuresBeforeTheFirstTrialLeaveTheStartScreen) {
    RecordingHost host;
    EXPECT_RUNTIME_ERROR(RunExperiment(QString(), host, nullptr), ErrorKind::FileNotFound,
                         u"empty");
    // Not even "away" is noted: the script is opened before the start screen moves.
    EXPECT_TRUE(host.events.isEmpty());
}

TEST(Runner, AShortScriptFailsAfterTheTrialsBeforeIt) {
    RecordingHost host;
    EXPECT_RUNTIME_ERROR(RunExperiment(test::Data("short-lf.txt"), host, nullptr),
                         ErrorKind::InputPastEndOfFile, u"trial 3 needs lines 20 to 28");
    EXPECT_EQ(host.events.size(), 5);  // away, trial 1, message, trial 2, message
}

}  // namespace
