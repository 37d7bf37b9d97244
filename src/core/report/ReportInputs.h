#pragma once

#include "core/report/TrialRecord.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace bl {

// Every file a report read, each once, in the order of its trials: the scripts, the logs, the
// replay scripts, and the run records of each log's folder. Named relative to `base` (the
// folder of the first input, as the tables name files), so that what a report lists shows no
// folder of the lab's machine and reads the same in a copy.
struct ReportInputs {
    QStringList scripts;
    QStringList logs;
    QStringList replays;
    QStringList runRecords;
};

ReportInputs ReportInputsOf(const std::vector<TrialRecord>& trials, const QString& base);

}  // namespace bl
