/*
 * Turns the text of the command's options into a checked plan, then makes a study folder from it.
 * Reading goes from the single numbers to the lists of conditions and epsilon levels, and last to
 * the design as a whole, and stops with one message before a faulty value can reach the plan's
 * user. Making the folder draws the participants and writes the three files; it does not check the
 * plan again, so the plan should come from the reading.
 */
#include "core/study/StudyInit.h"

#include "core/common/FileAccess.h"
#include "core/study/StudyFolder.h"

#include <QDir>

namespace bl {

std::optional<StudyInitPlan> ReadStudyInit(const StudyInitArguments& arguments, QString* problem) {
    StudyInitPlan plan;
    StudyDesignOptions& options = plan.design;
    // The first option that is not a number of its kind, named with what was given.
    QString wrong;
    const auto note = [&](bool good, const char* option, const QString& text, const char* kind) {
        // Only the first failure is kept. The readers below still return a value after one, 0 from
        // Qt's conversion, but the check of `wrong` ends the reading before that value is used.
        if (!good && wrong.isEmpty()) {
            wrong = QStringLiteral("--%1 \"%2\" is not %3.")
                        .arg(QLatin1String(option), text, QLatin1String(kind));
        }
    };
    const auto whole = [&](const char* option, const QString& text) {
        bool good = false;
        const int value = text.toInt(&good);
        note(good, option, text, "a whole number");
        return value;
    };
    const auto real = [&](const char* option, const QString& text) {
        bool good = false;
        const double value = text.toDouble(&good);
        note(good, option, text, "a number written with a point");
        return value;
    };
    options.perCondition = whole("participants", arguments.participants);
    options.xMin = real("x-min", arguments.xMin);
    options.xMax = real("x-max", arguments.xMax);
    options.nq = whole("nq", arguments.nq);
    options.nmaxblock = whole("nmaxblock", arguments.nmaxblock);
    options.delta = real("delta", arguments.delta);
    options.trials = whole("trials", arguments.trials);
    bool seedOk = false;
    // Read apart from the other whole numbers, since a seed has 64 bits and may exceed what an int
    // holds.
    options.seed = arguments.seed.toULongLong(&seedOk);
    note(seedOk, "seed", arguments.seed, "a whole number from 0");
    const int sessionCount = whole("sessions", arguments.sessions);
    // The number of sessions belongs to the settings, not to the design options, so
    // StudyDesignProblem cannot check it and its range is checked here.
    if (wrong.isEmpty() && (sessionCount < 1 || sessionCount > kMaxSessions)) {
        wrong = QStringLiteral("--sessions is a whole number from 1 to %1.").arg(kMaxSessions);
    }
    if (!wrong.isEmpty()) {
        *problem = wrong;
        return std::nullopt;
    }
    // The options start with all three conditions; without clearing, "active,yoked" would give
    // five entries instead of two.
    options.conditions.clear();
    // Empty parts are passed over: "active,,random" gives two conditions, and an empty text gives
    // none.
    for (const QString& name : arguments.conditions.split(u',', Qt::SkipEmptyParts)) {
        if (const std::optional<StudyCondition> condition = StudyConditionNamed(name)) {
            options.conditions.push_back(*condition);
        } else {
            *problem =
                QStringLiteral("--conditions: \"%1\" is not active, yoked or random.").arg(name);
            return std::nullopt;
        }
    }
    options.epsilons.clear();
    for (const QString& level : arguments.epsilons) {
        // A comma is never a list here: under German settings "0,1" means 0.1, and read as
        // the levels 0 and 1 it would make a study whose answers are all true or all false.
        if (level.contains(u',')) {
            *problem = QStringLiteral(
                           "--epsilon \"%1\": write the level with a point, and give "
                           "--epsilon once for each level.")
                           .arg(level);
            return std::nullopt;
        }
        bool good = false;
        // A level that cannot be read is added as 0 before the check, which does no harm as the
        // whole plan is then dropped.
        options.epsilons.push_back(level.trimmed().toDouble(&good));
        if (!good) {
            *problem = QStringLiteral("--epsilon: \"%1\" is not a number.").arg(level);
            return std::nullopt;
        }
    }
    if (const QString designProblem = StudyDesignProblem(options); !designProblem.isEmpty()) {
        *problem = designProblem;
        return std::nullopt;
    }
    plan.settings.subjectScreen = arguments.subjectScreen;
    plan.settings.sessions = sessionCount;
    return plan;
}

StudyFolderMade MakeStudyFolder(const QString& folder, const StudyInitPlan& plan) {
    StudyFolderMade made;
    // An existing folder is accepted when empty; mkpath below succeeds for it too.
    if (QDir(folder).exists() && !QDir(folder).isEmpty()) {
        made.problem = QStringLiteral(
                           "%1: error: the folder exists and is not empty; study init "
                           "makes a new study folder.")
                           .arg(folder);
        return made;
    }
    if (!QDir().mkpath(folder)) {
        made.problem = QStringLiteral("%1: error: the folder cannot be made.").arg(folder);
        return made;
    }
    made.participants = DesignStudy(plan.design);
    const StudyFolder study(folder);
    made.table = study.Design();
    const std::pair<QString, QByteArray> files[] = {
        {made.table, ParticipantsCsv(made.participants)},
        {study.Readme(), StudyFolderReadme()},
        {study.Settings(), StudySettingsJson(plan.settings)},
    };
    // Writing stops at the first failure, and the files already written stay in the folder, which
    // a second run then refuses as not empty.
    for (const auto& [path, content] : files) {
        if (const QString problem = WriteWholeFile(path, content); !problem.isEmpty()) {
            made.problem = QStringLiteral("%1: error: cannot be written: %2.").arg(path, problem);
            return made;
        }
    }
    return made;
}

}  // namespace bl
