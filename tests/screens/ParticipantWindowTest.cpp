#include "core/study/StudyRun.h"
#include "screens/ParticipantWindow.h"

#include "FileSupport.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace bl;

// The participant window: who may run now is filled in; who may not cannot be run.
class ParticipantWindowTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void itOffersTheNextAndRefusesWhoMayNotRun() {
        QTemporaryDir dir;
        StudyDesignOptions options;
        options.perCondition = 1;
        const std::vector<StudyParticipant> all = DesignStudy(options);
        {
            ParticipantWindow window(dir.path(), all, false);
            QCOMPARE(window.chosenId(), QStringLiteral("P001"));
            QVERIFY(window.conditionLabel()->text().startsWith(QStringLiteral("active")));
            QVERIFY(window.runButton()->isEnabled());
            window.idEdit()->setText(QStringLiteral("P002"));  // yoked to P001, not done
            QVERIFY2(window.conditionLabel()->text().contains(QStringLiteral("P001 runs first")),
                     qPrintable(window.conditionLabel()->text()));
            QVERIFY(!window.runButton()->isEnabled());
            window.idEdit()->setText(QStringLiteral("nobody"));
            QVERIFY(!window.runButton()->isEnabled());
        }
        // P001 has run: P002 is next, and P001 is not run again without --rerun.
        QDir().mkpath(ParticipantFolder(dir.path(), QStringLiteral("P001")));
        test::WriteFile(ParticipantLogPath(dir.path(), QStringLiteral("P001"), 1),
                        "start\r\nend\r\n");
        ParticipantWindow window(dir.path(), all, false);
        QCOMPARE(window.chosenId(), QStringLiteral("P002"));
        QVERIFY(window.conditionLabel()->text().contains(QStringLiteral("watching P001")));
        QVERIFY(window.runButton()->isEnabled());
        window.idEdit()->setText(QStringLiteral("P001"));
        QVERIFY(window.conditionLabel()->text().contains(QStringLiteral("has run already")));
        QVERIFY(!window.runButton()->isEnabled());
        ParticipantWindow rerun(dir.path(), all, true);
        rerun.idEdit()->setText(QStringLiteral("P001"));
        QVERIFY(rerun.runButton()->isEnabled());
    }
};

QTEST_MAIN(ParticipantWindowTest)
#include "ParticipantWindowTest.moc"
