// boundary-lab study init

#include "commands/CommandSupport.h"
#include "commands/study/StudyVerbs.h"

#include "core/study/StudyDesign.h"
#include "core/study/StudyInit.h"

#include <QCommandLineOption>
#include <QFileInfo>

#include <optional>
#include <vector>

namespace bl::commands::study {

namespace {

// An option of study init, and the argument it fills (whose default its help shows).
struct InitField {
    QCommandLineOption option;
    // A pointer to the member, not to a value: the same entry can read the default from one
    // StudyInitArguments and fill another. It fits only QString members, so the values stay text
    // until ReadStudyInit reads them.
    QString StudyInitArguments::*text;
};

// Lists the options in the order --help shows them. The "Default ..." words in the help texts are
// plain literals, while the value used comes from `defaults`; a change of a default in
// StudyInitArguments has to be made in the help text here as well.
std::vector<InitField> InitFields(const StudyInitArguments& defaults) {
    const auto field = [&](const char* name, const char* help, const char* value,
                           QString StudyInitArguments::*text) {
        // The default is read through the same member pointer that is stored beside it, so an
        // option left out gives its own field's default and not that of a neighbour.
        return InitField{QCommandLineOption(QLatin1String(name), QLatin1String(help),
                                            QLatin1String(value), defaults.*text),
                         text};
    };
    return {
        field("participants", "Participants in each condition. Default 10.", "N",
              &StudyInitArguments::participants),
        field("conditions", "The conditions, from active, yoked, random. Default all three.",
              "LIST", &StudyInitArguments::conditions),
        field("x-min", "Lowest x drawn. Default -3.", "X", &StudyInitArguments::xMin),
        field("x-max", "Highest x drawn. Default 3.", "X", &StudyInitArguments::xMax),
        field("nq", "Answers per block. Default 3.", "N", &StudyInitArguments::nq),
        field("nmaxblock", "The most blocks. Default 10.", "N", &StudyInitArguments::nmaxblock),
        field("delta", "The stop rule's spread. Default 0.", "D", &StudyInitArguments::delta),
        field("trials", "Trials a participant runs. Default 1.", "N", &StudyInitArguments::trials),
        field("seed", "Seed of the design. Default 1.", "N", &StudyInitArguments::seed),
        field("subject-screen",
              "The subject's screen, on which study run opens the trials: its index from 0 or "
              "its name, or not-primary (the default: the screen that is not the primary one "
              "when there are two, else the only one). Kept in DIR/study.json; study run "
              "--screen overrides it.",
              "N", &StudyInitArguments::subjectScreen),
        field("sessions",
              "Sessions each participant runs (study run --session N; session N > 1 in "
              "data/ID/session-N/). Default 1.",
              "N", &StudyInitArguments::sessions),
    };
}

}  // namespace

// The options travel as text into StudyInitArguments, ReadStudyInit turns them into a plan or a
// problem, MakeStudyFolder writes the plan out, and ReadParticipants reads the written table back.
// Nothing is made on the disk until the plan has been accepted.
int Init(int argc, char* argv[]) {
    CommandParser command(
        "study init",
        QStringLiteral("Designs a study in the new folder DIR: participants.csv (one row a "
                       "participant: id, condition, yoked partner, trial settings, seed) and a "
                       "README saying how to edit and check it; then checks it."));
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("The new study folder."));
    const StudyInitArguments defaults;
    const std::vector<InitField> fields = InitFields(defaults);
    // Kept out of InitFields because it may be given several times and fills a list, not a single
    // QString. Its default is the first of the default levels, so that list must not be empty.
    const QCommandLineOption epsilon(
        QStringLiteral("epsilon"),
        QStringLiteral("An epsilon level, with a point; give it once for each level (--epsilon "
                       "0.1 --epsilon 0.2), taken in turn. Default 0.1."),
        QStringLiteral("LIST"), defaults.epsilons.first());
    for (const InitField& each : fields) {
        parser.addOption(each.option);
        // The place is found by the field and not by a position, so entries can be added or moved
        // freely. The xMax entry has to stay in the list, though: without it --epsilon would never
        // be registered.
        if (each.text == &StudyInitArguments::xMax) {
            parser.addOption(epsilon);  // --help lists the levels after the range of x
        }
    }
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    StudyInitArguments arguments;
    // parser.value gives the option's default when it was left out, so every listed field is
    // filled here whether or not it was on the command line.
    for (const InitField& each : fields) {
        arguments.*each.text = parser.value(each.option);
    }
    // values, not value: --epsilon 0.1 --epsilon 0.2 gives a list of two in the order typed, and
    // no --epsilon gives a list with the default alone.
    arguments.epsilons = parser.values(epsilon);
    QString problem;
    // Bad values are a usage error, found before any folder is made, so the command can simply be
    // given again.
    const std::optional<StudyInitPlan> plan = ReadStudyInit(arguments, &problem);
    if (!plan) {
        Print(stderr, QStringLiteral("boundary-lab study init: %1 (see boundary-lab study init "
                                     "--help)")
                          .arg(problem));
        return kExitUsage;
    }
    // Made absolute so that the study check command printed at the end works from any current
    // folder.
    const QString folder = QFileInfo(command.Arguments().first()).absoluteFilePath();
    const StudyFolderMade made = MakeStudyFolder(folder, *plan);
    if (!made.problem.isEmpty()) {
        Print(stderr, made.problem);
        return kExitFindings;
    }
    // The table is read back from the file just written, so the findings are about what is on the
    // disk and not about the plan in memory.
    Findings findings;
    ReadParticipants(made.table, findings);
    for (const Finding& finding : findings.all()) {
        Print(stdout, finding.Text());
    }
    Print(stdout, QStringLiteral("wrote %1: %2 participants in %3 condition(s); check it with: "
                                 "boundary-lab study check %4")
                      .arg(made.table, QString::number(made.participants.size()),
                           QString::number(plan->design.conditions.size()), folder));
    // The folder is kept and the "wrote" line printed even when the table has errors; the printed
    // findings and this status are what tell the two cases apart.
    return findings.errors() > 0 ? kExitFindings : 0;
}

}  // namespace bl::commands::study
