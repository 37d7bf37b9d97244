#pragma once

#include "core/study/ParticipantRecords.h"
#include "kernel/trial/Boundary.h"

#include <QByteArray>
#include <QJsonArray>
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
    // The participant's rows of the page's other trials (the researcher's own, the practice, the
    // browser check), as the page wrote them.
    QJsonArray pageTrials;
};

// Reads a file a study server stored: jsPsych's JSON data (an array of trials), jsPsych's CSV
// data, or a JATOS result file (one JSON document a line, or several after each other). Each
// participant's rows of the plugin, grouped; every problem (not data of any of these kinds, a
// truncated file, a row without its participant) goes to `problems` naming the file and the
// line or row.
//
// A ZIP archive is JATOS's results archive (its export of a study's results: a folder
// study_result_N a participant's run, comp_result_M in it a component's, its data in
// data.txt): each data.txt is read as a JATOS result file, named "FILE: study_result_N/
// comp_result_M/data.txt" in problems. A run that holds no boundary trial (a participant who
// left before the first one) is a note, not a problem.
std::vector<WebParticipantData> ReadWebData(const QString& path, const QByteArray& bytes,
                                            QStringList* problems, QStringList* notes);

}  // namespace bl
