#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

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
// The nine lines of each block of a participant's script, as the script holds them (the
// plan's trials, in order).
std::vector<QList<QByteArray>> PlanBlocks(const QByteArray& script);
// The file name of a block's replay script line, as the site and the plan's replays name it.
QString ReplayFileName(const QByteArray& scriptName);

}  // namespace bl
