#pragma once

#include "core/study/ParticipantRecords.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyWeb.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace bl {

struct WebExportOptions {
    QString site;           // the folder to write; new, empty, or an earlier export's
    QString assets;         // the web package: boundary-kernel.js, the plugin, jsPsych, ...
    QString pictureFolder;  // the folder that holds images/
    QString completionUrl;  // where the page sends a participant at the end; empty: nowhere
    bool jatos = false;     // also write the site as a JATOS study archive, OUT/STUDY.jzip
};

struct WebExport {
    QStringList exported;  // the participants who can run on the site
    QStringList waiting;   // "P002 (waits for P001's data: ...)": yoked, partner not done
    QStringList done;      // ran already: not on the site
    QString problem;       // why nothing (or not all) was written, naming the file
    // The symbolic links in the earlier site that were removed as links, never written
    // through: "OUT/plans (a symbolic link to ../study/data)"
    QStringList replacedLinks;
    // What became of the site's timeline.js (the researcher's place for their own trials):
    // "written", or why the one there was kept.
    QString timeline;
    QString archive;  // the JATOS study archive written (with `jatos`), else empty
};

// Writes the site: index.html and the page's scripts, the kernel, jsPsych, the indicator and
// stimulus pictures (the study's number format: a decimal point), study.json (the study's
// id, the export's time and id, the completion address, who can run) and for each
// participant who may run now (not done; for a yoked one their partner done) plans/ID.json
// (their trials as the script's blocks, with each replay's SHA-256) and replays/ID/ (the
// replays their plan watches: a yoked participant's made from their partner's logs, a random
// one's from their seed). Nothing in it names a path of the lab's machine.
// The site's timeline.js is the researcher's: the export writes the web package's one where the
// site has none, or has the one an earlier export wrote unchanged (its SHA-256 is the one
// study.json recorded then); one edited since is kept as it is, and study.json keeps the
// recorded SHA-256, so that it stays the researcher's at every later export.
// With `jatos` the site is also written as a JATOS study archive (StudyJatosArchive.h),
// OUT/STUDY.jzip, STUDY the study folder's name; without, an earlier one there is removed.
// A site that is the study folder, lies in it or holds it (by resolved path, links followed)
// is refused before anything is written, and so is a site folder that is a symbolic link. No
// link inside the site is followed for writing or removing: each link on the way is removed as
// a link (what it points to stays as it was) and a real folder or file written in its place.
WebExport ExportWebStudy(const QString& studyFolder, const std::vector<StudyParticipant>& all,
                         const WebExportOptions& options);
}  // namespace bl
