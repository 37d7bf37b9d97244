// boundary-lab study serve

#include "commands/CommandSupport.h"
#include "commands/study/StudyVerbs.h"

#include "core/experiment/ExperimentFolder.h"
#include "core/serve/HttpService.h"
#include "core/serve/StudyServer.h"
#include "core/study/StudyWebExport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <sys/resource.h>

namespace bl::commands::study {

namespace {

// "30m", "90s", "2h" or a number of seconds; nullopt for any other text.
std::optional<std::chrono::seconds> Duration(const QString& text) {
    // At most seven digits are let through, so neither the conversion nor the multiplication by
    // 3600 can overflow a long long: 9999999h is 35999996400 seconds.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^([0-9]{1,7})([smh]?)$")).match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const long long count = match.captured(1).toLongLong();
    const QString unit = match.captured(2);
    // A missing unit falls through to plain seconds, as "s" does: "30m" gives 1800, "2h" gives
    // 7200, "90s" and "90" both give 90. Zero is accepted as a time.
    return std::chrono::seconds(unit == u"h" ? count * 3600 : unit == u"m" ? count * 60 : count);
}

// "ADDRESS:PORT", "[::1]:PORT"; false for any other text.
bool SplitListen(const QString& text, std::string* address, uint16_t* port) {
    // The last colon is the one before the port, since an IPv6 address has colons of its own.
    // "[::1]:8080" splits into "[::1]" and "8080".
    const qsizetype colon = text.lastIndexOf(u':');
    bool ok = false;
    const uint value = colon < 0 ? 0 : text.mid(colon + 1).toUInt(&ok);
    // A colon at position 0 means an empty address and is refused like a missing one. Port 0
    // passes, and the upper bound keeps the later cast to 16 bits from cutting anything off.
    if (colon <= 0 || !ok || value > 65535) {
        return false;
    }
    QString host = text.left(colon);
    // The brackets only set the address apart from the port, so they are taken off: "[::1]" has
    // five characters, and the three from position 1 are "::1".
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
    }
    *address = host.toStdString();
    *port = static_cast<uint16_t>(value);
    // The two results are written only on this path; after false they still hold what the caller
    // put there.
    return true;
}

// Written by the signal handler and read by the loop in ServeStudy. It is atomic because a signal
// may be handled on one of the service's threads while the main thread reads the flag.
std::atomic<bool> stopRequested{false};
extern "C" void OnStopSignal(int) {
    stopRequested = true;
}

// Each participant holds a run lock, a log and a record open: room for thousands of them.
void RaiseOpenFileLimit() {
    // With a soft limit of 1024 and a hard one of 1048576 the new soft limit is 65536; with a hard
    // limit of 4096 it is 4096. The hard limit is left as it is, which takes no privilege. A
    // failure is not reported, and the server goes on with the limit it has.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The text in double braces is a placeholder the panel replaces with each worker's id, so it must
// reach the output untouched. Without --public-url the word ADDRESS is left for the operator to
// fill in. The slash is added only when absent: an address ending in "study" continues as
// "study/?PROLIFIC_PID=".
QString PanelLink(const QString& publicUrl) {
    QString base = publicUrl.isEmpty() ? QStringLiteral("http://ADDRESS/") : publicUrl;
    if (!base.endsWith(u'/')) {
        base += u'/';
    }
    return base + QStringLiteral("?PROLIFIC_PID={{%PROLIFIC_PID%}}");
}

// Declared ahead so that Serve can stand before the long function it calls; the second unnamed
// namespace below is the same one as this.
int ServeStudy(const CommandParser& command, const std::vector<QCommandLineOption>& options);

}  // namespace

// Only the options are dealt with here. Once they parse, the command and the same option objects
// go to ServeStudy, which reads the values and does the work.
int Serve(int argc, char* argv[]) {
    CommandParser command(
        "study serve",
        QStringLiteral(
            "Serves the study from its folder: the page and its pictures, and one link for a "
            "recruitment panel. A worker's first request (with PROLIFIC_PID, workerId, SONA_ID or "
            "recruitment_id, or none) claims the next participant of the table who may run now, as "
            "study run claims them (a lab PC may share the folder); the same id again gets the "
            "same "
            "participant. The page sends its inputs as they come; the server runs the trial, draws "
            "the oracle's answers and writes each log and input record line by line into "
            "DIR/data/ID/ as study run does; x never leaves it. A yoked participant runs as soon "
            "as "
            "their partner is done. Killed and started again it rebuilds the trials under way from "
            "their input records. TLS comes from a proxy in front (README: Run your own study "
            "server). Runs until SIGINT or SIGTERM; exit status 1 when it cannot start."));
    command.parser().addPositionalArgument(QStringLiteral("dir"),
                                           QStringLiteral("The study folder."));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Where to listen. Default: 127.0.0.1:8080 (the proxy's side)."),
        QStringLiteral("ADDR:PORT"), QStringLiteral("127.0.0.1:8080"));
    // Used for the printed link alone; it has no effect on where the server listens.
    const QCommandLineOption publicUrl(
        QStringLiteral("public-url"),
        QStringLiteral("The address participants open (the proxy's), for the panel link printed."),
        QStringLiteral("URL"));
    // Handed both to the exported page and to the server's options, so the two work from the same
    // text.
    const QCommandLineOption completion(
        QStringLiteral("completion-url"),
        QStringLiteral("Where the page sends a participant once their last trial is on the disk; "
                       "{recruitment_id} in it is their id there."),
        QStringLiteral("URL"));
    const QCommandLineOption abandon(
        QStringLiteral("abandon-after"),
        QStringLiteral("How long a page may be silent before its session is ended, incomplete "
                       "(30m, 90s, 2h). Default: 30m."),
        QStringLiteral("TIME"), QStringLiteral("30m"));
    const QCommandLineOption threads(QStringLiteral("threads"),
                                     QStringLiteral("Threads serving requests. Default: 4."),
                                     QStringLiteral("N"), QStringLiteral("4"));
    // No default value is given, because the fallback is worked out at run time by
    // WebPackageFolder.
    const QCommandLineOption web(QStringLiteral("web"),
                                 QStringLiteral("The built web package. Default: the program's "
                                                "own (web/ beside it)."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption withoutId(
        QStringLiteral("max-without-id"),
        QStringLiteral("How many participants who came without an id of a panel may run at once "
                       "(past it they are refused). Default: 100."),
        QStringLiteral("N"), QStringLiteral("100"));
    command.parser().addOptions({listen, publicUrl, completion, abandon, threads, web, withoutId});
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    // The order of this list is a contract with ServeStudy, which picks the options by index:
    // listen is 0 and withoutId is 6. A new option belongs at the end, or the indexes there must
    // move with it.
    return ServeStudy(command, {listen, publicUrl, completion, abandon, threads, web, withoutId});
}

namespace {

// The order of the steps matters: values and table are checked before anything is written, the
// site is loaded before its folder goes, sessions are restored before the port is opened, and
// signals are set before the threads start.
int ServeStudy(const CommandParser& command, const std::vector<QCommandLineOption>& options) {
    const QCommandLineOption &listen = options[0], &publicUrl = options[1],
                             &completion = options[2], &abandon = options[3], &threads = options[4],
                             &web = options[5];
    std::string address;
    uint16_t port = 0;
    const auto abandonAfter = Duration(command.value(abandon));
    bool threadsOk = false, withoutIdOk = false;
    const int threadCount = command.value(threads).toInt(&threadsOk);
    const int maxWithoutId = command.value(options[6]).toInt(&withoutIdOk);
    // The values are judged together, so one message states the permitted range of each.
    // SplitListen fills address and port as part of the test. A maximum of 0 for participants
    // without an id is valid.
    if (!SplitListen(command.value(listen), &address, &port) || !abandonAfter || !threadsOk ||
        threadCount < 1 || threadCount > 256 || !withoutIdOk || maxWithoutId < 0) {
        Print(stderr, QStringLiteral("boundary-lab study serve: --listen takes ADDR:PORT, "
                                     "--abandon-after a time (30m, 90s, 2h), --threads 1 to 256, "
                                     "--max-without-id 0 or more."));
        return kExitUsage;
    }
    const QString folder = QFileInfo(command.Arguments()[0]).absoluteFilePath();
    int errors = 0;
    const std::vector<StudyParticipant> participants = ReadStudyTable(folder, stderr, &errors);
    // The same participants go to the export and to the server, so a table with errors must stop
    // both here.
    if (errors > 0) {
        Print(stderr, QStringLiteral("boundary-lab study serve: the table has errors (study check "
                                     "%1): nothing is served.")
                          .arg(folder));
        return kExitFindings;
    }
    // The site as study export-web writes it, read into memory and its folder removed.
    QTemporaryDir site;
    WebExportOptions exportOptions;
    // A folder inside the temporary one, so the export has a path of its own to fill and removing
    // the parent takes all of it.
    exportOptions.site = site.path() + QStringLiteral("/site");
    exportOptions.assets = command.isSet(web) ? command.value(web) : WebPackageFolder();
    exportOptions.pictureFolder = ChoosePictureFolder(folder, ProgramDir());
    exportOptions.completionUrl = command.value(completion);
    if (const WebExport exported = ExportWebStudy(folder, participants, exportOptions);
        !exported.problem.isEmpty()) {
        Print(stderr, QStringLiteral("boundary-lab study serve: %1").arg(exported.problem));
        return kExitFindings;
    }
    StudyServerOptions serverOptions;
    serverOptions.studyFolder = folder;
    serverOptions.completionUrl = command.value(completion);
    serverOptions.abandonAfter = *abandonAfter;
    serverOptions.maxWithoutId = maxWithoutId;
    // Declared before the service, whose handler keeps a reference to it, so that the service is
    // destroyed first and no request can reach a server that is gone.
    StudyServer server(serverOptions, participants);
    if (const QString problem = server.LoadSite(exportOptions.site); !problem.isEmpty()) {
        Print(stderr, QStringLiteral("boundary-lab study serve: %1").arg(problem));
        return kExitFindings;
    }
    // Possible only after LoadSite has read the files. Without this call the folder would stay on
    // the disk for as long as the server runs, since the destructor acts only on return; the early
    // returns above rely on that destructor.
    site.remove();
    // Done before the port is opened, so that no request arrives while sessions are still being
    // rebuilt. A problem here is a warning and does not keep the others from being served.
    for (const QString& problem : server.Restore()) {
        Print(stderr, QStringLiteral("warning: %1").arg(problem));
    }
    RaiseOpenFileLimit();
    // The io threads answer from memory; what syncs the disk waits on pools of its own.
    HttpService service([&server](const HttpRequest& request) { return server.Handle(request); },
                        HttpLimits{}, StudyServer::Lanes(std::max(8, 2 * threadCount)));
    // Listening is a step apart from Start, so a port already taken is reported before any thread
    // runs or any link is printed.
    if (const std::string problem = service.Listen(address, port); !problem.empty()) {
        Print(stderr,
              QStringLiteral("boundary-lab study serve: %1.").arg(QString::fromStdString(problem)));
        return kExitFindings;
    }
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    // Writing to a connection the other side has closed raises SIGPIPE, which by default would end
    // the whole server; ignored, it becomes an error of that one write.
    std::signal(SIGPIPE, SIG_IGN);
    service.Start(threadCount);
    // The port is asked of the service and not taken from the option, because with port 0 the
    // system picks one.
    Print(stdout, QStringLiteral("serving %1 on %2:%3; the panel's link: %4")
                      .arg(folder, QString::fromStdString(address), QString::number(service.port()),
                           PanelLink(command.value(publicUrl))));
    // Into a pipe or a file stdout is buffered in full, and the link would otherwise not appear
    // while the server runs.
    std::fflush(stdout);
    // The handler only sets a flag, so the loop has to look at it: a stop is noticed after about
    // 200 ms at most, or once a sweep under way has finished. Every 25th turn, 25 times 200 ms or
    // about 5 seconds, also ends the sessions that have been silent too long, so a session may
    // outlive --abandon-after by about that much.
    for (int tick = 0; !stopRequested; ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The turn is tested first, so LeaveSilentSessions runs only on those turns. Its lines are
        // printed only when it ended at least one session.
        if (QStringList said; tick % 25 == 0 && server.LeaveSilentSessions(&said) > 0) {
            Print(stdout, said.join(u'\n'));
            std::fflush(stdout);
        }
    }
    // Reached only through SIGINT or SIGTERM. The service stops while the server its handler
    // refers to is still there, and a requested stop counts as success.
    service.Stop();
    return 0;
}

}  // namespace

}  // namespace bl::commands::study
