/*
 * Runs the built program as a child process in a temporary folder and judges it from outside, by
 * its exit status, its output and the files it leaves. Most tests write a script or create a
 * study, start the program on Qt's offscreen platform, wait for it with a time limit, and read
 * logs, JSON records, tables or PDFs back. Tests that interrupt a run first wait for a sign on
 * disk or in the output that the run has got far enough. The statuses expected are 0 for success,
 * 1 for an error, 2 for wrong usage, 3 for an abort, 4 for a missing display, and 128 plus the
 * signal number.
 */
#include "core/common/RuntimeError.h"
#include "core/experiment/Runner.h"
#include "screens/FatalErrors.h"
#include "screens/StimulusPicture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <map>
#include <memory>

#include <signal.h>
#include <sys/stat.h>

#include "ScriptBuilder.h"
#include "TrialPlay.h"

#include <QTemporaryDir>
#include <QTest>

using namespace bl;
using namespace bl::test;
using bl::test::SmallDisk;

// The program as a process: how errors and signals end a run, and what the error window shows.
class ProgramTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Calls the loader in this process and tells three failures apart by their error codes: 481
    // for a file that is there but is no picture, 53 for a missing file in an existing folder, and
    // 76 when the folder itself is missing.
    void picturesThatCannotBeLoaded() {
        QTemporaryDir home;
        QDir().mkpath(home.filePath(QStringLiteral("images")));
        WriteFile(home.filePath(QStringLiteral("images/w_0.00.jpg")), "not a picture");
        // Turns the outcome of a load into a pair of code and message. A load that throws nothing
        // gives code 0, which matches none of the expected codes, so a picture that loads by
        // mistake fails the test too.
        const auto kindOf = [](const QString& path) {
            try {
                LoadStimulusPicture(path);
            } catch (const RuntimeError& error) {
                return std::pair{error.code(), MessageOf(error)};
            }
            return std::pair{0, QString()};
        };
        const auto [invalid, invalidText] =
            kindOf(home.filePath(QStringLiteral("images/w_0.00.jpg")));
        QCOMPARE(invalid, 481);
        QVERIFY2(invalidText.startsWith(QStringLiteral("Invalid picture: stimulus picture ")),
                 qPrintable(invalidText));
        QCOMPARE(kindOf(home.filePath(QStringLiteral("images/w_0.05.jpg"))).first, 53);
        QCOMPARE(kindOf(home.filePath(QStringLiteral("none/w_0.05.jpg"))).first, 76);
    }

    // --start checks first: an error ends the program with status 1 before any log or run
    // record is written, naming the file and line; the run-time error it spares is not reached.
    void aCheckErrorEndsAStartFromTheCommandLineBeforeAnyLog_data() {
        // The columns are the log name written into the script, whether the stimulus pictures
        // exist, and the message expected on stderr, where %1 stands for the temporary folder.
        // Each row breaks one thing only, so that the message can come from nothing else.
        QTest::addColumn<QByteArray>("logName");
        QTest::addColumn<bool>("withPictures");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing picture")
            << QByteArray("\\s.txt") << false
            << QStringLiteral(
                   "%1/images/w_0.00.jpg: error: stimulus picture for the value text "
                   "\"0.00\": it does not exist.");
        QTest::newRow("missing log folder")
            << QByteArray("\\no-such\\s.txt") << true
            << QStringLiteral(
                   "%1/run.txt:4: error: the folder of the log %1/no-such/s.txt does "
                   "not exist.");
    }
    void aCheckErrorEndsAStartFromTheCommandLineBeforeAnyLog() {
        QFETCH(QByteArray, logName);
        QFETCH(bool, withPictures);
        QFETCH(QString, message);
        QTemporaryDir home;
        QDir().mkpath(home.filePath(QStringLiteral("images")));
        if (withPictures) {
            WriteTestPictures(home.path());
        }
        QProcess app;
        StartRun(app, home.path(), logName);
        QVERIFY(app.waitForFinished(30000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
        QVERIFY2(errors.contains(message.arg(home.path())), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("was not started")), qPrintable(errors));
        // run.txt was written by the test itself, so finding it alone shows that the refused start
        // left neither a log nor a run record behind.
        QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList{QStringLiteral("run.txt")});
    }

    // What vanishes after the check still ends the run where it is needed, as a run-time
    // error, with every line of the trials before on disk and the run record saying so.
    void aReplayThatVanishesDuringTheRunEndsItAtItsTrial() {
        // The replay has to exist when the script is checked at the start and be gone when trial 2
        // needs it. The appearance of trial 1's log marks the time between the two. The run uses
        // --visual so that trial 1 is played in real windows and lasts long enough for the file to
        // be removed.
        QTemporaryDir home;
        WriteTestPictures(home.path());
        const QString replay = home.filePath(QStringLiteral("r.txt"));
        WriteFile(replay,
                  "x 1\r\nepsilon 0\r\nNq 1\r\nNmaxblock 1\r\ndelta 1\r\n"
                  "query 0.10 0 20\r\nend\r\n");
        const QString script = home.filePath(QStringLiteral("run.txt"));
        WriteFile(script,
                  Script({Active("\\a.txt", 0, 0, 1, 1, 1), Passive("\\p.txt", "\\r.txt")}));
        const QString out = home.filePath(QStringLiteral("out"));
        QProcess app;
        app.setProcessEnvironment(Offscreen());
        app.start(QStringLiteral(BL_APP_PATH),
                  {QStringLiteral("simulate"), QStringLiteral("--visual"), QStringLiteral("--home"),
                   home.path(), QStringLiteral("--out"), out, script});
        // The first trial is under way: the replay of the second goes.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out + QStringLiteral("/a.txt")), 30000);
        QVERIFY(QFile::remove(replay));
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("Run-time error 53: File not found: replay script "
                                                "%1 does not exist")
                                     .arg(replay)),
                 qPrintable(errors));
        // The last line "end" shows that trial 1 was finished and its log completed before the
        // error of trial 2 ended the run.
        QCOMPARE(Lines(out + QStringLiteral("/a.txt")).last(), QStringLiteral("end"));
        const QJsonObject record = ReadRecord(out + QStringLiteral("/run.run.json"));
        QCOMPARE(record[u"status"].toString(), QStringLiteral("ended by a run-time error"));
        QCOMPARE(record[u"exit_status"].toInt(), 1);
        const QJsonArray trials = record[u"trials"].toArray();
        // The failed trial has an entry of its own although its replay could not be read, so the
        // record tells which trial the run ended at.
        QCOMPARE(trials.size(), 2);
        QCOMPARE(trials[0][u"end"].toString(), QStringLiteral("Nmaxblock reached"));
        QCOMPARE(trials[1][u"end"].toString(), QStringLiteral("ended by a run-time error"));
    }

    // The signal number is used twice, to send the signal and to work out the exit status: SIGHUP
    // (1) gives 129, SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    void signalsEndTheRunWithTheLogClosedAsItStands_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << SIGTERM << QStringLiteral("SIGTERM");
        QTest::newRow("SIGINT") << SIGINT << QStringLiteral("SIGINT");
        QTest::newRow("SIGHUP") << SIGHUP << QStringLiteral("SIGHUP");
    }
    // Interrupts a trial that has just begun and checks four things that must agree: the exit
    // status, the message on stderr, the log as it stood, and the run record.
    void signalsEndTheRunWithTheLogClosedAsItStands() {
        QFETCH(int, signal);
        QFETCH(QString, name);
        QTemporaryDir home;
        WriteTestPictures(home.path());
        const QString log = home.filePath(QStringLiteral("s.txt"));
        // An earlier subject's log of the same name is kept aside, not emptied.
        WriteFile(log, "start\r\nx 1\r\n");
        QProcess app;
        StartRun(app, home.path(), "\\s.txt");
        // Six lines are the header of a new log: start, x, epsilon, Nq, Nmaxblock and delta. The
        // earlier log has two lines, so it cannot satisfy the wait; reaching six means that it was
        // moved aside and that the new trial has started.
        QTRY_COMPARE_WITH_TIMEOUT(Lines(log).size(), 6, 20000);
        ::kill(static_cast<pid_t>(app.processId()), signal);
        QVERIFY(app.waitForFinished(20000));
        // NormalExit means that the program caught the signal and exited by itself. Had the signal
        // killed it, Qt would report CrashExit and the log and record could not have been closed
        // in order.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 128 + signal);
        const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("kept the earlier log s.txt as s.txt.1")),
                 qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("the run was ended by %1 (signal %2); the trial "
                                                "log %3 is closed as it stood")
                                     .arg(name, QString::number(signal), log)),
                 qPrintable(errors));
        QCOMPARE(Lines(log).size(), 6);  // the header, no "end"
        QCOMPARE(ReadFile(log + QStringLiteral(".1")), QByteArray("start\r\nx 1\r\n"));
        // The run record says how the run ended.
        const QJsonObject record = ReadRecord(home.filePath(QStringLiteral("run.run.json")));
        QCOMPARE(record[u"status"].toString(), QStringLiteral("ended by a signal"));
        QCOMPARE(record[u"exit_status"].toInt(), 128 + signal);
        QVERIFY(record[u"message"].toString().contains(name));
        const QJsonObject trial = record[u"trials"].toArray().first().toObject();
        QCOMPARE(trial[u"end"].toString(), QStringLiteral("ended by a signal"));
        // Files named relative to the record's folder, so that the record travels with it.
        QCOMPARE(trial[u"log"].toString(), QStringLiteral("s.txt"));
        QCOMPARE(trial[u"kept_earlier_log"].toString(), QStringLiteral("s.txt.1"));
        // The hash in the record must match the bytes on disk now, so the record has to be written
        // after the last write to the log.
        QCOMPARE(trial[u"log_sha256"].toString(), Sha256(log));
        QVERIFY(!record[u"simulated"].toBool());
    }

    // Ctrl+Shift+Q mid-trial: the log stays as it stood and the run record says who ended it.
    void anAbortByTheExperimenterIsInTheRunRecord() {
        // The run is played by the helper program, which wheels over the picture, asks one query
        // and presses the chord. The helper returns 2 for wrong arguments and 4 when the chord
        // does not end the run, so status 3 can come only from the abort itself.
        QTemporaryDir home;
        WriteTestPictures(home.path());
        const QString script = home.filePath(QStringLiteral("run.txt"));
        WriteFile(script, Script({Active("\\s.txt", 1, 0.1f, 2, 2, 1, "first")}));
        QProcess app;
        app.setProcessEnvironment(Offscreen());
        app.start(QStringLiteral(BL_ABORTED_RUN_HELPER), {home.path(), script});
        QVERIFY(app.waitForFinished(30000));
        const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
        QVERIFY2(app.exitCode() == 3, qPrintable(errors));
        const QString log = home.filePath(QStringLiteral("s.txt"));
        // One query with Nq 2 leaves the first block half done. The log must hold that answer and
        // no "end" line, since the trial did not reach its end.
        QVERIFY(Lines(log).filter(QRegularExpression(QStringLiteral("^query "))).size() == 1);
        QVERIFY(!Lines(log).contains(QStringLiteral("end")));
        const QJsonObject record = ReadRecord(home.filePath(QStringLiteral("run.run.json")));
        QCOMPARE(record[u"status"].toString(), QStringLiteral("ended by the experimenter"));
        QCOMPARE(record[u"exit_status"].toInt(), 3);
        QVERIFY(!record[u"ended"].toString().isEmpty());
        const QJsonObject trial = record[u"trials"].toArray().first().toObject();
        QCOMPARE(trial[u"label"].toString(), QStringLiteral("first"));
        QCOMPARE(trial[u"end"].toString(), QStringLiteral("ended by the experimenter"));
        QCOMPARE(trial[u"log_sha256"].toString(), Sha256(log));
    }

    void withoutAnErrorWindowAScriptOfNoTrialsEndsWithStatus1() {
        QTemporaryDir home;
        const QString script = home.filePath(QStringLiteral("run.txt"));
        WriteFile(script, "0\r\n");
        QProcess app;
        app.setProcessEnvironment(Offscreen());
        app.start(QStringLiteral(BL_APP_PATH),
                  {QStringLiteral("--home"), home.path(), QStringLiteral("--start"),
                   QStringLiteral("--no-error-window"), script});
        QVERIFY(app.waitForFinished(20000));
        QCOMPARE(app.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("run.txt:1: error: the script lists no trials")),
                 qPrintable(errors));
    }

    // The box is built in this process and is not shown. Plain text has to be set explicitly,
    // because QMessageBox by default guesses the format and could take the <b> of a script line
    // for markup, hiding part of what the script says. The caller owns the box, hence the
    // unique_ptr.
    void theErrorWindowShowsScriptTextAsPlainText() {
        const QString report = QStringLiteral("Run-time error 6: Overflow: line 7: \"<b>big</b>\"");
        std::unique_ptr<QMessageBox> box(MakeErrorWindow(report));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), report);
    }

    // Each row is a command line, its exit status and a piece of text that must appear in stdout
    // or stderr. The rows use files which the test function below creates, so a new row may need a
    // new file there.
    void pilotCommandsSayWhatIsWrongAndExitWithItsStatus_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");  // in stdout or stderr; %1 the experiment folder
        QTest::newRow("check clean")
            << QStringList{QStringLiteral("check"), QStringLiteral("run.txt")} << 0
            << QStringLiteral("run.txt: 0 error(s), 0 warning(s)");
        QTest::newRow("check broken")
            << QStringList{QStringLiteral("check"), QStringLiteral("broken.txt")} << 1
            << QStringLiteral("broken.txt:8: error: Nq of trial 1");
        // With --strict a warning is enough for status 1. The log name without its leading
        // backslash gives only a warning.
        QTest::newRow("check strict")
            << QStringList{QStringLiteral("check"), QStringLiteral("--strict"),
                           QStringLiteral("nosep.txt")}
            << 1 << QStringLiteral("nosep.txt:4: warning: the log file of trial 1");
        QTest::newRow("check decimal comma")
            << QStringList{QStringLiteral("check"), QStringLiteral("comma.txt")} << 1
            << QStringLiteral("comma.txt:6: error: x \"1,5\" is written with a decimal comma");
        QTest::newRow("check json")
            << QStringList{QStringLiteral("check"), QStringLiteral("--json"),
                           QStringLiteral("broken.txt")}
            << 1 << QStringLiteral("\"severity\": \"error\"");
        // A misspelt option is wrong usage, status 2, as distinct from status 1 for a script that
        // has errors.
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("check"), QStringLiteral("--strikt"),
                           QStringLiteral("run.txt")}
            << 2 << QStringLiteral("see boundary-lab check --help");
        QTest::newRow("simulate") << QStringList{QStringLiteral("simulate"),
                                                 QStringLiteral("--seed"),
                                                 QStringLiteral("4"),
                                                 QStringLiteral("--out"),
                                                 QStringLiteral("sim"),
                                                 QStringLiteral("run.txt")}
                                  << 0 << QStringLiteral("times real time); logs in ");
        QTest::newRow("simulate bad learner")
            << QStringList{QStringLiteral("simulate"), QStringLiteral("--learner"),
                           QStringLiteral("greedy"), QStringLiteral("run.txt")}
            << 2 << QStringLiteral("--learner is bisection, random or human, not greedy");
        QTest::newRow("make-replay over a file")
            << QStringList{QStringLiteral("make-replay"), QStringLiteral("log.txt"),
                           QStringLiteral("run.txt")}
            << 1 << QStringLiteral("run.txt: error: the file exists; it is not replaced");
        // --force allows an existing file to be replaced, but not the file the command is reading.
        // The two names differ in spelling, log.txt and ./log.txt, so this row needs the files
        // themselves compared and not their names.
        QTest::newRow("make-replay over its own log")
            << QStringList{QStringLiteral("make-replay"), QStringLiteral("--force"),
                           QStringLiteral("log.txt"), QStringLiteral("./log.txt")}
            << 1
            << QStringLiteral(
                   "./log.txt: error: it is not written: it is the active trial log "
                   "this command reads (the same file as log.txt)");
        QTest::newRow("yoke over its own script")
            << QStringList{QStringLiteral("yoke"), QStringLiteral("--force"),
                           QStringLiteral("run.txt"), QStringLiteral("run.txt")}
            << 1
            << QStringLiteral(
                   "run.txt: error: it is not written: it is the experiment script "
                   "this command reads");
        QTest::newRow("make-replay of a passive log")
            << QStringList{QStringLiteral("make-replay"), QStringLiteral("passive.txt")} << 1
            << QStringLiteral(
                   "passive.txt, line 7: \"continue 900\" is a line of a passive "
                   "trial log");
        // The output folder "." is the experiment folder itself, where real logs are kept, and the
        // command refuses to put simulated ones among them.
        QTest::newRow("simulate into the experiment folder")
            << QStringList{QStringLiteral("simulate"), QStringLiteral("--out"), QStringLiteral("."),
                           QStringLiteral("run.txt")}
            << 1 << QStringLiteral("simulated data would take a subject's place");
        QTest::newRow("simulate no trials")
            << QStringList{QStringLiteral("simulate"), QStringLiteral("--out"),
                           QStringLiteral("sim"), QStringLiteral("none.txt")}
            << 1 << QStringLiteral("none.txt: error: The experiment script lists no trials.");
        // Opening a FIFO for reading waits until someone writes to it. The command therefore has
        // to look at the kind of file before it opens it, or it would hang here until the time
        // limit.
        QTest::newRow("report of a FIFO")
            << QStringList{QStringLiteral("report"), QStringLiteral("--reference"),
                           QStringLiteral("0"), QStringLiteral("log.txt"), QStringLiteral("fifo")}
            << 1 << QStringLiteral("it is a FIFO (named pipe), not a regular file");
        // The script holds a real escape byte, which a terminal would obey. The message must show
        // it as the four characters \x1b.
        QTest::newRow("escape bytes are shown, not sent")
            << QStringList{QStringLiteral("check"), QStringLiteral("escape.txt")} << 1
            << QStringLiteral("\"99999\\x1b[31mred\"");
        QTest::newRow("help") << QStringList{QStringLiteral("yoke"), QStringLiteral("--help")} << 0
                              << QStringLiteral("--log-name <PATTERN>");
    }
    // Writes the same set of input files for every row, runs the command in their folder, and
    // compares output and status. Afterwards the log and the script must be unchanged byte for
    // byte, whether the command succeeded or was refused.
    void pilotCommandsSayWhatIsWrongAndExitWithItsStatus() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        QTemporaryDir home;
        WriteTestPictures(home.path());
        const QByteArray run = Script({Active("\\s.txt", 1.5f, 0.1f, 1, 2, 0.3f)});
        WriteFile(home.filePath(QStringLiteral("run.txt")), run);
        // Turns Nq 1 into 0 by replacing the lines "1" and "2", which are Nq and Nmaxblock. The
        // replacement works on a copy, since QByteArray::replace changes the array it is called on
        // and run is compared with the file at the end.
        WriteFile(home.filePath(QStringLiteral("broken.txt")),
                  QByteArray(run).replace("\r\n1\r\n2\r\n", "\r\n0\r\n2\r\n"));
        WriteFile(home.filePath(QStringLiteral("nosep.txt")),
                  QByteArray(run).replace("\\s.txt", "s.txt"));
        WriteFile(home.filePath(QStringLiteral("comma.txt")),
                  QByteArray(run).replace("1.5", "1,5"));
        const QByteArray log =
            "start\r\nx 1\r\nepsilon 0\r\nNq 1\r\nNmaxblock 1\r\ndelta 1\r\n"
            "query 0.05 0 10 10\r\nend\r\n";
        WriteFile(home.filePath(QStringLiteral("log.txt")), log);
        WriteFile(home.filePath(QStringLiteral("passive.txt")),
                  "start\r\nx 1\r\nepsilon 0\r\nNq 1\r\nNmaxblock 1\r\ndelta 1\r\n"
                  "continue 900\r\nend\r\n");
        WriteFile(home.filePath(QStringLiteral("none.txt")), "0\r\n");
        WriteFile(home.filePath(QStringLiteral("escape.txt")), "99999\x1b[31mred\r\n");
        ::mkfifo(QFile::encodeName(home.filePath(QStringLiteral("fifo"))).constData(), 0600);
        QProcess app;
        app.setProcessEnvironment(Offscreen());
        app.setWorkingDirectory(home.path());
        QStringList withHome = arguments;
        // The rows leave out --home, and it is put in here right after the command word: "check
        // run.txt" becomes "check --home FOLDER run.txt". make-replay is run without it, and so is
        // a request for help.
        if (arguments.first() != u"make-replay" && !arguments.contains(QStringLiteral("--help"))) {
            withHome.insert(1, QStringLiteral("--home"));
            withHome.insert(2, home.path());
        }
        app.start(QStringLiteral(BL_APP_PATH), withHome);
        QVERIFY(app.waitForFinished(30000));
        const QString all =
            QString::fromLocal8Bit(app.readAllStandardOutput() + app.readAllStandardError());
        // Replaces %1 only in a row that has it, because QString::arg warns when there is no place
        // for its argument.
        QVERIFY2(all.contains(output.contains(u"%1") ? output.arg(home.path()) : output),
                 qPrintable(all));
        // Holds for all rows, not just the one with the escape byte: no command may send that byte
        // to the terminal.
        QVERIFY2(!all.contains(QLatin1Char('\x1b')), qPrintable(all));
        QCOMPARE(app.exitCode(), status);
        // Whatever the command, its inputs are as they were.
        QCOMPARE(ReadFile(home.filePath(QStringLiteral("log.txt"))), log);
        QCOMPARE(ReadFile(home.filePath(QStringLiteral("run.txt"))), run);
    }

    // Follows one run of an active and a passive trial through everything it reports: the lines on
    // stderr, the timing table and the run record. An earlier p.txt in the output folder makes the
    // run also show how it keeps old logs.
    void aRunTellsEachTrialAndEveryFileItWrote() {
        QTemporaryDir home;
        WriteTestPictures(home.path());
        // A replay without answers or boundaries runs out by itself once started.
        WriteFile(home.filePath(QStringLiteral("r.txt")),
                  "x 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n"
                  "scroll 0.05 1 1\r\nquery 0.05 0 20\r\nend\r\n");
        QDir().mkpath(home.filePath(QStringLiteral("out")));
        // This stands for the log of someone who ran before. The run writes a log of the same
        // name, so the old one must turn up as p.txt.1, both in the closing line on stderr and in
        // the record.
        WriteFile(home.filePath(QStringLiteral("out/p.txt")), "an earlier subject\r\n");
        const QString script = home.filePath(QStringLiteral("run.txt"));
        WriteFile(script,
                  Script({Active("\\a.txt", 0, 0, 1, 1, 1), Passive("\\p.txt", "\\r.txt")}));
        // A simulated participant plays the real windows; the start screen reports the run.
        QProcess app;
        app.setProcessEnvironment(Offscreen());
        app.start(
            QStringLiteral(BL_APP_PATH),
            {QStringLiteral("simulate"), QStringLiteral("--visual"), QStringLiteral("--home"),
             home.path(), QStringLiteral("--out"), home.filePath(QStringLiteral("out")), script});
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitCode(), 0);
        const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
        const QString out = home.filePath(QStringLiteral("out"));
        for (const QString& line :
             {QStringLiteral("trial 1 of 2 (active) starts; its log is %1/a.txt").arg(out),
              QStringLiteral("trial 1 of 2 (active) ended: Nmaxblock reached"),
              QStringLiteral("trial 2 of 2 (passive) ended: replay ran out"),
              QStringLiteral("timing of %1/a.txt: ").arg(out),
              QStringLiteral("the run is complete. Files written: %1/a.txt, %1/p.txt, "
                             "%1/timing.csv. Earlier logs kept: %1/p.txt.1.")
                  .arg(out)}) {
            QVERIFY2(errors.contains(line), qPrintable(errors));
        }
        // One timing row a trial, under a header.
        const QByteArray timing = ReadFile(out + QStringLiteral("/timing.csv"));
        // Three line ends are the header and one row for each of the two trials.
        QCOMPARE(timing.count('\n'), 3);
        QVERIFY(timing.startsWith("date_time,log_file,condition,ticks,elapsed_ms,"));
        // The run record: what ran, on which bytes, how each trial ended, and that it was
        // simulated, with its seed and learner.
        const QJsonObject record = ReadRecord(out + QStringLiteral("/run.run.json"));
        QCOMPARE(record[u"status"].toString(), QStringLiteral("complete"));
        // The default of -1 matters: a missing exit_status would otherwise be read as 0, the very
        // value expected here.
        QCOMPARE(record[u"exit_status"].toInt(-1), 0);
        QVERIFY(record[u"simulated"].toBool());
        QCOMPARE(record[u"simulation"][u"seed"].toString(), QStringLiteral("1"));
        QCOMPARE(record[u"simulation"][u"learner"].toString(), QStringLiteral("bisection"));
        QCOMPARE(record[u"script"][u"sha256"].toString(), Sha256(script));
        QVERIFY(record[u"version"].toString().contains(
            QRegularExpression(QStringLiteral("^\\d+\\.\\d+"))));
        QVERIFY(QDateTime::fromString(record[u"started"].toString(), Qt::ISODateWithMs).isValid());
        // The start time must carry its offset from UTC, such as +02:00 or Z. Without it the time
        // could not be placed once the record is read in another time zone.
        QVERIFY(record[u"started"].toString().contains(
            QRegularExpression(QStringLiteral("([+-]\\d\\d:\\d\\d|Z)$"))));
        QCOMPARE(record[u"trial_count"].toInt(), 2);
        const QJsonArray trials = record[u"trials"].toArray();
        QCOMPARE(trials.size(), 2);
        QCOMPARE(trials[0][u"end"].toString(), QStringLiteral("Nmaxblock reached"));
        QCOMPARE(trials[0][u"log_sha256"].toString(), Sha256(out + QStringLiteral("/a.txt")));
        QCOMPARE(trials[1][u"condition"].toString(), QStringLiteral("Passive"));
        // The replay is stored relative to the folder of the record. Here the record is in out and
        // the replay one level above, so the entry starts with "../" and has to be resolved
        // against out before it can be compared.
        QCOMPARE(QDir::cleanPath(QDir(out).absoluteFilePath(trials[1][u"replay"].toString())),
                 home.filePath(QStringLiteral("r.txt")));
        QVERIFY(trials[1][u"replay"].toString().startsWith(QStringLiteral("../")));
        QCOMPARE(trials[1][u"replay_sha256"].toString(),
                 Sha256(home.filePath(QStringLiteral("r.txt"))));
        QCOMPARE(trials[1][u"kept_earlier_log"].toString(), QStringLiteral("p.txt.1"));
        QCOMPARE(record[u"log_folder"].toString(), QStringLiteral("."));
        QVERIFY(errors.contains(QStringLiteral("the run record is %1/run.run.json").arg(out)));
    }

    // Simulates a run and makes a report of its two logs in a folder that already holds things: a
    // figure of an older report, a picture of the user's own and a symbolic link in the place of
    // report.pdf. The test then checks the tables, figures and PDF, and what became of those
    // three.
    void aReportOfASimulatedRunHasTablesFiguresAndAPdf() {
        QTemporaryDir home;
        WriteTestPictures(home.path());
        WriteFile(home.filePath(QStringLiteral("r.txt")),
                  "x 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 2\r\ndelta 0.3\r\n"
                  "scroll 0.05 100 100\r\nquery 0.05 0 900 901\r\nboundary 0.40 1500 1500\r\n"
                  "submit\r\nquery 0.05 0 2300 2301\r\nboundary 0.40 2800 2800\r\nsubmit\r\n"
                  "end\r\n");
        const QString script = home.filePath(QStringLiteral("run.txt"));
        WriteFile(script,
                  Script({Active("\\a.txt", 1.5f, 0.1f, 2, 3, 0), Passive("\\p.txt", "\\r.txt")}));
        QProcess app;
        app.setProcessEnvironment(Offscreen());
        const QString sim = home.filePath(QStringLiteral("sim"));
        app.start(QStringLiteral(BL_APP_PATH),
                  {QStringLiteral("simulate"), QStringLiteral("--home"), home.path(),
                   QStringLiteral("--out"), sim, script});
        QVERIFY(app.waitForFinished(30000));
        QCOMPARE(app.exitCode(), 0);
        // An earlier report with more trials left more figures: they go.
        QDir().mkpath(home.filePath(QStringLiteral("report")));
        // A figure named like the report's own, for a trial 7 that this report does not have, must
        // be removed, or it would look like part of the new report. notes.png does not follow that
        // naming and must stay.
        WriteFile(home.filePath(QStringLiteral("report/trial7-answers.png")), "old");
        WriteFile(home.filePath(QStringLiteral("report/notes.png")), "mine");
        // A symbolic link planted where report.pdf goes is replaced, never written through.
        const QString elsewhere = home.filePath(QStringLiteral("elsewhere.pdf"));
        WriteFile(elsewhere, "not a report");
        QVERIFY(QFile::link(elsewhere, home.filePath(QStringLiteral("report/report.pdf"))));
        app.start(
            QStringLiteral(BL_APP_PATH),
            {QStringLiteral("report"), QStringLiteral("--out"),
             home.filePath(QStringLiteral("report")), QStringLiteral("--reference"),
             QStringLiteral("20"), sim + QStringLiteral("/a.txt"), sim + QStringLiteral("/p.txt")});
        QVERIFY(app.waitForFinished(60000));
        QVERIFY2(app.exitCode() == 0, app.readAllStandardError().constData());
        const QString out = home.filePath(QStringLiteral("report"));
        // Writing through the link would have changed elsewhere.pdf. Its old content together with
        // a report.pdf that is no longer a link shows that the link itself was replaced.
        QCOMPARE(ReadFile(elsewhere), QByteArray("not a report"));
        QVERIFY(!QFileInfo(out + QStringLiteral("/report.pdf")).isSymLink());
        const QByteArray trials = ReadFile(out + QStringLiteral("/trials.csv"));
        QCOMPARE(trials.count('\n'), 3);  // the header and two trials
        QVERIFY(trials.contains(",Passive,"));
        // The simulation's run record marks both trials as simulated.
        QCOMPARE(trials.split('\n')[1].trimmed().split(',')[17], QByteArray("true"));
        QCOMPARE(trials.split('\n')[2].trimmed().split(',')[17], QByteArray("true"));
        QCOMPARE(ReadRecord(sim + QStringLiteral("/run.run.json"))[u"exit_status"].toInt(-1), 0);
        // Two figures for each of the two trials and one for the whole run make five, which with
        // the cover gives the six pages counted in the PDF below.
        for (const char* figure : {"trial1-answers", "trial1-estimates", "trial2-answers",
                                   "trial2-estimates", "run-errors"}) {
            const QImage image(out + QLatin1Char('/') + QLatin1String(figure) +
                               QStringLiteral(".png"));
            QCOMPARE(image.size(), QSize(2400, 1600));  // twice the figure's size
        }
        // The cover page and a page a figure: the PDF's page tree lists six, drawn as paths
        // and text (fonts embedded), not as pictures.
        const QByteArray pdf = ReadFile(out + QStringLiteral("/report.pdf"));
        QVERIFY(pdf.startsWith("%PDF"));
        // The look-ahead keeps the pattern from matching /Pages, the node that holds the page
        // tree, so that only the pages themselves are counted.
        static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
        QCOMPARE(QString::fromLatin1(pdf).count(page), 6);
        // /FontFile2 is the PDF key under which an embedded TrueType font is stored, and an image
        // object would carry /Subtype /Image. The first must be there and the second must not.
        QVERIFY(pdf.contains("/FontFile2"));
        QVERIFY(!pdf.contains("/Subtype /Image"));
        QVERIFY(ReadFile(out + QStringLiteral("/README.txt")).contains("recorded_ms"));
        QVERIFY(!QFile::exists(out + QStringLiteral("/trial7-answers.png")));
        QVERIFY(QFile::exists(out + QStringLiteral("/notes.png")));
    }

    // A report of many trials keeps their figures to the PDF, says so, and draws the run's
    // errors as one figure.
    // Past 50 trials a report leaves each trial's figures out (its tables and the run's figure
    // hold every trial, byte for byte as with them); --trial-pages puts the pages back.
    void aReportOfManyTrialsLeavesTheirPagesOutUnlessAsked() {
        // Uses 51 trials, one more than the number up to which each trial gets its own pages, and
        // reports the same logs twice, without and with --trial-pages. What the two reports share
        // must not depend on the option.
        QTemporaryDir home;
        WriteTestPictures(home.path());
        std::vector<TrialParameters> trials;
        for (int i = 0; i < 51; ++i) {
            // The modulus keeps x between 0 and 0.95, and the running number gives each trial a
            // log of its own.
            trials.push_back(Active(QStringLiteral("\\t%1.txt").arg(i).toLatin1(),
                                    0.05f * static_cast<float>(i % 20), 0.1f, 1, 2, 0));
        }
        const QString script = home.filePath(QStringLiteral("many.txt"));
        WriteFile(script, Script(trials));
        const QString sim = home.filePath(QStringLiteral("sim"));
        QProcess app;
        app.setProcessEnvironment(Offscreen());
        app.start(QStringLiteral(BL_APP_PATH),
                  {QStringLiteral("simulate"), QStringLiteral("--home"), home.path(),
                   QStringLiteral("--out"), sim, script});
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitCode(), 0);
        QStringList logs;
        for (int i = 0; i < 51; ++i) {
            logs << sim + QStringLiteral("/t%1.txt").arg(i);
        }
        // Runs one report with the QProcess that also ran the simulation and returns its stderr.
        // The exit status is not returned: the caller reads it from app, and has to do so before
        // the next call.
        const auto report = [&](const QString& out, const QStringList& options) {
            app.start(QStringLiteral(BL_APP_PATH),
                      QStringList{QStringLiteral("report"), QStringLiteral("--reference"),
                                  QStringLiteral("2"), QStringLiteral("--out"), out}
                          << options << logs);
            app.waitForFinished(120000);
            return app.readAllStandardError();
        };
        static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
        const QString out = home.filePath(QStringLiteral("report"));
        const QByteArray errors = report(out, {});
        QVERIFY2(app.exitCode() == 0, errors.constData());
        QVERIFY2(errors.contains("51 trials: past 50 the figures of each trial are left out of "
                                 "report.pdf (--trial-pages puts them in"),
                 errors.constData());
        // Without the option run-errors.png is the only picture in the folder. It is also the only
        // one with the option, so --trial-pages changes the PDF and adds no picture files.
        QCOMPARE(QDir(out).entryList({QStringLiteral("*.png")}),
                 QStringList{QStringLiteral("run-errors.png")});
        // The cover and the figure of the whole run.
        QCOMPARE(QString::fromLatin1(ReadFile(out + QStringLiteral("/report.pdf"))).count(page),
                 1 + 1);
        QCOMPARE(ReadFile(out + QStringLiteral("/trials.csv")).count('\n'), 52);

        const QString paged = home.filePath(QStringLiteral("paged"));
        const QByteArray pagedErrors = report(paged, {QStringLiteral("--trial-pages")});
        QVERIFY2(app.exitCode() == 0, pagedErrors.constData());
        // The cover, two pages for each of 51 trials and the figure of the whole run: 1 + 102 + 1
        // = 104 pages.
        QCOMPARE(QString::fromLatin1(ReadFile(paged + QStringLiteral("/report.pdf"))).count(page),
                 1 + 2 * 51 + 1);
        QCOMPARE(QDir(paged).entryList({QStringLiteral("*.png")}),
                 QStringList{QStringLiteral("run-errors.png")});
        // The three tables hold every trial in either case, so they must be equal byte for byte.
        for (const char* table : {"trials.csv", "estimates.csv", "events.csv"}) {
            QCOMPARE(ReadFile(paged + QLatin1Char('/') + QLatin1String(table)),
                     ReadFile(out + QLatin1Char('/') + QLatin1String(table)));
        }
    }

    // Two simulations started together land in folders of their own, never in one.
    void simulationsStartedTogetherGetAFolderEach() {
        // Both processes are started before either is waited for, with the same script, home and
        // default seed, and without --out. Each therefore has to find a name for its folder while
        // the other is doing the same.
        QTemporaryDir home;
        WriteTestPictures(home.path());
        WriteFile(home.filePath(QStringLiteral("run.txt")),
                  Script({Active("\\s.txt", 1.5f, 0.1f, 1, 2, 0.3f)}));
        QProcess first;
        QProcess second;
        for (QProcess* app : {&first, &second}) {
            app->setProcessEnvironment(Offscreen());
            app->start(QStringLiteral(BL_APP_PATH),
                       {QStringLiteral("simulate"), QStringLiteral("--home"), home.path(),
                        home.filePath(QStringLiteral("run.txt"))});
        }
        QVERIFY(first.waitForFinished(30000) && second.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        const QStringList folders = QDir(home.filePath(QStringLiteral("simulated")))
                                        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Two folders mean that neither process took over the other's. The seed in the names is
        // the same, so the rest of the name has to tell them apart.
        QCOMPARE(folders.size(), 2);
        for (const QString& folder : folders) {
            QVERIFY2(folder.contains(QStringLiteral("-seed1")), qPrintable(folder));
            const QString log = home.filePath(QStringLiteral("simulated/%1/s.txt").arg(folder));
            QVERIFY(ReadFile(log).startsWith("start\r\n"));
            // A log kept aside as s.txt.1 would mean that both runs had written to the same
            // folder, one after the other.
            QVERIFY(!QFile::exists(log + QStringLiteral(".1")));
        }
    }

    // A Latin-1 file name under UTF-8 settings still names its file, so the "exists" check
    // sees it too.
    // A small study end to end through the command line: init, check, simulate, status and
    // report, its tables read back.
    void aSimulatedStudyFromInitToReport() {
        // Takes one study through init, check, simulate, status and report, each step working on
        // what the one before left. Two participants in each of three conditions make 6, and Nq 2
        // with Nmaxblock 3 gives 6 answers each; the counts of rows below come from these numbers.
        QTemporaryDir home;
        const QString study = home.filePath(QStringLiteral("study"));
        // Runs the program to its end and returns its exit status. The caller passes a place for
        // stdout only when it needs the text, and each call replaces what was there before.
        const auto run = [](const QStringList& arguments, QByteArray* out = nullptr) {
            QProcess app;
            app.setProcessEnvironment(Offscreen());
            app.start(QStringLiteral(BL_APP_PATH), arguments);
            app.waitForFinished(120000);
            if (out != nullptr) {
                *out = app.readAllStandardOutput();
            }
            return app.exitCode();
        };
        QCOMPARE(run({QStringLiteral("study"), QStringLiteral("init"), study,
                      QStringLiteral("--participants"), QStringLiteral("2"), QStringLiteral("--nq"),
                      QStringLiteral("2"), QStringLiteral("--nmaxblock"), QStringLiteral("3")}),
                 0);
        QCOMPARE(run({QStringLiteral("study"), QStringLiteral("check"), study}), 0);
        // A decimal comma is refused, never read as the two levels 0 and 1.
        QCOMPARE(run({QStringLiteral("study"), QStringLiteral("init"),
                      home.filePath(QStringLiteral("comma")), QStringLiteral("--epsilon"),
                      QStringLiteral("0,1")}),
                 2);
        // The refusal has to come before the folder is made, so that a mistyped option leaves
        // nothing to clean up.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("comma"))));
        QByteArray said;
        QCOMPARE(run({QStringLiteral("study"), QStringLiteral("simulate"), study}, &said), 0);
        // The folder's name is chosen by the program and is known only from its output. The text
        // after "the simulated study is " up to the next semicolon is the path.
        const QString simulated = QString::fromLocal8Bit(said)
                                      .section(QStringLiteral("the simulated study is "), 1)
                                      .section(QLatin1Char(';'), 0, 0);
        QVERIFY2(QFileInfo(simulated).isDir(), said.constData());
        // The command each participant's session.json gives for each replay makes it again,
        // byte for byte: the yoked one's from the partner's log, the random one's from its
        // settings and seed.
        for (const char* id : {"P002", "P003"}) {
            // With two participants in each condition P002 is still a yoked one and P003 a random
            // one, so the loop covers both ways in which a replay is made.
            const QString folder = simulated + QStringLiteral("/data/") + QLatin1String(id);
            const QJsonArray command =
                QJsonDocument::fromJson(ReadFile(folder + QStringLiteral("/session.json")))
                    .object()
                    .value(QStringLiteral("replay_commands"))
                    .toArray()
                    .first()
                    .toArray();
            QStringList arguments;
            for (const QJsonValue& word : command) {
                arguments << word.toString();
            }
            // The size is tested first, so takeFirst is not called on an empty list. It also
            // removes the program's name, because BL_APP_PATH takes its place when the command is
            // run.
            QVERIFY2(arguments.size() > 3 && arguments.takeFirst() == u"boundary-lab", id);
            // The last word is the name of the replay. It is replaced by again.txt, so that the
            // command writes a second file to compare with the first and does not touch the
            // original.
            const QString replay = arguments.takeLast();
            QProcess rebuild;
            // The command is run in the participant's own folder, since session.json gives its
            // paths as seen from there.
            rebuild.setWorkingDirectory(folder);
            rebuild.start(QStringLiteral(BL_APP_PATH), arguments << QStringLiteral("again.txt"));
            QVERIFY(rebuild.waitForFinished(60000));
            QVERIFY2(rebuild.exitCode() == 0, rebuild.readAllStandardError().constData());
            QCOMPARE(ReadFile(folder + QStringLiteral("/again.txt")),
                     ReadFile(folder + QLatin1Char('/') + replay));
        }
        QVERIFY(ReadFile(study + QStringLiteral("/README.txt")).contains("--seed SEED+T"));
        QCOMPARE(run({QStringLiteral("study"), QStringLiteral("status"), simulated}, &said), 0);
        // All 6 participants must be done and nobody left over in any other state, so there is no
        // next one.
        QVERIFY2(said.contains(
                     "6 done, 0 running now, 0 incomplete, 0 not yet run, 0 waiting; next: none"),
                 said.constData());
        QCOMPARE(run({QStringLiteral("study"), QStringLiteral("report"), simulated}), 0);
        const QString report = simulated + QStringLiteral("/report/");
        const QByteArray comparison = ReadFile(report + QStringLiteral("comparison.csv"));
        QVERIFY(comparison.startsWith("epsilon,condition,participants,exact_hits,"));
        // The header and one row for each of the three conditions, as the study has a single
        // epsilon.
        QCOMPARE(comparison.count('\n'), 4);
        // The header and 6 participants with 6 answers each, 37 lines.
        QCOMPARE(ReadFile(report + QStringLiteral("answers.csv")).count('\n'), 1 + 6 * 6);
        QVERIFY(ReadFile(report + QStringLiteral("trials.csv")).count('\n') == 7);
        QVERIFY(ReadFile(report + QStringLiteral("tests.csv"))
                    .startsWith("epsilon,comparison,test,active_participants,"));
        QVERIFY(ReadFile(report + QStringLiteral("curves.csv"))
                    .startsWith("epsilon,condition,learner,model,window_first,window_last,"
                                "participants,points,exact_points,parameter,"));
        QVERIFY(ReadFile(report + QStringLiteral("contrasts.csv"))
                    .startsWith("epsilon,contrast,model,term,at_answers,estimate,"));
        QVERIFY(ReadFile(report + QStringLiteral("analysis.R")).contains("library(ordinal)"));
        // 0.05 is the level used when --alpha is not given. The report made below with --alpha
        // 0.01 must show that number in the same table.
        QVERIFY(ReadFile(report + QStringLiteral("tests.csv")).contains(",0.05,"));
        // --alpha: the level of advantage_found, a number above 0 and below 1.
        QCOMPARE(run({QStringLiteral("study"), QStringLiteral("report"), simulated,
                      QStringLiteral("--alpha"), QStringLiteral("0,01")}),
                 2);
        QCOMPARE(run({QStringLiteral("study"), QStringLiteral("report"), simulated,
                      QStringLiteral("--alpha"), QStringLiteral("0.01"), QStringLiteral("--out"),
                      simulated + QStringLiteral("/strict")}),
                 0);
        QVERIFY(ReadFile(simulated + QStringLiteral("/strict/tests.csv")).contains(",0.01,"));
        // README.txt names every column of every table the study report writes.
        const QByteArray readme = ReadFile(report + QStringLiteral("README.txt"));
        // Takes the column names from the header of each table and looks for them in README.txt,
        // either as an entry of its own ("  name ") or in a list (" name,"). A column added to a
        // table without a line in the README fails here, and the message names the table and the
        // column.
        for (const char* table : {"trials.csv", "estimates.csv", "events.csv", "answers.csv",
                                  "comparison.csv", "tests.csv", "curves.csv", "contrasts.csv",
                                  "curve_points.csv", "participant_fits.csv", "queries.csv"}) {
            const QByteArray header =
                ReadFile(report + QLatin1String(table)).split('\n').first().trimmed();
            for (const QByteArray& column : header.split(',')) {
                QVERIFY2(
                    readme.contains("  " + column + " ") || readme.contains(" " + column + ","),
                    (QByteArray(table) + ": " + column).constData());
            }
        }
        for (const char* figure :
             {"error-by-answers.png", "exact-hits.png", "learning-rates.png", "power-exponents.png",
              "final-errors.png", "query-information.png"}) {
            QCOMPARE(QImage(report + QLatin1String(figure)).size(), QSize(2400, 1600));
        }
        const QByteArray pdf = ReadFile(report + QStringLiteral("study-report.pdf"));
        QVERIFY(pdf.contains("/FontFile2"));
        // The line end is part of the search, so /Pages is not counted. Six figures and the cover
        // make 7 pages.
        QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r"), 7);  // and a cover

        // Repeated: a study folder a repeat, each drawn anew, and the power table.
        QCOMPARE(run({QStringLiteral("study"), QStringLiteral("simulate"), study,
                      QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--learner"),
                      QStringLiteral("human"), QStringLiteral("--spread"), QStringLiteral("0.5")},
                     &said),
                 0);
        // The path is cut out of the output as above. This time the folder holds repeat-1 and
        // repeat-2, each a study of its own, and power.csv beside them.
        const QString repeated = QString::fromLocal8Bit(said)
                                     .section(QStringLiteral("the simulated study is "), 1)
                                     .section(QLatin1Char(';'), 0, 0);
        const QByteArray power = ReadFile(repeated + QStringLiteral("/power.csv"));
        QVERIFY2(power.startsWith(
                     "epsilon,yoked_lapse,participants_per_condition,repeats,yoked_repeats,"),
                 said.constData());
        // No yoked effect, 2 a condition, both repeats.
        QVERIFY2(power.contains("\n0.1,0,2,2,"), power.constData());
        const QString firstLog = QStringLiteral("/data/P001/P001-trial1.txt");
        // The same participant and trial must differ between the repeats. Were each repeat drawn
        // from the same random numbers, all of them would be copies and the power table would mean
        // nothing.
        QVERIFY(ReadFile(repeated + QStringLiteral("/repeat-1") + firstLog) !=
                ReadFile(repeated + QStringLiteral("/repeat-2") + firstLog));
        QVERIFY(ReadFile(repeated + QStringLiteral("/repeat-1/data/P001/P001.run.json"))
                    .contains("\"learner\": \"human (spread 0.5)\""));
    }

    // Ctrl+C stops a long study simulate --repeat after the repeat under way: every repeat
    // folder left is whole, and power.csv counts exactly those.
    void aStoppedRepeatLeavesWholeRepeatsAndTheirPower() {
        // Asks for 500 repeats, far more than can be done before the signal comes, so the run is
        // certain to be stopped on the way. With 5 participants a condition there is one row of
        // power to read.
        QTemporaryDir home;
        const QString study = home.filePath(QStringLiteral("study"));
        QProcess init;
        init.start(QStringLiteral(BL_APP_PATH),
                   {QStringLiteral("study"), QStringLiteral("init"), study,
                    QStringLiteral("--participants"), QStringLiteral("5"), QStringLiteral("--nq"),
                    QStringLiteral("2"), QStringLiteral("--nmaxblock"), QStringLiteral("3")});
        QVERIFY(init.waitForFinished(30000));
        QProcess app;
        app.setProcessEnvironment(Offscreen());
        app.start(QStringLiteral(BL_APP_PATH),
                  {QStringLiteral("study"), QStringLiteral("simulate"), study,
                   QStringLiteral("--repeat"), QStringLiteral("500")});
        QByteArray said;
        // Each read empties the buffer, and the awaited line may arrive in pieces, so the text is
        // gathered in said and the whole of it is searched at each try. Waiting for the second
        // repeat makes sure that some finished repeats exist when the signal is sent.
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += app.readAllStandardError()).contains("repeat 2 of 500 done"), 60000);
        QVERIFY(app.processId() > 0);  // never kill(0): that is this test's own group
        ::kill(static_cast<pid_t>(app.processId()), SIGINT);
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        // SIGINT is 2, so the status is 130, although the program ended in an orderly way and
        // finished the repeat it was working on.
        QCOMPARE(app.exitCode(), 128 + SIGINT);
        said += app.readAllStandardError();
        QVERIFY2(said.contains("stopped after "), said.constData());
        const QString out = QDir(study + QStringLiteral("/simulated"))
                                .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .first()
                                .filePath();
        const QStringList repeats =
            QDir(out).entryList({QStringLiteral("repeat-*")}, QDir::Dirs, QDir::Name);
        // Two repeats were reported as done before the signal, so fewer than two folders would
        // mean that finished work was lost. 500 would mean that the signal had no effect.
        QVERIFY(repeats.size() >= 2 && repeats.size() < 500);
        for (const QString& repeat : repeats) {
            // P001, P002 and P003 are one participant of each condition. Looking at them in every
            // folder, the last one included, shows that no repeat was cut off halfway.
            for (const char* id : {"P001", "P002", "P003"}) {
                QVERIFY2(ReadFile(out + QLatin1Char('/') + repeat + QStringLiteral("/data/") +
                                  QLatin1String(id) + QStringLiteral("/session.json"))
                             .contains("\"status\": \"complete\""),
                         qPrintable(repeat + QLatin1Char(' ') + QLatin1String(id)));
            }
        }
        const QList<QByteArray> power = ReadFile(out + QStringLiteral("/power.csv")).split('\n');
        // Splitting at line ends gives the header, one row and an empty piece after the final line
        // end, hence at least three.
        QVERIFY2(power.size() >= 3, power.join('\n').constData());  // 5 a condition: one row
        // Field 3 is the number of repeats. It must equal the number of folders, so that the table
        // does not claim a repeat that is not on disk.
        QCOMPARE(power[1].split(',')[3].toInt(), static_cast<int>(repeats.size()));  // repeats
    }

    // study export-web over an earlier site whose plans/ is a link to the study's data removes
    // the link, never the data, and says so; a site inside the study is refused, nothing made.
    void anExportNeverWritesThroughALinkNorIntoTheStudy() {
        // Exports a study to a site twice, with a link to the study's data put in between, and
        // then tries to export into the study itself. TreeDigest sums up a folder before and
        // after, so that a change to any file in it is noticed.
        QTemporaryDir home;
        const QString study = home.filePath(QStringLiteral("study"));
        QDir().mkpath(home.filePath(QStringLiteral("web")));
        // A folder with this one file is enough for --web here; its content is not a working
        // script and is not run.
        WriteFile(home.filePath(QStringLiteral("web/boundary-kernel.js")), "kernel");
        // Runs the program from the temporary folder, so that relative paths such as site and
        // study/data/site mean what they would for a user who works there.
        const auto run = [&home](const QStringList& arguments, QByteArray* out,
                                 QByteArray* errors = nullptr) {
            QProcess app;
            app.setProcessEnvironment(Offscreen());
            app.setWorkingDirectory(home.path());
            app.start(QStringLiteral(BL_APP_PATH), arguments);
            app.waitForFinished(60000);
            *out = app.readAllStandardOutput();
            if (errors != nullptr) {
                *errors = app.readAllStandardError();
            }
            return app.exitCode();
        };
        // The paths as a researcher types them, relative to where the program runs.
        const auto exportTo = [](const QString& site) {
            return QStringList{QStringLiteral("study"), QStringLiteral("export-web"),
                               QStringLiteral("study"), site,
                               QStringLiteral("--web"), QStringLiteral("web")};
        };
        QByteArray said;
        QByteArray errors;
        QCOMPARE(run({QStringLiteral("study"), QStringLiteral("init"), QStringLiteral("study"),
                      QStringLiteral("--participants"), QStringLiteral("1")},
                     &said),
                 0);
        QVERIFY2(run(exportTo(QStringLiteral("site")), &said, &errors) == 0, errors.constData());

        QDir().mkpath(study + QStringLiteral("/data/P001"));
        WriteFile(study + QStringLiteral("/data/P001/P001-trial1.txt"), "start\r\nx 1\r\n");
        // The first export has made a real plans folder. It is removed and a link of the same name
        // put in its place. The target is read from the folder of the link, so ../study/data leads
        // from site to the data of the study.
        QVERIFY(QDir(home.filePath(QStringLiteral("site/plans"))).removeRecursively());
        QVERIFY(QFile::link(QStringLiteral("../study/data"),
                            home.filePath(QStringLiteral("site/plans"))));
        const std::string data = TreeDigest(study + QStringLiteral("/data"));
        QVERIFY2(run(exportTo(QStringLiteral("site")), &said, &errors) == 0, errors.constData());
        QVERIFY2(said.contains(
                     "replaced, not followed: site/plans (a symbolic link to ../study/data)\n"),
                 said.constData());
        QVERIFY(TreeDigest(study + QStringLiteral("/data")) == data);
        // QFileInfo::isDir follows links and would be true for the old link too. Together with
        // isSymLink it shows that a real folder now stands there.
        const QFileInfo plans(home.filePath(QStringLiteral("site/plans")));
        QVERIFY(plans.isDir() && !plans.isSymLink());
        QVERIFY(QFileInfo::exists(home.filePath(QStringLiteral("site/plans/P003.json"))));

        // The digest covers the whole temporary folder, so it would also notice a site folder or a
        // single file made before the refusal.
        const std::string everything = TreeDigest(home.path());
        QCOMPARE(run(exportTo(QStringLiteral("study/data/site")), &said, &errors), 1);
        QVERIFY2(errors.contains("the site folder study/data/site (that is ") &&
                     errors.contains("lies inside the study folder " + study.toUtf8()),
                 errors.constData());
        QVERIFY(TreeDigest(home.path()) == everything);
    }

    // study run takes a participant once: a second run is refused, a rerun keeps what the
    // earlier run wrote (its session.json, its log) aside.
    void aParticipantRunsOnceAndARerunKeepsTheEarlierSession() {
        // Starts the same participant three times: a first run that is stopped, a second without
        // --rerun that is refused, and a third with --rerun. The design has two sessions, so that
        // the last part can ask for session 2 while session 1 is still unfinished.
        QTemporaryDir home;
        WriteTestPictures(home.path());
        const QString study = home.filePath(QStringLiteral("study"));
        QProcess init;
        init.start(QStringLiteral(BL_APP_PATH),
                   {QStringLiteral("study"), QStringLiteral("init"), study,
                    QStringLiteral("--participants"), QStringLiteral("1"),
                    QStringLiteral("--sessions"), QStringLiteral("2")});
        QVERIFY(init.waitForFinished(30000));
        QCOMPARE(init.exitCode(), 0);
        // Starts a run and returns at once, without waiting. The two ways of writing the session
        // are spread over the two kinds of run, so both are tried in one test.
        const auto start = [&](QProcess& app, bool rerun) {
            QStringList arguments = {
                QStringLiteral("study"),       QStringLiteral("run"),  study,
                QStringLiteral("--no-window"), QStringLiteral("--id"), QStringLiteral("P001")};
            // The session as two words, and as one with "=": Qt would take "--session N" for
            // its own session management were the options not read first.
            if (rerun) {
                arguments << QStringLiteral("--rerun") << QStringLiteral("--session=1");
            } else {
                arguments << QStringLiteral("--session") << QStringLiteral("1");
            }
            QProcessEnvironment environment = Offscreen();
            app.setProcessEnvironment(environment);
            app.start(QStringLiteral(BL_APP_PATH), arguments);
        };
        const QString folder = study + QStringLiteral("/data/P001");
        const QString log = folder + QStringLiteral("/P001-trial1.txt");
        {
            // Pictures come from the program's own set; the subject never acts: stopped.
            QProcess app;
            start(app, false);
            // The log exists once the trial has begun. A signal sent earlier could end the program
            // before there was a session to record.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(log), 30000);
            QVERIFY(app.processId() > 0);  // never kill(0): that is this test's own group
            ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
            QVERIFY(app.waitForFinished(20000));
        }
        // The session record says how the run ended, and on which screen.
        const QJsonObject session =
            QJsonDocument::fromJson(ReadFile(folder + QStringLiteral("/session.json"))).object();
        QCOMPARE(session.value(QStringLiteral("participant")).toString(), QStringLiteral("P001"));
        QCOMPARE(session.value(QStringLiteral("session")).toInt(), 1);
        // The session record and the exit status must tell the same story: ended by a signal,
        // status 128 + 15 = 143.
        QCOMPARE(session.value(QStringLiteral("status")).toString(),
                 QStringLiteral("ended by a signal"));
        QCOMPARE(session.value(QStringLiteral("exit_status")).toInt(), 128 + SIGTERM);
        QVERIFY(!session.value(QStringLiteral("ended")).toString().isEmpty());
        QVERIFY(session.value(QStringLiteral("screen"))
                    .toObject()
                    .value(QStringLiteral("width"))
                    .toInt() > 0);
        QProcess again;
        start(again, false);
        QVERIFY(again.waitForFinished(30000));
        // The first run was stopped and not finished, yet it counts as a run: nobody may start
        // over on top of it without saying so.
        QCOMPARE(again.exitCode(), 1);
        QVERIFY(again.readAllStandardError().contains("without --rerun"));
        {
            QProcess app;
            start(app, true);
            // The log of the first run is still there, so its existence alone says nothing about
            // the rerun. The test first waits for the copy with .1, which shows that the old log
            // was moved, and then for the new log.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(log + QStringLiteral(".1")), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(log), 30000);
            QVERIFY(app.processId() > 0);  // never kill(0): that is this test's own group
            ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
            QVERIFY(app.waitForFinished(20000));
        }
        // The log, session.json and the run record are all kept under the same ending, so that the
        // three files of the earlier session can be found together.
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/session.json.1")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/P001.run.json.1")));
        QCOMPARE(QJsonDocument::fromJson(ReadFile(folder + QStringLiteral("/session.json")))
                     .object()
                     .value(QStringLiteral("session"))
                     .toInt(),
                 1);
        // "--session 2", the two words, reach the program: session 2 waits for session 1.
        QProcess second;
        // Were the two words lost on the way, the program would not know that session 2 was meant.
        // The message about session 2 shows that they arrived.
        second.setProcessEnvironment(Offscreen());
        second.start(QStringLiteral(BL_APP_PATH),
                     {QStringLiteral("study"), QStringLiteral("run"), study,
                      QStringLiteral("--no-window"), QStringLiteral("--id"), QStringLiteral("P001"),
                      QStringLiteral("--session"), QStringLiteral("2")});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 1);
        const QByteArray said = second.readAllStandardError();
        QVERIFY2(said.contains("P001's session 1 is not done yet: it runs before session 2"),
                 said.constData());
    }

    // study run --session past the design's sessions is refused before any window or folder
    // (so from a shell without a display too), naming the design's count; study status and
    // study check say what they said before.
    void aSessionPastTheDesignIsRefusedAndChangesNothing() {
        // Asks for a session beyond the design in several ways and checks after each that the
        // study folder, study status and study check are as before.
        QTemporaryDir home;
        const QString study = home.filePath(QStringLiteral("study"));
        const auto command = [&](const QStringList& arguments, const QProcessEnvironment& env,
                                 QByteArray* out, QByteArray* err) {
            QProcess app;
            app.setProcessEnvironment(env);
            app.start(QStringLiteral(BL_APP_PATH), arguments);
            app.waitForFinished(60000);
            *out = app.readAllStandardOutput();
            *err = app.readAllStandardError();
            // A process that crashed has no meaningful exit code, so it is reported as -1, which
            // no expected status equals.
            return app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
        };
        QByteArray out;
        QByteArray err;
        QCOMPARE(command({QStringLiteral("study"), QStringLiteral("init"), study,
                          QStringLiteral("--participants"), QStringLiteral("1"),
                          QStringLiteral("--sessions"), QStringLiteral("2")},
                         Offscreen(), &out, &err),
                 0);
        QByteArray statusBefore;
        QCOMPARE(command({QStringLiteral("study"), QStringLiteral("status"), study}, Offscreen(),
                         &statusBefore, &err),
                 0);
        // Removes the variables through which Qt finds a platform or a display. The case that uses
        // this environment can reach status 2 only if the session is checked before the window
        // system is started.
        QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            noDisplay.remove(QLatin1String(name));
        }
        const QStringList noWindow = {QStringLiteral("--no-window"), QStringLiteral("--id"),
                                      QStringLiteral("P001")};
        // Each case has its options, its environment and the number that must be repeated in the
        // message. The last one leaves out --no-window and so asks for the participant window.
        const struct {
            const char* name;
            QStringList options;
            QProcessEnvironment env;
            QByteArray session;
        } cases[] = {
            {"--no-window, --session 3",
             noWindow + QStringList{QStringLiteral("--session"), QStringLiteral("3")}, Offscreen(),
             "3"},
            {"--no-window, --session=99", noWindow + QStringList{QStringLiteral("--session=99")},
             Offscreen(), "99"},
            {"the participant window, without a display",
             {QStringLiteral("--session=3")},
             noDisplay,
             "3"},
        };
        for (const auto& c : cases) {
            const int status = command(
                QStringList{QStringLiteral("study"), QStringLiteral("run"), study} + c.options,
                c.env, &out, &err);
            QVERIFY2(status == 2, c.name);
            // The whole of stderr is compared and not a part of it, so an extra warning from Qt or
            // a second message would fail as well.
            QCOMPARE(err, "boundary-lab study run: --session " + c.session + ": session " +
                              c.session +
                              " is past the study's design: study.json gives each participant 2 "
                              "session(s).\n");
            QVERIFY2(!QFileInfo::exists(study + QStringLiteral("/data/P001")), c.name);
            QByteArray statusAfter;
            QCOMPARE(command({QStringLiteral("study"), QStringLiteral("status"), study},
                             Offscreen(), &statusAfter, &err),
                     0);
            // The loop compares with the status taken before the first case, so a change made by
            // any of the cases is noticed.
            QCOMPARE(statusAfter, statusBefore);
            QCOMPARE(command({QStringLiteral("study"), QStringLiteral("check"), study}, Offscreen(),
                             &out, &err),
                     0);
        }
    }

    // A participant who is running now is never touched: a second study run --rerun of them
    // (on this PC or another of a shared folder) is refused before it moves or writes a file,
    // and study status says "running now". After a kill -9 of the first program the lock has
    // died with it: the folder is as the first left it, and the participant is incomplete.
    void aRunningParticipantIsNeverTouched() {
        // Holds one program in the middle of a trial while others ask about the same participant
        // or try to run them. The files of the participant are read before and after each step and
        // must stay the same throughout.
        QTemporaryDir home;
        const QString study = home.filePath(QStringLiteral("study"));
        const auto command = [&](const QStringList& arguments, QByteArray* out = nullptr) {
            QProcess app;
            app.setProcessEnvironment(Offscreen());
            app.start(QStringLiteral(BL_APP_PATH), arguments);
            app.waitForFinished(60000);
            if (out != nullptr) {
                *out = app.readAllStandardOutput() + app.readAllStandardError();
            }
            return app.exitCode();
        };
        QCOMPARE(command({QStringLiteral("study"), QStringLiteral("init"), study,
                          QStringLiteral("--participants"), QStringLiteral("1")}),
                 0);
        // The same command is used for the first program and for the second. --rerun does no harm
        // when there is no earlier run, and it is the stronger test for the second, because with
        // it the earlier run alone is no reason to refuse.
        const QStringList rerun = {
            QStringLiteral("study"),       QStringLiteral("run"),  study,
            QStringLiteral("--no-window"), QStringLiteral("--id"), QStringLiteral("P001"),
            QStringLiteral("--rerun")};
        const QString folder = study + QStringLiteral("/data/P001");
        const QString log = folder + QStringLiteral("/P001-trial1.txt");
        // Reads all files of the participant's folder into a map from name to content. Hidden
        // files are included, so that a file left behind or removed under a dotted name is noticed
        // as well. Two maps are equal only when names and bytes agree.
        const auto files = [&] {
            std::map<QString, QByteArray> all;
            for (const QString& name :
                 QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
                all[name] = ReadFile(folder + QLatin1Char('/') + name);
            }
            return all;
        };
        QProcess first;
        first.setProcessEnvironment(Offscreen());
        first.start(QStringLiteral(BL_APP_PATH), rerun);
        // Six lines are the complete header, after which the log does not grow, since nobody plays
        // the trial. That makes it possible to compare the files later.
        QTRY_COMPARE_WITH_TIMEOUT(Lines(log).size(), 6, 30000);
        QTest::qWait(500);  // the run record and session.json of the trial's start written
        const std::map<QString, QByteArray> before = files();
        QVERIFY(before.count(QStringLiteral("session.json")) == 1);
        QByteArray said;
        QCOMPARE(command({QStringLiteral("study"), QStringLiteral("status"), study}, &said), 0);
        QVERIFY2(said.contains("running now (on "), said.constData());
        QVERIFY2(said.contains("1 running now"), said.constData());

        // The refusal is status 1, and the comparison after it shows that the second program had
        // not yet moved the earlier files aside, as a rerun otherwise does.
        QCOMPARE(command(rerun, &said), 1);
        QVERIFY2(said.contains("P001 is running now (on "), said.constData());
        QVERIFY(files() == before);

        // SIGKILL cannot be caught, so the first program has no chance to give back its lock or
        // close its records. What remains is what was on disk.
        QVERIFY(first.processId() > 0);  // never kill(0): that is this test's own group
        ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(20000));
        QVERIFY(files() == before);
        // A copy of the real study says the same of it.
        const QString copy = home.filePath(QStringLiteral("copy"));
        // cp -a keeps times and permissions. The status of the copy must read the same as that of
        // the original, so it may not depend on where the folder lies or on the lock of the dead
        // process.
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), study, copy}), 0);
        QByteArray copySaid;
        QCOMPARE(command({QStringLiteral("study"), QStringLiteral("status"), copy}, &copySaid), 0);
        QCOMPARE(command({QStringLiteral("study"), QStringLiteral("status"), study}, &said), 0);
        QCOMPARE(copySaid, said);
        // The participant is now shown as incomplete, where the same command said "running now"
        // while the process was alive.
        QVERIFY2(QString::fromUtf8(said).contains(
                     QRegularExpression(QStringLiteral("\nP001 +active +- +incomplete\n"))),
                 said.constData());
    }

    // Every command's --help, and a usage error, work from a shell without a display (ssh, a
    // CI job): the command line is read before the window system is reached.
    void everyHelpAndUsageErrorNeedsNoDisplay() {
        // Starts from the environment of the test and takes out the display variables. If a
        // command opened a QApplication before it read its options, it would fail here for want of
        // a display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            environment.remove(QLatin1String(name));
        }
        // The empty list stands for the program without a command word. A new command has to be
        // added here to be covered.
        const std::vector<QStringList> commands = {
            {},
            {QStringLiteral("check")},
            {QStringLiteral("simulate")},
            {QStringLiteral("simulate"), QStringLiteral("--visual")},
            {QStringLiteral("make-replay")},
            {QStringLiteral("yoke")},
            {QStringLiteral("init")},
            {QStringLiteral("report")},
            {QStringLiteral("study")},
            {QStringLiteral("study"), QStringLiteral("init")},
            {QStringLiteral("study"), QStringLiteral("check")},
            {QStringLiteral("study"), QStringLiteral("status")},
            {QStringLiteral("study"), QStringLiteral("run")},
            {QStringLiteral("study"), QStringLiteral("simulate")},
            {QStringLiteral("study"), QStringLiteral("report")}};
        for (const QStringList& command : commands) {
            // Each command is tried with a good option and with one that does not exist, and must
            // answer with 0 and 2.
            for (const auto& [option, status] : {std::pair{QStringLiteral("--help"), 0},
                                                 std::pair{QStringLiteral("--bogus"), 2}}) {
                QProcess app;
                app.setProcessEnvironment(environment);
                app.start(QStringLiteral(BL_APP_PATH), QStringList(command) << option);
                QVERIFY(app.waitForFinished(30000));
                const QByteArray said = app.readAllStandardError();
                QVERIFY2(
                    app.exitStatus() == QProcess::NormalExit && app.exitCode() == status,
                    qPrintable(QStringLiteral("%1 %2: %3 %4")
                                   .arg(command.join(u' '), option, QString::number(app.exitCode()),
                                        QString::fromLocal8Bit(said))));
            }
        }
    }

    // Every command that opens windows, without a display (DISPLAY unset, or a display that
    // refuses the connection): one line that says what is missing and how to give it, exit
    // status 4, never Qt's abort (134), and nothing written. Those that only draw need none.
    void withoutADisplayEachWindowCommandSaysSoInOneLine_data() {
        // The rows are made from two sources: a table of the commands that open windows, each with
        // three states of the display, and three rows for the reports, which only draw. Status 4
        // is expected where a display is needed and missing.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("display");   // empty: unset
        QTest::addColumn<QString>("platform");  // empty: unset
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");  // the whole of stderr, {folder} for the test's
        const QString study = QStringLiteral("{folder}/study");
        const QString script = QStringLiteral("{folder}/run.txt");
        // The member command is the part of the program's name shown in the message, with its
        // leading space, and unattended says which of the two pieces of advice the message must
        // end with.
        const struct {
            const char* name;
            QStringList arguments;
            const char* command;
            bool unattended;
        } windowCommands[] = {
            {"the start screen", {}, "", false},
            {"--start",
             {QStringLiteral("--start"), QStringLiteral("--no-error-window"), script},
             "",
             false},
            {"simulate --visual",
             {QStringLiteral("simulate"), QStringLiteral("--visual"), QStringLiteral("--out"),
              QStringLiteral("{folder}/out"), script},
             " simulate",
             true},
            {"study run",
             {QStringLiteral("study"), QStringLiteral("run"), study},
             " study run",
             false},
            {"study run --no-window",
             {QStringLiteral("study"), QStringLiteral("run"), study, QStringLiteral("--no-window"),
              QStringLiteral("--id"), QStringLiteral("P001")},
             " study run",
             true},
        };
        // The first advice is for commands that need a person in front of the windows, so it names
        // a real desktop only. The second is for commands that can do their work unseen, and
        // offers the offscreen platform as well.
        const QString person = QStringLiteral(
            "run it on the desktop that shows its windows, or set DISPLAY to that desktop's "
            "display (DISPLAY=:0).\n");
        const QString unattended = QStringLiteral(
            "run it on a desktop, set DISPLAY to a display (DISPLAY=:0), or set "
            "QT_QPA_PLATFORM=offscreen to run its windows where nobody sees them.\n");
        // Makes three rows for each command: DISPLAY unset, DISPLAY set to a display that does not
        // answer, and the xcb platform asked for by name without a display. The message differs
        // only in the middle part, which gives the reason.
        for (const auto& c : windowCommands) {
            const QString start =
                QStringLiteral("boundary-lab%1: no display: ").arg(QLatin1String(c.command));
            const QString how = c.unattended ? unattended : person;
            QTest::addRow("%s, DISPLAY unset", c.name)
                << c.arguments << QString() << QString() << 4
                << start + QStringLiteral("DISPLAY is not set; ") + how;
            // The number 987 is chosen so high that no X server is likely to be there, and the
            // connection is refused.
            QTest::addRow("%s, a display that refuses", c.name)
                << c.arguments << QStringLiteral(":987") << QString() << 4
                << start + QStringLiteral("the display :987 (DISPLAY) refuses the connection; ") +
                       how;
            // When QT_QPA_PLATFORM was set by the user, the message names it first, because the
            // setting is part of the reason.
            QTest::addRow("%s, QT_QPA_PLATFORM=xcb", c.name)
                << c.arguments << QString() << QStringLiteral("xcb") << 4
                << start + QStringLiteral("QT_QPA_PLATFORM=xcb: DISPLAY is not set; ") + how;
        }
        // The reports draw on the offscreen platform of their own accord: a missing input is
        // their error, as with a display.
        const QStringList report = {QStringLiteral("report"), QStringLiteral("{folder}/none.txt")};
        const QStringList studyReport = {QStringLiteral("study"), QStringLiteral("report"), study};
        // Status 1 and the message about the missing input show that the report got past the
        // question of a display and went on to its own work.
        QTest::newRow("report, DISPLAY unset")
            << report << QString() << QString() << 1
            << QStringLiteral(
                   "{folder}/none.txt: error: input {folder}/none.txt does not "
                   "exist.\nboundary-lab report: error: no trial log could be "
                   "read.\n");
        QTest::newRow("study report, a display that refuses")
            << studyReport << QStringLiteral(":987") << QString() << 1
            << QStringLiteral(
                   "boundary-lab study report: error: no participant of "
                   "{folder}/study is done yet.\n");
        // A platform set by the user is respected even by the reports, so here the missing display
        // does stop them. The advice is different, too: to take the setting away or make it
        // offscreen.
        QTest::newRow("report, QT_QPA_PLATFORM=xcb")
            << report << QString() << QStringLiteral("xcb") << 4
            << QStringLiteral(
                   "boundary-lab report: no display: QT_QPA_PLATFORM=xcb: DISPLAY is "
                   "not set; unset QT_QPA_PLATFORM, or set it to offscreen: the "
                   "pictures are drawn without a display.\n");
    }
    // Prepares a script and a study, takes a list of the folder, runs the command of the row in a
    // cleaned environment, and compares the whole of stderr. Because the comparison is exact, a
    // changed word in a message has to be changed in the table as well.
    void withoutADisplayEachWindowCommandSaysSoInOneLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, display);
        QFETCH(QString, platform);
        QFETCH(int, status);
        QFETCH(QString, line);
        QTemporaryDir home;
        WriteFile(home.filePath(QStringLiteral("run.txt")),
                  Script({Active("\\s.txt", 1, 0.1f, 1, 1, 1)}));
        QProcess init;
        init.start(QStringLiteral(BL_APP_PATH),
                   {QStringLiteral("study"), QStringLiteral("init"),
                    home.filePath(QStringLiteral("study")), QStringLiteral("--participants"),
                    QStringLiteral("1")});
        QVERIFY(init.waitForFinished(30000));
        QCOMPARE(init.exitCode(), 0);
        // Taken after the study has been created, so that the list contains everything the test
        // itself made and later differences come from the command.
        const QStringList before = Tree(home.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // XDG_SESSION_TYPE is removed as well, because Qt can use it to choose between Wayland and
        // X11, and the messages expected here are those for X11.
        for (const char* name :
             {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) {
            environment.remove(QLatin1String(name));
        }
        if (!display.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), display);
        }
        if (!platform.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        }
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setWorkingDirectory(home.path());
        QStringList given;
        for (const QString& argument : arguments) {
            // The table is built before the temporary folder exists, so it holds {folder} in its
            // place. The replacement is made on a copy, as QString::replace changes the string it
            // is called on.
            given << QString(argument).replace(QStringLiteral("{folder}"), home.path());
        }
        app.start(QStringLiteral(BL_APP_PATH), given);
        QVERIFY(app.waitForFinished(30000));
        // Qt prints this warning itself when the machine running the test has no XDG_RUNTIME_DIR.
        // It has nothing to do with the command and would spoil the exact comparison.
        const QString said = QString::fromLocal8Bit(app.readAllStandardError())
                                 .remove(QRegularExpression(QStringLiteral(
                                     "QStandardPaths: XDG_RUNTIME_DIR not set[^\n]*\n")));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(said, QString(line).replace(QStringLiteral("{folder}"), home.path()));
        QCOMPARE(app.exitCode(), status);
        if (status == 4) {
            // Compares the names of all files and folders with those from before, so a log, record
            // or output folder made before the display was found missing would show up.
            QCOMPARE(Tree(home.path()), before);  // nothing written
        }
    }

    // Every limit the tools accept, they can do; one past it is refused naming the limit,
    // never an abort.
    void eachLimitWorksAndOnePastItIsRefused() {
        // Goes through pairs of values, one at the limit that must work and one past it that must
        // be refused with a message. The limits tried are 1000 blocks and 800 answers, the answers
        // being Nq times the number of blocks.
        QTemporaryDir home;
        const auto run = [&](const QStringList& arguments, QByteArray* said = nullptr) {
            QProcess app;
            app.setProcessEnvironment(Offscreen());
            app.setWorkingDirectory(home.path());
            app.start(QStringLiteral(BL_APP_PATH), arguments);
            // The time limit is five minutes, since a study at its limit is simulated here as
            // well.
            app.waitForFinished(300000);
            if (said != nullptr) {
                *said = app.readAllStandardError();
            }
            return app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
        };
        // The rows that make a replay share the file r.txt, which the first of them writes. With
        // --force a later row cannot be refused because the file exists, so a refusal has to be
        // about the limit.
        const QString replay = QStringLiteral("--force");
        struct Case {
            const char* name;
            QStringList arguments;
            int status;
            const char* says;
        };
        // The order matters: the folder "at" is created by one row and simulated by the next. 8
        // times 100 is 800 and passes, 8 times 101 is 808 and is refused, and 1 block with 801
        // answers is one past the limit.
        const std::vector<Case> cases = {
            {"BlocksAtTheLimit",
             {QStringLiteral("make-replay"), QStringLiteral("--random"), QStringLiteral("--blocks"),
              QStringLiteral("800"), QStringLiteral("--nq"), QStringLiteral("1"), replay,
              QStringLiteral("r.txt")},
             0,
             ""},
            {"BlocksOnePast",
             {QStringLiteral("make-replay"), QStringLiteral("--random"), QStringLiteral("--blocks"),
              QStringLiteral("1001"), replay, QStringLiteral("r.txt")},
             2,
             "--blocks is a whole number from 1 to 1000"},
            {"AnswersOnePast",
             {QStringLiteral("make-replay"), QStringLiteral("--random"), QStringLiteral("--blocks"),
              QStringLiteral("1"), QStringLiteral("--nq"), QStringLiteral("801"), replay,
              QStringLiteral("r.txt")},
             2,
             "at most 800 answers"},
            {"StudyAtTheLimit",
             {QStringLiteral("study"), QStringLiteral("init"), QStringLiteral("at"),
              QStringLiteral("--participants"), QStringLiteral("1"), QStringLiteral("--nq"),
              QStringLiteral("8"), QStringLiteral("--nmaxblock"), QStringLiteral("100")},
             0,
             ""},
            {"StudyAtTheLimitSimulated",
             {QStringLiteral("study"), QStringLiteral("simulate"), QStringLiteral("at")},
             0,
             ""},
            {"StudyOnePast",
             {QStringLiteral("study"), QStringLiteral("init"), QStringLiteral("past"),
              QStringLiteral("--nq"), QStringLiteral("8"), QStringLiteral("--nmaxblock"),
              QStringLiteral("101")},
             2,
             "--nq times --nmaxblock is at most 800 answers"},
            {"NmaxblockOnePast",
             {QStringLiteral("study"), QStringLiteral("init"), QStringLiteral("past"),
              QStringLiteral("--nq"), QStringLiteral("1"), QStringLiteral("--nmaxblock"),
              QStringLiteral("1001")},
             2,
             "--nmaxblock is a whole number from 1 to 1000"},
        };
        for (const Case& c : cases) {
            QByteArray said;
            QVERIFY2(run(c.arguments, &said) == c.status, (c.name + (": " + said)).constData());
            // An empty text is contained in every output, so for the rows that succeed only the
            // status is decisive.
            QVERIFY2(said.contains(c.says), (c.name + (": " + said)).constData());
        }
        // A table edited past the limit is refused by study check, study simulate and study
        // run alike, before anything is made.
        const QString table = home.filePath(QStringLiteral("at/participants.csv"));
        QByteArray text = ReadFile(table);
        // Raises Nmaxblock from 100 to 101 in the table, which gives 808 answers. init would have
        // refused this, so the test covers the case that the limit is passed by editing the file
        // later.
        text.replace(",8,100,", ",8,101,");
        WriteFile(table, text);
        for (const char* verb : {"check", "simulate", "run"}) {
            QByteArray said;
            QStringList arguments = {QStringLiteral("study"), QLatin1String(verb),
                                     QStringLiteral("at")};
            // study run gets --no-window, so that it needs nobody to answer a window.
            if (QLatin1String(verb) == QLatin1String("run")) {
                arguments << QStringLiteral("--no-window");
            }
            QCOMPARE(run(arguments, &said), 1);
            // For check the status alone is compared; the text is looked for in the output of
            // simulate and run.
            QVERIFY2(said.contains("nq times nmaxblock is at most 800") ||
                         QLatin1String(verb) == QLatin1String("check"),
                     said.constData());
        }
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("at/data/P003"))));
    }

    // The byte E9 is é in Latin-1 but does not form a character by itself in UTF-8. File names on
    // Linux are plain bytes, so such a file can exist, and the command has to find it, name the
    // replay after it and notice that replay the second time.
    void aFileNameThatIsNoUtf8StillNamesItsFile() {
        QTemporaryDir home;
        const QByteArray log = QFile::encodeName(home.path()) + "/caf\xe9.txt";
        // The file is made with fopen because the byte has to reach the system as it is, and a
        // QString would not be sure to carry it.
        FILE* file = std::fopen(log.constData(), "wb");
        QVERIFY(file != nullptr);
        std::fputs(
            "start\r\nx 1\r\nepsilon 0\r\nNq 1\r\nNmaxblock 1\r\ndelta 1\r\n"
            "query 0.05 0 10 10\r\nend\r\n",
            file);
        std::fclose(file);
        // The name is produced by the shell, since QProcess takes its arguments as QString. printf
        // turns the octal 351 into the byte E9 (3 * 64 + 5 * 8 + 1 = 233), and $0 is the program's
        // path, the first argument after the command text.
        const auto makeReplay = [&] {
            QProcess app;
            app.setProcessEnvironment(Offscreen());
            app.setWorkingDirectory(home.path());
            app.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("exec \"$0\" make-replay \"$(printf 'caf\\351.txt')\""),
                       QStringLiteral(BL_APP_PATH)});
            app.waitForFinished(30000);
            return std::pair{app.exitCode(), QString::fromLocal8Bit(app.readAllStandardOutput() +
                                                                    app.readAllStandardError())};
        };
        const auto [status, output] = makeReplay();
        QCOMPARE(status, 0);
        // In the output the byte is written as the four characters \xe9, so that the message stays
        // readable in any terminal.
        QVERIFY2(output.contains(QStringLiteral("wrote ./caf\\xe9-replay.txt")),
                 qPrintable(output));
        // The replay is looked up by its exact bytes with stat. A replay saved under a name with a
        // replacement character would not be found.
        struct stat replay {};
        QCOMPARE(
            ::stat((QFile::encodeName(home.path()) + "/caf\xe9-replay.txt").constData(), &replay),
            0);
        // The second call is the same as the first, and the file now exists. Had the check for an
        // existing file used a converted name, it would have missed it and replaced the replay.
        const auto [again, refused] = makeReplay();
        QCOMPARE(again, 1);
        QVERIFY2(refused.contains(QStringLiteral("the file exists; it is not replaced")),
                 qPrintable(refused));
    }

    // A report killed at any moment leaves the earlier report.pdf whole: each file is written
    // to a temporary file and renamed into place.
    void aKilledReportLeavesTheEarlierPdfWhole() {
        // Makes one complete report, then starts further ones over it and kills each after a
        // different delay. After each kill the PDF must be a whole file, either the earlier one or
        // a finished new one.
        QTemporaryDir home;
        const QString log = home.filePath(QStringLiteral("s01.txt"));
        WriteFile(log,
                  "start\r\nx 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 3\r\ndelta 0\r\n"
                  "query 0.05 0 10 10\r\nboundary 1.00 20 20\r\nsubmit\r\n"
                  "query 1.05 1 30 30\r\nboundary 1.40 40 40\r\nsubmit\r\nend\r\n");
        QProcess app;
        app.setProcessEnvironment(Offscreen());
        const QStringList arguments{QStringLiteral("report"), QStringLiteral("--reference"),
                                    QStringLiteral("0"), log};
        app.start(QStringLiteral(BL_APP_PATH), arguments);
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitCode(), 0);
        const QString pdf = home.filePath(QStringLiteral("report/report.pdf"));
        const QByteArray earlier = ReadFile(pdf);
        // %PDF opens a PDF file and %%EOF closes it, so a file that was cut off has the first
        // without the second.
        QVERIFY(earlier.startsWith("%PDF") && earlier.trimmed().endsWith("%%EOF"));
        // The delays are spread from the start of the program to beyond the time a report may
        // take, so that the kill falls into different stages of the work. On a fast machine the
        // later ones may find the report already finished.
        for (int delayMs : {50, 150, 300, 450, 600, 800, 1000, 1300}) {
            QProcess killed;
            killed.setProcessEnvironment(Offscreen());
            killed.start(QStringLiteral(BL_APP_PATH),
                         {QStringLiteral("report"), QStringLiteral("--reference"),
                          QStringLiteral("40"), log});
            // The delay counts from the moment the process runs, so a slow start does not use it
            // up.
            QVERIFY(killed.waitForStarted(20000));
            QTest::qWait(delayMs);
            // A report that has ended has no process left to kill (and pid 0 is this group).
            if (const qint64 pid = killed.processId(); pid > 0) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                QVERIFY(killed.waitForFinished(20000));
            }
            const QByteArray now = ReadFile(pdf);
            QVERIFY2(
                now.startsWith("%PDF") && now.trimmed().endsWith("%%EOF"),
                qPrintable(QStringLiteral("after %1 ms: %2 bytes").arg(delayMs).arg(now.size())));
        }
    }

    // On a full disk every command says which file it could not write, exits 1 and leaves the
    // earlier file as it was (a replay script of 7301 bytes once became 0 bytes).
    void aFullDiskKeepsEveryEarlierFile_data() {
        // The target is the file in the folder that exists before the command runs and that the
        // command would replace. make-replay and yoke get --force, as they would otherwise refuse
        // because of the existing file and not because of the disk.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("target");  // in the folder
        QTest::newRow("make-replay")
            << QStringList{QStringLiteral("make-replay"), QStringLiteral("--force"),
                           QStringLiteral("s01.txt")}
            << QStringLiteral("s01-replay.txt");
        QTest::newRow("yoke") << QStringList{QStringLiteral("yoke"),    QStringLiteral("--force"),
                                             QStringLiteral("--home"),  QStringLiteral("."),
                                             QStringLiteral("run.txt"), QStringLiteral("next.txt")}
                              << QStringLiteral("next.txt");
        QTest::newRow("report") << QStringList{QStringLiteral("report"),
                                               QStringLiteral("--reference"),
                                               QStringLiteral("0"),
                                               QStringLiteral("--out"),
                                               QStringLiteral("."),
                                               QStringLiteral("s01.txt")}
                                << QStringLiteral("events.csv");
    }
    // Fills the target with known bytes, takes away the free space, runs the command and checks
    // that the target still holds those bytes. If no small disk can be mounted, a limit on the
    // size of files takes its place.
    void aFullDiskKeepsEveryEarlierFile() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, target);
        QTemporaryDir home;
        const QByteArray earlier(7301, 'e');
        QByteArray log = "start\r\nx 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 3\r\ndelta 0\r\n";
        // 400 scroll lines of 17 to 21 bytes make the log a little over 8000 bytes long.
        for (int i = 0; i < 400; ++i) {
            log += "scroll 0.05 " + QByteArray::number(i) + " " + QByteArray::number(i) + "\r\n";
        }
        log += "query 0.05 0 500 500\r\nend\r\n";
        // The object is declared after home and is therefore destroyed before it, so the disk is
        // given back before the folder is deleted. It also has to come before the files are
        // written, because a disk mounted on the folder hides what was there earlier.
        SmallDisk disk(home.path(), 64 * 1024);
        QVERIFY2(disk.ok(), "neither a tmpfs nor a file size limit could be set");
        WriteFile(home.filePath(QStringLiteral("s01.txt")), log);
        WriteFile(home.filePath(QStringLiteral("run.txt")),
                  Script({Active("\\s01.txt", 1.5f, 0.1f, 1, 3, 0)}));
        WriteFile(home.filePath(target), earlier);
        // Only a mounted disk can be filled up. With the size limit the filler would take nothing
        // away from the other files.
        if (disk.mounted()) {
            // The rest of the disk is taken.
            QFile filler(home.filePath(QStringLiteral("filler")));
            // Unbuffered, so that each write goes straight to the disk and its result tells
            // whether the block found room. With a buffer the loop would go on after the disk was
            // full.
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            while (filler.write(QByteArray(4096, 'f')) == 4096) {
            }
        }
        QProcess app;
        app.setProcessEnvironment(Offscreen());
        app.setWorkingDirectory(home.path());
        app.start(QStringLiteral(BL_APP_PATH), arguments);
        QVERIFY(app.waitForFinished(60000));
        const QString all =
            QString::fromLocal8Bit(app.readAllStandardOutput() + app.readAllStandardError());
        QCOMPARE(app.exitCode(), 1);
        QVERIFY2(all.contains(QStringLiteral("cannot be written: ")), qPrintable(all));
        QCOMPARE(ReadFile(home.filePath(target)), earlier);
        // A command must not report the file as written when it could not replace it, not even
        // next to an error message.
        QVERIFY2(!all.contains(QStringLiteral("wrote ") + target), qPrintable(all));
    }

  private:
    // Reads a JSON record. When the file is missing or broken, it prints the path with the
    // parser's reason and returns an empty object; the comparisons in the test then fail, and the
    // warning tells why.
    static QJsonObject ReadRecord(const QString& path) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(ReadFile(path), &error);
        if (error.error != QJsonParseError::NoError) {
            qWarning("%s: %s", qPrintable(path), qPrintable(error.errorString()));
        }
        return document.object();
    }
    // Gives the hash in lower-case hexadecimal, the form in which the records hold it, so that the
    // two can be compared as text.
    static QString Sha256(const QString& path) {
        return QString::fromLatin1(
            QCryptographicHash::hash(ReadFile(path), QCryptographicHash::Sha256).toHex());
    }
    // Every file and folder below `folder`, relative to it.
    static QStringList Tree(const QString& folder) {
        QStringList all;
        // Hidden and system entries are listed too, since a leftover file with a dotted name or a
        // broken link would otherwise go unseen.
        QDirIterator it(folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            all << QDir(folder).relativeFilePath(it.next());
        }
        // QDirIterator gives no fixed order, and two lists of the same folder have to be equal.
        all.sort();
        return all;
    }
    // Keeps the environment of the test and sets the platform to offscreen, replacing a value that
    // was there. The windows of the program then work without a display and do not appear on the
    // desktop.
    static QProcessEnvironment Offscreen() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }
    // Starts the program on a one-trial active run in `home` that writes `logName`.
    static void StartRun(QProcess& app, const QString& home, const QByteArray& logName) {
        const QString script = home + QStringLiteral("/run.txt");
        WriteFile(script, Script({Active(logName, 1, 0.1f, 1, 1, 1)}));
        app.setProcessEnvironment(Offscreen());
        app.start(QStringLiteral(BL_APP_PATH),
                  {QStringLiteral("--home"), home, QStringLiteral("--start"),
                   QStringLiteral("--no-error-window"), script});
        QVERIFY(app.waitForStarted(20000));
    }
};

// The QApplication made here belongs to the test itself, which needs it for the error window; the
// programs it starts are processes of their own.
QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
