// boundary-lab-load: simulated participants against a study server, each on a connection of
// its own speaking the page's protocol at a human pace, then every log the server wrote held
// against the replay of its input record. Prints the figures; exit status 1 when a line was
// lost, a log differs from its record's replay or a session failed.
// Usage: boundary-lab-load --port P --participants N --study DIR [--host H] [--fast]

#include "serve/PageClient.h"

#include "core/experiment/ScriptReader.h"
#include "core/study/StudyWeb.h"
#include "kernel/browser/BrowserTrial.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace bl;

namespace {

// A file that cannot be opened reads like an empty one; CheckStudy relies on this to pass over
// trials without a record.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Leaves out draw lines, lines starting with "boundary-lab" and the empty piece after the last
// newline. The batches carry no draws either, so the count can be held against the acknowledged
// lines.
long long InputLines(const QByteArray& record) {
    long long lines = 0;
    for (const QByteArray& line : record.split('\n')) {
        if (!line.isEmpty() && !line.startsWith("draw ") && !line.startsWith("boundary-lab")) {
            ++lines;
        }
    }
    return lines;
}

// `differ` counts the logs that do not match and those whose replay throws; `notes` gets one line
// for each of them.
struct FolderCheck {
    long long inputLines = 0;
    int logs = 0;
    int differ = 0;
    std::vector<std::string> notes;
};

// Every served participant's trials: the log held against its record played again.
FolderCheck CheckStudy(const QString& study) {
    FolderCheck check;
    const QDir data(study + QStringLiteral("/data"));
    for (const QString& id : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString home = data.filePath(id);
        // Folders without this file do not count as served participants and are left out of all
        // the figures.
        if (!QFileInfo::exists(home + QStringLiteral("/web-session.json"))) {
            continue;
        }
        const QByteArray script = Read(home + QLatin1Char('/') + id + QStringLiteral(".txt"));
        int number = 0;
        for (const QList<QByteArray>& block : PlanBlocks(script)) {
            using namespace scriptblock;
            // Counted before anything is skipped, so it stays the block's place in the plan, from
            // 1, and matches the number in the log's name.
            ++number;
            const QString log = home + QStringLiteral("/%1-trial%2.txt").arg(id).arg(number);
            const QByteArray record = Read(InputRecordPath(log));
            // Without a record there is nothing to replay: the trial counts neither as a log nor
            // as a difference.
            if (record.isEmpty()) {
                continue;
            }
            check.inputLines += InputLines(record);
            PageBlock page;
            page.label = block[Label].toStdString();
            page.condition = block[Condition].toStdString();
            // The x of the script is used here, where the simulated page plays with its own 0.
            page.x = block[X].toStdString();
            page.epsilon = block[Epsilon].toStdString();
            page.Nq = block[Nq].toStdString();
            page.Nmaxblock = block[Nmaxblock].toStdString();
            page.delta = block[Delta].toStdString();
            page.replay =
                Read(home + QLatin1Char('/') + ReplayFileName(block[ReplayFile])).toStdString();
            ++check.logs;
            try {
                const InputRecordPlay play =
                    PlayInputRecord(SettingsOfBlock(page), record.toStdString());
                // The texts must agree byte for byte, and a missing log takes part as empty text.
                // A replay that throws is caught below and counted as a difference, so one bad
                // record does not stop the check of the others.
                if (play.log != Read(log).toStdString()) {
                    ++check.differ;
                    check.notes.push_back(log.toStdString() + ": differs from its record's replay");
                }
            } catch (const std::exception& error) {
                ++check.differ;
                check.notes.push_back(log.toStdString() + ": " + error.what());
            }
        }
    }
    return check;
}

// Takes its values by copy because it sorts them. The rank p * (n - 1) is rounded down, without
// interpolation: of 10 values, 0.5 picks index 4 and 0.99 picks index 8.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

}  // namespace

// Runs one thread per participant, waits for all of them and only then looks at the study folder.
// An unknown option prints the usage and ends with status 2, apart from the 1 of a failed run.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::string host = "127.0.0.1";
    int port = 0;
    int participants = 50;
    QString study;
    bool fast = false;
    std::string prefix = "load";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i past the value it takes, so that the loop does not read it as the next option.
        const auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--host") {
            host = next();
        } else if (a == "--port") {
            port = std::stoi(next());
        } else if (a == "--participants") {
            participants = std::stoi(next());
        } else if (a == "--study") {
            study = QString::fromStdString(next());
        } else if (a == "--prefix") {
            prefix = next();
        } else if (a == "--fast") {
            fast = true;
        } else {
            std::fprintf(stderr,
                         "usage: boundary-lab-load --port P --participants N --study DIR "
                         "[--host H] [--prefix ID] [--fast]\n");
            return 2;
        }
    }
    std::mutex lock;
    std::vector<double> answers;
    long long batches = 0;
    long long ackedLines = 0;
    int failed = 0;
    std::vector<std::thread> pages;
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < participants; ++p) {
        // p is captured by value because the loop goes on changing it while threads start. The
        // rest is captured by reference and outlives the threads, which are joined below.
        pages.emplace_back([&, p] {
            serve::HttpClient client(host, static_cast<uint16_t>(port));
            serve::PageRunOptions options;
            // With the default prefix the participants are load0, load1 and so on. Another prefix
            // keeps a further run on the same study apart from them.
            options.joinQuery = "PROLIFIC_PID=" + prefix + std::to_string(p);
            options.realTime = !fast;
            options.seed = static_cast<uint32_t>(p + 1);
            options.joinAttempts = 600;
            const serve::PageRun run = serve::RunPage(client, options);
            // Taken only when the session is over, so the participants do not hold each other up
            // while they play. The figures of a failed session are added too.
            const std::lock_guard hold(lock);
            answers.insert(answers.end(), run.answerMs.begin(), run.answerMs.end());
            batches += run.batches;
            ackedLines += run.ackedLines;
            if (!run.problem.empty()) {
                ++failed;
                std::fprintf(stderr, "participant %d: %s\n", p, run.problem.c_str());
            }
        });
    }
    for (std::thread& page : pages) {
        page.join();
    }
    // Taken before the logs are checked, so that the time spent on replays does not lower the
    // rates per second.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Must come after the joins: while a session still runs, its record and log may be growing.
    const FolderCheck check = study.isEmpty() ? FolderCheck{} : CheckStudy(study);
    for (const std::string& note : check.notes) {
        std::fprintf(stderr, "%s\n", note.c_str());
    }
    // The records can hold more than was acknowledged, for example from earlier runs in the same
    // folder. Such a surplus counts as 0: 500 acknowledged and 510 found give 0, 500 and 490 give
    // 10.
    const long long lost = std::max(0LL, ackedLines - check.inputLines);
    std::printf("participants %d (failed %d) in %.1f s\n", participants, failed, seconds);
    std::printf("answer round trip p50 %.2f ms, p99 %.2f ms (%zu answers)\n",
                Percentile(answers, 0.5), Percentile(answers, 0.99), answers.size());
    std::printf(
        "batches acknowledged %lld (%.0f a second), input lines acknowledged %lld "
        "(%.0f a second)\n",
        batches, static_cast<double>(batches) / seconds, ackedLines,
        static_cast<double>(ackedLines) / seconds);
    std::printf("lines lost %lld; logs %d, differing from their record's replay %d\n", lost,
                check.logs, check.differ);
    return failed == 0 && lost == 0 && check.differ == 0 ? 0 : 1;
}
