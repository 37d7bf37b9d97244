/*
 * Checks the repeat count and the yoked lapse given as text, then simulates a study's repeats one
 * after another. Each repeat goes through SimulateRepeat into its own folder and is told to the
 * caller before the next one starts. A failed repeat ends the run at once, while a stop still lets
 * the power table be made of the repeats already done.
 */
#include "core/study/StudySimulate.h"

#include "core/common/FileAccess.h"

#include <QElapsedTimer>

namespace bl {

std::optional<int> StudyRepeats(const QString& repeat, bool repeatGiven, bool power,
                                QString* problem) {
    if (power && !repeatGiven) {
        return 100;
    }
    bool good = false;
    const int repeats = repeat.toInt(&good);
    // `good` is false for text such as "2.5" or "ten"; the range then refuses 0 and 1001.
    if (!good || repeats < 1 || repeats > 1000) {
        *problem = QStringLiteral("--repeat is a whole number from 1 to 1000, not %1").arg(repeat);
        return std::nullopt;
    }
    return repeats;
}

std::optional<double> YokedLapse(const QString& text, QString* problem) {
    bool good = false;
    const double lapse = text.trimmed().toDouble(&good);
    if (!good || !(lapse >= 0.0 && lapse <= 1.0)) {
        *problem =
            QStringLiteral("--yoked-lapse is a number from 0 to 1 written with a point, not %1")
                .arg(text);
        return std::nullopt;
    }
    return lapse;
}

StudyRepeatsRun SimulateStudyRepeats(const QString& studyFolder,
                                     const std::vector<StudyParticipant>& participants,
                                     const QString& out, const StudyLearner& learner, int repeats,
                                     bool rest,
                                     const std::function<void(const StudyRepeatDone&)>& told,
                                     const std::function<bool()>& stop) {
    StudyRepeatsRun run;
    QElapsedTimer wall;
    wall.start();
    std::vector<std::vector<ConditionFinals>> finals;
    for (int k = 1; k <= repeats && !stop(); ++k) {
        const QString home = RepeatFolder(out, k, repeats);
        QElapsedTimer one;
        one.start();
        Findings findings;
        StudyRepeat outcome = SimulateRepeat(studyFolder, participants, home, k, learner, rest,
                                             repeats > 1, findings);
        StudyRepeatDone done;
        done.repeat = k;
        // These pointers lead to locals of this pass, so `told` must not keep them after it
        // returns.
        done.outcome = &outcome;
        done.home = home;
        done.findings = &findings;
        done.seconds = static_cast<double>(one.nsecsElapsed()) / 1e9;
        done.secondsSoFar = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        // A failed repeat is told but not counted, and no power.csv is written even when earlier
        // repeats were done.
        if (!outcome.problem.isEmpty()) {
            told(done);
            run.problem = outcome.problem;
            return run;
        }
        ++run.done;
        told(done);
        // The finals are moved out only after `told` has returned, because `done.outcome` still
        // points to them until then.
        if (repeats > 1) {
            finals.push_back(std::move(outcome.finals));
        }
    }
    // The test is on the repeats asked for: 100 asked and stopped after 1 still gives a power.csv.
    if (repeats > 1 && run.done > 0) {
        run.power = PowerCsv(PowerOfRepeats(finals, learner.yokedLapse));
        const QString path = out + QStringLiteral("/power.csv");
        if (const QString problem = WriteWholeFile(path, run.power); !problem.isEmpty()) {
            run.powerProblem =
                QStringLiteral("%1: error: cannot be written: %2.").arg(path, problem);
            return run;
        }
        run.powerPath = path;
    }
    run.seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    return run;
}

}  // namespace bl
