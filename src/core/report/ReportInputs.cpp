/*
 * Walks the trials once and gathers the files behind them into four lists, with one set of paths
 * shared by all four to keep out repeats.
 */
#include "core/report/ReportInputs.h"

#include "core/common/FileAccess.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace bl {

ReportInputs ReportInputsOf(const std::vector<TrialRecord>& trials, const QString& base) {
    ReportInputs inputs;
    QSet<QString> listed;
    QSet<QString> folders;
    // Repeats are judged on the path as it came, before it is made relative, so two spellings of
    // one file count as two.
    const auto add = [&listed, &base](QStringList& list, const QString& path) {
        if (!path.isEmpty() && !listed.contains(path)) {
            listed.insert(path);
            list << Printable(QDir(base).relativeFilePath(path));
        }
    };
    for (const TrialRecord& t : trials) {
        add(inputs.scripts, t.script);
        add(inputs.logs, t.logFile);
        add(inputs.replays, t.replayFile);
        const QDir logFolder = QFileInfo(t.logFile).absoluteDir();
        if (folders.contains(logFolder.path())) {
            continue;  // its run records are listed already
        }
        folders.insert(logFolder.path());
        for (const QString& record :
             logFolder.entryList({QStringLiteral("*.run.json")}, QDir::Files, QDir::Name)) {
            // The folder listing is sorted by name, so the order does not depend on the file
            // system.
            add(inputs.runRecords, logFolder.filePath(record));
        }
    }
    return inputs;
}

}  // namespace bl
