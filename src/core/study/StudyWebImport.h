#pragma once

#include "core/study/ParticipantRecords.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyWeb.h"
#include "core/study/StudyWebData.h"
#include "kernel/trial/Boundary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace bl {

struct WebImport {
    QStringList imported;  // "P001 (2 trials)"
    QStringList problems;  // every reason, naming the file and participant
    // Told beside them: what a stopped import had left and this one cleared, times the data
    // lacks and what stands for them.
    QStringList notes;
    QStringList warnings;  // a recruitment id under two participants, naming both
};

// Imports what the page produced into DIR/data/ID/ as a study run writes it: the script and
// replays of their plan, a log a trial with the page's input record beside it
// (ID-trialN.inputs.txt), the page's other trials as it gave them (ID-page-trials.json: the
// study's own trials of timeline.js, the practice, the browser check), the run record and
// session.json (experimenter and host "web", the page's times, the browser, the screen and
// window, the frame rate, jsPsych's interaction data). The recruitment id goes to
// DIR/recruitment.csv alone. Every file is checked before anything is written: data of another
// study, an unknown id, a participant done or begun already, one whose plan is not the one they
// ran (a partner's data changed since), a trial that is not the plan's, a log that is not a
// trial log, a time that is none, the same participant twice: each is a problem, and then
// nothing at all is written.
//
// Each participant's folder is built whole in DIR/data first (StudyImportFolders.h) and put in
// place only once every participant's is on the disk and recruitment.csv is written; a
// participant whose folder appeared meanwhile (a lab PC took them) is refused and nothing of
// theirs stays. Whenever the import stops (killed, a full disk), each participant is absent or
// whole, and the next import (or study check) clears what was left. The study's import lock is
// held throughout: a second import at once is refused.
WebImport ImportWebData(const QString& studyFolder, const std::vector<StudyParticipant>& all,
                        const QStringList& files);

}  // namespace bl
