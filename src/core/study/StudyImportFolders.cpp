/*
 * Makes the hidden folder in which an import builds a participant's files, and clears what a
 * stopped import left. With the lock held, clearing goes from the building folders to the
 * temporary copies of recruitment.csv, then to the table's rows whose participant has no web
 * session. The form without a lock first looks for a sign of an import, then takes the lock and
 * hands over to the other. Making a name and reading the id back from it rest on one pattern, so
 * they must change together.
 */
#include "core/study/StudyImportFolders.h"

#include "core/common/FileAccess.h"
#include "core/study/StudyFolder.h"
#include "core/study/StudyRecruitment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace bl {

namespace {

// Whether `id` was imported: their folder holds a session of the web.
bool Imported(const QString& studyFolder, const QString& id) {
    const ParticipantRun run = ReadParticipantRun(studyFolder, id, false);
    // Both are needed: a participant whose session is not found, or whose session did not run on
    // the web, counts as not imported, and their recruitment row is dropped.
    return run.sessionFound && run.session.web.ran;
}

}  // namespace

QString MakeImportFolder(const QString& studyFolder, const QString& id, QString* problem) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QString data = StudyFolder(studyFolder).Data();
    if (!QDir().mkpath(data)) {
        *problem = QStringLiteral("the folder %1 cannot be made.").arg(data);
        return {};
    }
    // Six characters out of 62 give about 57 billion names, so a clash is rare. The bound is there
    // for a mkdir that fails for another reason, such as a folder that cannot be written, which
    // would otherwise loop for ever.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString suffix;
        for (int i = 0; i < 6; ++i) {
            // sizeof counts the closing null as well, 63 in all; less one, the draw runs from 0 to
            // 61 and the null never gets into a name.
            suffix += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(
                static_cast<int>(sizeof(kLetters) - 1))]);
        }
        const QString name = QLatin1String(kImportFolderPrefix) + id + QLatin1Char('-') + suffix;
        // mkdir fails where the name is taken: the folder is this import's alone. Made with
        // the program's usual permissions, which the participant's folder keeps.
        if (QDir(data).mkdir(name)) {
            return data + QLatin1Char('/') + name;
        }
        // With the data folder itself gone, no other suffix can help, so the remaining tries are
        // skipped.
        if (!QFileInfo(data).isDir()) {
            break;
        }
    }
    *problem = QStringLiteral("no folder for building %1's files can be made in %2.").arg(id, data);
    return {};
}

QString ImportFolderParticipant(const QString& name) {
    const QLatin1String prefix(kImportFolderPrefix);
    // The last dash is the one before the suffix, which has none itself, while an id may hold
    // dashes: in ".import-P-01-x4Gq2b" the prefix takes 8 characters and the last dash is at 12,
    // which leaves the 4 characters "P-01".
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    // A dash at or before the prefix's end leaves no id: ".import-x" has its last dash at 7,
    // ".import--x" at 8.
    if (!name.startsWith(prefix) || dash <= prefix.size()) {
        return {};
    }
    return name.mid(prefix.size(), dash - prefix.size());
}

QStringList ClearStoppedImports(const QString& studyFolder, const StudyImportLock& held) {
    QStringList lines;
    // A running import's building folder looks just like one left by a stopped import; only the
    // held lock tells them apart, so without it nothing is touched.
    if (!held.held()) {
        return lines;
    }
    const QString data = StudyFolder(studyFolder).Data();
    // The names start with a dot, so they are listed only with Hidden. Symbolic links are left
    // out, so that only real folders are removed.
    const QStringList folders = QDir(data).entryList(
        {QLatin1String(kImportFolderPrefix) + QLatin1Char('*')},
        QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : folders) {
        const QString id = ImportFolderParticipant(name);
        const QString path = data + QLatin1Char('/') + name;
        const QString shown = InStudy(studyFolder, path);
        if (QDir(path).removeRecursively()) {
            lines << QStringLiteral(
                         "cleared %1, which an import that stopped before its end left: %2 "
                         "was not imported by it (import their data again).")
                         .arg(shown, id.isEmpty() ? QStringLiteral("nobody") : id);
        } else {
            lines << QStringLiteral(
                         "%1, which an import that stopped before its end left, cannot be "
                         "cleared: remove it by hand (%2 was not imported by it).")
                         .arg(shown, id.isEmpty() ? QStringLiteral("nobody") : id);
        }
    }
    // The temporary copies WholeFileWriter makes of recruitment.csv: recruitment ids too.
    const QString folder = QDir::cleanPath(studyFolder);
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral(".recruitment.csv.*.tmp")},
                                QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFile::remove(path)) {
            lines << QStringLiteral(
                         "removed %1, a copy of recruitment.csv that a stopped import was "
                         "writing.")
                         .arg(InStudy(studyFolder, path));
        }
    }
    RecruitmentTable table = ReadRecruitment(studyFolder);
    // A table that could not be read properly is left as it is: writing it back could lose rows.
    if (!table.problem.isEmpty()) {
        return lines;
    }
    QStringList dropped;
    std::vector<RecruitmentRow> kept;
    // The kept rows are moved out, so table.rows must be replaced by them before the table is
    // written or used again.
    for (RecruitmentRow& row : table.rows) {
        if (Imported(studyFolder, row.participant)) {
            kept.push_back(std::move(row));
        } else {
            dropped << row.participant;
        }
    }
    // With every row kept, the file is not rewritten.
    if (dropped.isEmpty()) {
        return lines;
    }
    table.rows = std::move(kept);
    if (const QString problem = WriteRecruitment(studyFolder, table); !problem.isEmpty()) {
        lines << QStringLiteral(
                     "the recruitment ids of %1, who were not imported, stay in "
                     "recruitment.csv: %2")
                     .arg(dropped.join(QStringLiteral(", ")), problem);
        return lines;
    }
    // For one participant, P004, this reads "removed the recruitment id of P004 from
    // recruitment.csv: a stopped import wrote it, and P004 was not imported."
    lines << QStringLiteral(
                 "removed the recruitment id%1 of %2 from recruitment.csv: a stopped import "
                 "wrote %3, and %2 %4 not imported.")
                 .arg(dropped.size() == 1 ? QString() : QStringLiteral("s"),
                      dropped.join(QStringLiteral(", ")),
                      dropped.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"),
                      dropped.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    return lines;
}

QStringList ClearStoppedImports(const QString& studyFolder) {
    const QString data = StudyFolder(studyFolder).Data();
    // A recruitment table is reason enough to go on, since a row without its import shows only
    // when each row is compared with its participant's folder.
    const bool leftOver =
        !QDir(data)
             .entryList({QLatin1String(kImportFolderPrefix) + QLatin1Char('*')},
                        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
             .isEmpty() ||
        !QDir(studyFolder)
             .entryList({QStringLiteral(".recruitment.csv.*.tmp")}, QDir::Files | QDir::Hidden)
             .isEmpty() ||
        ReadRecruitment(studyFolder).found || PathExists(StudyFolder(studyFolder).ImportLock());
    if (!leftOver || !QFileInfo(data).isDir()) {
        return {};  // nothing to look at: the lock (and its file) is not even taken
    }
    StudyImportLock lock;
    if (const QString why = lock.Take(studyFolder); !why.isEmpty()) {
        // Told apart by the start of the message Take gives, so a change of that wording must be
        // made here too.
        if (why.startsWith(QLatin1String("another import"))) {
            return {QStringLiteral("%1 What it is writing in %2 is left alone.")
                        .arg(why, InStudy(studyFolder, data))};
        }
        return {
            QStringLiteral("what stopped imports may have left is not looked for: %1").arg(why)};
    }
    return ClearStoppedImports(studyFolder, lock);
}

}  // namespace bl
