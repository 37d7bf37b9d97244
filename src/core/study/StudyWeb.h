#pragma once

#include "core/study/ParticipantRecords.h"
#include "core/study/StudyDesign.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace bl {

// A study run on the web: `study export-web` writes a static site a study server hosts (the
// page, the jsPsych plugin and the trial kernel, the pictures and each participant's plan),
// and `study import` reads what the server stored back into the study folder as a study run
// writes it. Yoking online goes in rounds: export, collect the active partners, import, export
// again (a yoked participant's plan needs their partner's finished data).

// The study's id on the web, kept in DIR/web.json: made at the first export, written into
// every plan and so into the page's data; an import takes only data of this id. Empty, with
// `problem` set, when it cannot be read or made.
QString WebStudyId(const QString& studyFolder, bool make, QString* problem);

struct WebExportOptions {
    QString site;           // the folder to write; new, empty, or an earlier export's
    QString assets;         // the web package: boundary-kernel.js, the plugin, jsPsych, ...
    QString pictureFolder;  // the folder that holds images/
    QString completionUrl;  // where the page sends a participant at the end; empty: nowhere
};

struct WebExport {
    QStringList exported;  // the participants who can run on the site
    QStringList waiting;   // "P002 (waits for P001's data: ...)": yoked, partner not done
    QStringList done;      // ran already: not on the site
    QString problem;       // why nothing (or not all) was written, naming the file
};

// Writes the site: index.html and the page's scripts, the kernel, jsPsych, the indicator and
// stimulus pictures (the study's number format: a decimal point), study.json (the study's
// id, the export's time and id, the completion address, who can run) and for each
// participant who may run now (not done; for a yoked one their partner done) plans/ID.json
// (their trials as the script's blocks, with each replay's SHA-256) and replays/ID/ (the
// replays their plan watches: a yoked participant's made from their partner's logs, a random
// one's from their seed). Nothing in it names a path of the lab's machine.
WebExport ExportWebStudy(const QString& studyFolder, const std::vector<StudyParticipant>& all,
                         const WebExportOptions& options);

// One participant's trial as the page's data holds it.
struct WebTrialData {
    int trial = 0;  // from 1, as planned
    QString label;
    QString condition;
    QString logName;
    QString replaySha256;
    QByteArray log;
    QString trialEnd;  // the plugin's: nmaxblock, stop_rule, replay_ran_out, closed_early, error
    QString error;
};

// One participant's data from a data file: who, the page's record of the session (which study,
// the recruitment id, the page's measurements: what session.json keeps) and their trials in
// order.
struct WebParticipantData {
    QString file;  // the data file it came from, as given
    QString participant;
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
    QStringList problems;  // every reason, naming the file and participant; then nothing is written
};

// Imports what the page produced into DIR/data/ID/ as a study run writes it: the script and
// replays of their plan, a log a trial, the run record and session.json (experimenter "web",
// with the browser, the screen and window, the frame rate and the recruitment id). Every file
// is checked before anything is written: data of another study, an unknown id, a participant
// done or begun already, one whose plan is not the one they ran (a partner's data changed
// since), a trial that is not the plan's, a log that is not a trial log, the same participant
// twice: each is a problem, and then nothing at all is written.
WebImport ImportWebData(const QString& studyFolder, const std::vector<StudyParticipant>& all,
                        const QStringList& files);

// The rule by which the page turns wheel events into notches, as study check tells it for a
// study on the web.
QString WebWheelRule();

}  // namespace bl
