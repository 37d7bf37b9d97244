#pragma once

#include "core/study/ParticipantRecords.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyWeb.h"
#include "kernel/trial/Boundary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace bl {

// One participant's trial as the page's data holds it.
struct WebTrialData {
    int trial = 0;  // from 1, as planned
    QString label;
    QString condition;
    QString logName;
    QString replaySha256;  // of the replay's bytes as the page fetched them
    QByteArray log;
    QByteArray inputs;  // the page's input record of the trial
    QString trialEnd;   // the page's word: a key of the trial-end table, or "error"
    QString error;
    // The page's wall clock at the trial's start and end (ISO 8601, as the page's Date gives
    // it); empty where the data has none.
    QString startedAt;
    QString endedAt;
    int wheelEvents = -1;  // the wheel events and notches the page counted; -1: not in the data
    int wheelNotches = -1;
    // What the import's checks found: how the trial ended as its log shows it (a log without
    // "end" is a trial left unfinished, whatever the page says), and whether the page's trial
    // failed with an error.
    TrialEnd end = TrialEnd::ClosedEarly;
    bool failed = false;
};

// One participant's data from a data file: who, the page's record of the session (which study,
// the recruitment id, the page's measurements: what session.json keeps) and their trials in
// order.
struct WebParticipantData {
    QString file;  // the data file it came from, as given
    QString participant;
    QString planToken;  // the token of the plan the page ran (PlanToken)
    StudySession::Web page;
    std::vector<WebTrialData> trials;
};

// Reads a file a study server stored: jsPsych's JSON data (an array of trials), jsPsych's CSV
// data, or a JATOS result file (one JSON document a line, or several after each other). Each
// participant's rows of the plugin, grouped; every problem (not data of any of these kinds, a
// truncated file, a row without its participant) goes to `problems` naming the file and the
// line or row.
std::vector<WebParticipantData> ReadWebData(const QString& path, const QByteArray& bytes,
                                            QStringList* problems);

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
// (ID-trialN.inputs.txt), the run record and session.json (experimenter and host "web", the
// page's times, the browser, the screen and window, the frame rate). The recruitment id goes to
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

// The rule by which the page turns wheel events into notches, as study check tells it for a
// study on the web.
QString WebWheelRule();
}  // namespace bl
