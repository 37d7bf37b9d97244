/*
 * Checks how a participant's session is prepared before it runs, on a fresh study folder made for
 * each test. The fixture designs the study in a temporary directory, and the tests pass its
 * participant table to PrepareSession together with a run lock they own. They then compare the
 * returned SessionReady with the files on disk, both when a session is granted and when it is
 * refused.
 */
#include "core/study/RunLocks.h"
#include "core/study/StudySession.h"

#include "core/study/StudyInit.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

using namespace bl;

namespace {

// A study of one participant a condition, as study init designs it.
class StudySessionTest : public ::testing::Test {
  protected:
    StudySessionTest() {
        StudyInitArguments arguments;
        arguments.participants = QStringLiteral("1");
        QString problem;
        made = MakeStudyFolder(folder(), *ReadStudyInit(arguments, &problem));
    }
    QString folder() const { return dir.filePath(QStringLiteral("study")); }
    // The lock belongs to the caller, so its scope decides how long it outlives the call; the
    // session is always 1.
    SessionReady Prepare(const QString& id, bool rerun, ParticipantRunLock& lock) {
        return PrepareSession(folder(), made.participants, id, 1, rerun, QStringLiteral("A. B."),
                              lock);
    }

    QTemporaryDir dir;
    StudyFolderMade made;
};

TEST_F(StudySessionTest, ASessionIsWrittenReadyToRun) {
    ParticipantRunLock lock;
    const SessionReady ready = Prepare(QStringLiteral("P001"), false, lock);
    ASSERT_TRUE(ready.problem.isEmpty()) << ready.problem.toStdString();
    EXPECT_EQ(ready.participant->id, u"P001");
    EXPECT_EQ(ready.home, SessionFolder(folder(), QStringLiteral("P001"), 1));
    EXPECT_TRUE(QFileInfo::exists(ready.record.script)) << ready.record.script.toStdString();
    EXPECT_EQ(ready.record.experimenter, u"A. B.");
    EXPECT_TRUE(test::ReadFile(ready.sessionPath).contains("\"experimenter\": \"A. B.\""));
    EXPECT_TRUE(ready.keptAside.isEmpty());
}

TEST_F(StudySessionTest, AParticipantBegunIsRefusedAndARerunKeepsTheEarlierRecord) {
    {
        // This lock is destroyed with the block, so the attempts below do not meet it still held.
        ParticipantRunLock lock;
        ASSERT_TRUE(Prepare(QStringLiteral("P001"), false, lock).problem.isEmpty());
    }
    ParticipantRunLock again;
    const SessionReady refused = Prepare(QStringLiteral("P001"), false, again);
    EXPECT_FALSE(refused.problem.isEmpty());
    EXPECT_EQ(refused.participant, nullptr);
    // Read before the rerun, which puts a new session.json in its place; the copy kept as
    // session.json.1 must match these bytes.
    const QByteArray before = test::ReadFile(SessionPath(folder(), QStringLiteral("P001")));
    const SessionReady rerun = Prepare(QStringLiteral("P001"), true, again);
    ASSERT_TRUE(rerun.problem.isEmpty()) << rerun.problem.toStdString();
    EXPECT_TRUE(rerun.keptAside.contains(QStringLiteral("session.json as session.json.1")))
        << rerun.keptAside.join(u'|').toStdString();
    EXPECT_EQ(test::ReadFile(QFileInfo(rerun.sessionPath).absolutePath() +
                             QStringLiteral("/session.json.1")),
              before);
}

TEST_F(StudySessionTest, AYokedParticipantWaitsForTheirPartner) {
    ParticipantRunLock lock;
    const SessionReady ready = Prepare(QStringLiteral("P002"), false, lock);  // yoked to P001
    EXPECT_FALSE(ready.problem.isEmpty());
    // P001 has not run here, and a refusal must leave no session file behind for P002.
    EXPECT_FALSE(QFileInfo::exists(SessionPath(folder(), QStringLiteral("P002"))));
}

}  // namespace
