// boundary-lab make-replay

#include "commands/CommandSupport.h"
#include "commands/Commands.h"

#include "core/common/FileAccess.h"
#include "core/common/ProtectedInputs.h"
#include "core/common/RuntimeError.h"
#include "core/pilot/ReplayMaker.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <tuple>
#include <vector>

namespace bl::commands {

namespace {

// True means stop: the message is out and the caller returns its failure status. With --force it
// is false whether the target exists or not.
bool ExistsWithoutForce(const QString& target, bool force) {
    if (PathExists(target) && !force) {
        Print(stderr, QStringLiteral("%1: error: the file exists; it is not replaced without "
                                     "--force.")
                          .arg(target));
        return true;
    }
    return false;
}

// make-replay --random REPLAY_SCRIPT, with its settings read from the options.
int WriteRandomReplay(const QCommandLineParser& parser, const QStringList& arguments, bool force,
                      const std::vector<const QCommandLineOption*>& options) {
    // Prints and gives back the status, so that each bad setting below ends the command in one
    // return.
    const auto usage = [](const QString& what) {
        Print(stderr, QStringLiteral("boundary-lab make-replay: %1 (see boundary-lab make-replay "
                                     "--help)")
                          .arg(what));
        return kExitUsage;
    };
    // Parse has let through one or two arguments, as the form with a log needs; a second one has
    // no meaning here.
    if (arguments.size() != 1) {
        return usage(QStringLiteral("--random takes one argument, the replay script to write."));
    }
    const auto number = [&](const QCommandLineOption* option, bool* ok) {
        return parser.value(*option).toDouble(ok);
    };
    // ok, values and options share one index: 0 x, 1 epsilon, 2 nq, 3 blocks, 4 delta, 5 seed. The
    // list that RunMakeReplay passes must keep this order. The seed's 0.0 only fills its place, so
    // that the loop finds a finite number there and judges the seed by ok[5].
    bool ok[6] = {};
    const double values[6] = {number(options[0], &ok[0]), number(options[1], &ok[1]),
                              number(options[2], &ok[2]), number(options[3], &ok[3]),
                              number(options[4], &ok[4]), 0.0};
    // Read as a 64-bit integer, since a double would round large seeds: it holds every whole
    // number only up to 2^53.
    const qulonglong seedValue = parser.value(*options[5]).toULongLong(&ok[5]);
    for (int i = 0; i < 6; ++i) {
        // nq and blocks, which are stored as int16_t below; 32767 is the largest value that fits.
        const bool whole = i == 2 || i == 3;
        if (!ok[i] || !std::isfinite(values[i]) ||
            (whole && (values[i] != std::floor(values[i]) || values[i] < 1 || values[i] > 32767))) {
            return usage(QStringLiteral("--%1 takes %2, not \"%3\".")
                             .arg(options[static_cast<std::size_t>(i)]->names().first(),
                                  whole    ? QStringLiteral("a whole number from 1 to 32767")
                                  : i == 5 ? QStringLiteral("a whole number")
                                           : QStringLiteral("a number (with a point)"),
                                  parser.value(*options[static_cast<std::size_t>(i)])));
        }
    }
    UniformQueryReplay settings;
    settings.x = static_cast<float>(values[0]);
    settings.epsilon = static_cast<float>(values[1]);
    // The loop above has proved both counts whole and in range, so these casts lose nothing.
    settings.nq = static_cast<int16_t>(values[2]);
    settings.blocks = static_cast<int16_t>(values[3]);
    settings.delta = static_cast<float>(values[4]);
    settings.seed = seedValue;
    // The loop judged each option's text; this judges the settings as the replay maker will use
    // them, and a problem still counts as a bad command line.
    if (const QString problem = UniformQueryReplayProblem(settings); !problem.isEmpty()) {
        return usage(problem);
    }
    const QString target = arguments[0];
    const ProtectedInputs none;  // it reads no file
    // Both checks come before the script is made, so a refused target costs no work and is left as
    // it was.
    if (!RefuseOverInput(target, none) || ExistsWithoutForce(target, force)) {
        return kExitFindings;
    }
    QByteArray replay;
    // The whole script is made in memory first: an error here ends the command before the target
    // is touched.
    try {
        replay = UniformQueryReplayScript(settings);
    } catch (const RuntimeError& error) {
        Print(stderr, QStringLiteral("%1: error: %2").arg(target, DetailOf(error)));
        return kExitFindings;
    }
    if (!Written(target, replay, &none)) {
        return kExitFindings;
    }
    // Prints the stored settings and not the option texts. QString::number shows six significant
    // digits, so an epsilon held as the float nearest to 0.1 still reads "0.1".
    Print(stdout, QStringLiteral("wrote %1: %2 blocks of %3 answers at random values, x %4, "
                                 "epsilon %5, seed %6")
                      .arg(target, QString::number(settings.blocks), QString::number(settings.nq),
                           QString::number(settings.x), QString::number(settings.epsilon),
                           QString::number(settings.seed)));
    return 0;
}

}  // namespace

// Parses the line, then takes one of two ways: --random hands over to WriteRandomReplay, otherwise
// the log is read and converted in memory, the target is checked, and only then is the file
// written.
int RunMakeReplay(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    CommandParser command(
        "make-replay",
        QStringLiteral("Writes the replay script of an active trial log: the log less its "
                       "first line, decimal commas written as points so that it replays under "
                       "any regional settings. Default REPLAY_SCRIPT: LOG-replay.txt beside the "
                       "log. With --random, a replay of answers at random values instead. An "
                       "existing file is replaced only with --force."));
    // A reference to the parser inside command: what is added here is what command.Parse checks
    // against.
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("active_log"), QStringLiteral("Active trial log."));
    // The brackets only show in the help that the argument may be left out; the limits given to
    // Parse are what enforce it.
    parser.addPositionalArgument(QStringLiteral("replay_script"),
                                 QStringLiteral("Replay script to write."),
                                 QStringLiteral("[REPLAY_SCRIPT]"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Replace an existing replay script."));
    const QCommandLineOption random(
        QStringLiteral("random"),
        QStringLiteral("Instead of replaying a log, write REPLAY_SCRIPT (the one argument) with "
                       "answers at scale values drawn uniformly from -8 to 8, labelled by the "
                       "noisy oracle and paced like a participant, a boundary row after every "
                       "--nq answers: the random condition's passive trial."));
    // The defaults of the settings are texts like typed values, so they pass through the same
    // checks in WriteRandomReplay.
    const QCommandLineOption x(QStringLiteral("x"), QStringLiteral("--random: the true boundary."),
                               QStringLiteral("X"), QStringLiteral("0"));
    const QCommandLineOption epsilon(
        QStringLiteral("epsilon"),
        QStringLiteral("--random: the chance that an answer is wrong. Default 0.1."),
        QStringLiteral("E"), QStringLiteral("0.1"));
    const QCommandLineOption nq(QStringLiteral("nq"),
                                QStringLiteral("--random: answers per block. Default 3."),
                                QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption blocks(
        QStringLiteral("blocks"),
        QStringLiteral("--random: blocks, the replay's Nmaxblock. Default 10."),
        QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption delta(
        QStringLiteral("delta"),
        QStringLiteral("--random: the replay's delta. Default 0 (only Nmaxblock ends it)."),
        QStringLiteral("D"), QStringLiteral("0"));
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QStringLiteral("--random: the seed of the values, the oracle and the pacing. Default 1."),
        QStringLiteral("N"), QStringLiteral("1"));
    // Must come before Parse, which knows only the options added by then and takes its spelling
    // hints from their help.
    parser.addOptions({force, random, x, epsilon, nq, blocks, delta, seed});
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 2)) {
        return *status;
    }
    const QStringList arguments = command.Arguments();
    if (parser.isSet(random)) {
        // Order as WriteRandomReplay indexes them. The pointers are to locals of this function,
        // which outlive the call.
        return WriteRandomReplay(parser, arguments, parser.isSet(force),
                                 {&x, &epsilon, &nq, &blocks, &delta, &seed});
    }
    const QString log = arguments[0];
    // A default path gets the same checks below as a given one, so a second run on the same log
    // also needs --force.
    const QString target = arguments.size() > 1 ? arguments[1] : DefaultReplayPath(log);
    try {
        // Filled in by ReplayScriptOf, and read only after it has returned.
        bool hasEnd = false;
        const QByteArray replay =
            ReplayScriptOf(ReadRegularFile(log, QStringLiteral("active trial log")), log, &hasEnd);
        ProtectedInputs inputs;
        // Makes the log itself an impossible target: "make-replay a.txt a.txt --force" is refused,
        // and the recorded trial is kept.
        inputs.Protect(log, QStringLiteral("the active trial log this command reads"));
        // Only a warning: the replay of an unfinished trial is still written, and the status is 0
        // if that succeeds.
        if (!hasEnd) {
            Print(stderr, QStringLiteral("%1: warning: the log has no \"end\" line: the trial did "
                                         "not finish, and the replay stops where it did.")
                              .arg(log));
        }
        // The input check stands first, so a target that is the log gets that message and not the
        // advice to use --force.
        if (!RefuseOverInput(target, inputs) || ExistsWithoutForce(target, parser.isSet(force))) {
            return kExitFindings;
        }
        // The inputs go along once more, so that the writing itself also keeps off the log.
        if (!Written(target, replay, &inputs)) {
            return kExitFindings;
        }
        Print(stdout, QStringLiteral("wrote %1").arg(target));
        return 0;
    } catch (const RuntimeError& error) {
        // Names the log and not the target, since what is caught here comes from reading or
        // converting the log.
        Print(stderr, QStringLiteral("%1: error: %2").arg(log, DetailOf(error)));
        return kExitFindings;
    }
}

}  // namespace bl::commands
