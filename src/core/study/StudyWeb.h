#pragma once

#include "core/study/ParticipantRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace bl {

// A study run on the web: `study export-web` writes a static site a study server hosts (the
// page, the jsPsych plugin and the trial kernel, the pictures and each participant's plan),
// and `study import` reads what the server stored back into the study folder as a study run
// writes it. Yoking online goes in rounds: export, collect the active partners, import, export
// again (a yoked participant's plan needs their partner's finished data).
//
// This file holds what export and import share: the study's id on the web and the reading of
// a participant's plan by its script's blocks.

// The study's id on the web, kept in DIR/web.json: made at the first export, written into
// every plan and so into the page's data; an import takes only data of this id. Empty, with
// `problem` set, when it cannot be read or made.
QString WebStudyId(const QString& studyFolder, bool make, QString* problem);
// The token of participant `participant`'s plan in export `exportId`: an HMAC-SHA-256 under a
// secret kept in DIR/web.json (made, with `make`, at the first export that needs it), written
// into the plan and so into the page's data, so that an import takes a participant's data only
// under the id whose plan made it (data filed under another id is refused). Empty, with
// `problem` set, when web.json cannot be read or written, or holds no secret and `make` is
// false.
QString PlanToken(const QString& studyFolder, const QString& exportId, const QString& participant,
                  bool make, QString* problem);

// The nine lines of each block of a participant's script, as the script holds them (the
// plan's trials, in order).
std::vector<QList<QByteArray>> PlanBlocks(const QByteArray& script);
// Where a web trial's input record is kept: beside its log, the log's name with ".inputs.txt"
// for ".txt" (data/P001/P001-trial1.inputs.txt).
QString InputRecordPath(const QString& logPath);
// How many wheel inputs (events that turned the wheel a notch or more) the input record at
// `path` holds; nullopt when there is no record there or it is no record.
std::optional<int> WheelInputsOfRecord(const QString& path);

// One warning for each web trial of the study whose input record holds no wheel input at all
// (a participant without a mouse wheel, a phone's taps): "data/P003/P003-trial1.txt: warning:
// ...", as study check prints them.
QStringList WebTrialsWithoutWheel(const QString& studyFolder);

// The file name of a block's replay script line, as the site and the plan's replays name it.
QString ReplayFileName(const QByteArray& scriptName);

// A participant's leaving of the page while they took part, from jsPsych's interaction data:
// over the practice and the boundary trials (the researcher's own trials and the page's
// welcome and end, whose full-screen exit is the page's own, left out).
struct PageInteractionSummary {
    int blurs = 0;            // times the page lost the focus (another tab or window)
    qint64 awayMs = 0;        // from each of those to the page's focus again (ms)
    int fullscreenExits = 0;  // times full screen was left
};
// Nullopt where the data kept no interaction data (a page before it, or a lab session).
std::optional<PageInteractionSummary> InteractionSummaryOf(const StudySession::Web& web);

// The rule by which the page turns wheel events into notches, as study check tells it for a
// study on the web.
QString WebWheelRule();

}  // namespace bl
