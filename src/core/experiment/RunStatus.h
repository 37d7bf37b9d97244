#pragma once

#include "core/common/NumberText.h"
#include "core/experiment/RunRecord.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace bl {

// Where a running trial stands, as the experimenter's status window shows it.
struct TrialProgress {
    int block = 1;                      // the block under way (the one after the last submission)
    int answers = 0;                    // the oracle's answers the subject has seen
    int estimates = 0;                  // submitted estimates
    std::optional<float> lastEstimate;  // the last submitted one
    int32_t elapsedMs = 0;              // on the trial's clock
};

// The key chord that ends a run early, as the windows and the help name it.
inline constexpr const char* kAbortKeyText = "Ctrl+Shift+Q on the trial screen ends the run.";

// The text of the experimenter's status window: the script, the trial under way (i of N, its
// label and condition, the block, answers, estimates with the last one, the elapsed time, its
// log) and the abort key; then how each trial so far ended and every file written. `live` is
// the trial under way, if one is; `files` the files the run has written.
QString RunStatusText(const RunRecord& record, const std::optional<TrialProgress>& live,
                      const QStringList& files, const NumberFormat& format);

}  // namespace bl
