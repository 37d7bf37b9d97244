// boundary-lab study: its verbs, each in a file of its own in study/.

#include "CommandLine.h"
#include "commands/CommandSupport.h"
#include "commands/Commands.h"
#include "commands/study/StudyVerbs.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace bl::commands {

using namespace study;

namespace {

// A verb of boundary-lab study: its name, its line of the usage text and what it does.
struct StudyVerb {
    const char* name;
    const char* usage;    // "init DIR [options]"
    const char* summary;  // "design a study: participants.csv"
    // The verbs that open no window run under a QCoreApplication; run and report make their
    // own application (a window, a scene for the figures).
    bool coreApplication;
    int (*run)(int argc, char* argv[]);
};

// The one list of the verbs, in the order the usage text lists them: behind the dispatch, the
// usage and the nearest-name hint.
const StudyVerb kStudyVerbs[] = {
    {"init", "init DIR [options]", "design a study: participants.csv", true, Init},
    {"check", "check DIR", "report every problem of its table", true, Check},
    {"status", "status DIR", "who is done, who runs next", true, Status},
    {"run", "run DIR [options]", "run one participant", false, RunParticipant},
    {"simulate", "simulate DIR [options]", "simulate every participant", true, Simulate},
    {"report", "report DIR [options]", "tables and figures of who is done", false, Report},
    {"export-web", "export-web DIR OUT", "a site that runs the study in a browser", true,
     ExportWeb},
    {"import", "import DIR FILE...", "the data a study server stored", true, Import},
    {"serve", "serve DIR [options]", "serve the study to a recruitment panel", true, Serve},
};

QString StudyUsage() {
    constexpr int kUsageWidth = 24;  // the widest usage and two blanks
    QString text;
    bool first = true;
    for (const StudyVerb& verb : kStudyVerbs) {
        text += first ? QStringLiteral("usage: ") : QStringLiteral("       ");
        text += QStringLiteral("boundary-lab study ") +
                QString::fromLatin1(verb.usage).leftJustified(kUsageWidth) +
                QLatin1String(verb.summary) + QLatin1Char('\n');
        first = false;
    }
    return text + QStringLiteral("Each has --help.\n");
}

}  // namespace

int RunStudy(int argc, char* argv[]) {
    // boundary-lab study VERB ...: the verb's own parser sees "study VERB" as its command.
    const QByteArray verb = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    std::vector<char*> arguments(argv, argv + argc);
    if (argc > 2) {
        arguments.erase(arguments.begin() + 1);  // argv[1] is now the verb
    }
    int count = static_cast<int>(arguments.size());
    for (const StudyVerb& known : kStudyVerbs) {
        if (verb == known.name) {
            if (!known.coreApplication) {
                return known.run(count, arguments.data());
            }
            QCoreApplication app(count, arguments.data());
            return known.run(count, arguments.data());
        }
    }
    const bool help = verb == "--help" || verb == "-h";
    if (!help && !verb.isEmpty()) {
        QStringList names;
        for (const StudyVerb& known : kStudyVerbs) {
            names << QLatin1String(known.name);
        }
        const QString word = QString::fromLocal8Bit(verb);
        const QString meant = Nearest(word, names);
        Print(stderr, meant.isEmpty()
                          ? QStringLiteral("boundary-lab study: \"%1\" is no study verb.").arg(word)
                          : QStringLiteral("boundary-lab study: \"%1\" is no study verb; did you "
                                           "mean \"%2\"?")
                                .arg(word, meant));
    }
    const QByteArray usage = StudyUsage().toLocal8Bit();
    std::fputs(usage.constData(), help ? stdout : stderr);
    return help ? 0 : kExitUsage;
}

}  // namespace bl::commands
