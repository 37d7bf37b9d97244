#pragma once

#include "core/common/Findings.h"
#include "core/pilot/Participant.h"
#include "core/study/StudyAnalysis.h"
#include "core/study/StudyDesign.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace bl {

// How many times study simulate simulates the study: --repeat N (1 to 1000), or 100 for
// --power without --repeat; none, with the problem as the command prints it, for another N.
std::optional<int> StudyRepeats(const QString& repeat, bool repeatGiven, bool power,
                                QString* problem);

// The --yoked-lapse of study simulate: a number from 0 to 1; none, with the problem as the
// command prints it, for another text.
std::optional<double> YokedLapse(const QString& text, QString* problem);

// What is told of each repeat as it ends: its number (from 1), its outcome, the folder it was
// simulated into, its findings, and the seconds it took and all repeats so far took.
struct StudyRepeatDone {
    int repeat = 0;
    const StudyRepeat* outcome = nullptr;
    QString home;
    const Findings* findings = nullptr;
    double seconds = 0.0;
    double secondsSoFar = 0.0;
};

// What a simulation of `repeats` repeats ended with.
struct StudyRepeatsRun {
    int done = 0;          // repeats whole on disk
    QString powerPath;     // out/power.csv, written when repeats > 1 and one was done
    QByteArray power;      // its text
    QString problem;       // why the repeat that failed did, naming the file or participant
    QString powerProblem;  // "PATH: error: cannot be written: ..." for power.csv
    double seconds = 0.0;  // all of it
};

// Simulates the study in `studyFolder` `repeats` times into `out` (a folder made for it):
// each repeat into RepeatFolder(out, k, repeats), with seeds of its own, the done participants
// copied when `rest`. Of each repeat only its final errors are kept (memory stays flat however
// many repeats there are), and power.csv is written of the repeats done. `stop` is asked
// before each repeat: a stop ends the simulation after the repeat under way.
StudyRepeatsRun SimulateStudyRepeats(const QString& studyFolder,
                                     const std::vector<StudyParticipant>& participants,
                                     const QString& out, const StudyLearner& learner, int repeats,
                                     bool rest,
                                     const std::function<void(const StudyRepeatDone&)>& told,
                                     const std::function<bool()>& stop);

}  // namespace bl
