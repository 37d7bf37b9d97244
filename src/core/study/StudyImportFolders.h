#pragma once

#include "core/study/ParticipantRecords.h"
#include "core/study/RunLocks.h"

#include <QString>
#include <QStringList>

namespace bl {

// Where study import builds a participant's folder before it is put in place:
// DIR/data/.import-ID-XXXXXX/, a name no participant's id can have (an id is letters, digits,
// "-" and "_"), hidden, so that no reader of the study takes it for a participant. Once every
// file in it is on the disk it is renamed to DIR/data/ID in one step, so that a participant is
// either absent or whole, whenever the import stops.
inline constexpr const char* kImportFolderPrefix = ".import-";

// Makes a new, empty building folder for `id` in DIR/data; its path, or empty with `problem`
// set.
QString MakeImportFolder(const QString& studyFolder, const QString& id, QString* problem);

// Whose building folder `name` is ("P001" for ".import-P001-x4Gq2b"), or empty for a name that
// is none.
QString ImportFolderParticipant(const QString& name);

// Clears what an import that stopped before its end (killed, the computer off) left, while
// `held` keeps any other import out: each building folder in DIR/data, each temporary copy of
// recruitment.csv it was writing, and each row of recruitment.csv of a participant who was not
// imported after all (written just before their folder was to be put in place). One line each,
// naming what was cleared.
QStringList ClearStoppedImports(const QString& studyFolder, const StudyImportLock& held);
// The same for study check, which takes the import lock itself: while an import runs, nothing
// is touched, and one line says so.
QStringList ClearStoppedImports(const QString& studyFolder);

}  // namespace bl
