#pragma once

#include "core/study/ParticipantRecords.h"

#include <QString>

#include <optional>

namespace bl {

// How long after its partner's session ended a yoked session began: the seconds (to the
// millisecond) from the end in the partner's run record of the same session to the start in
// this session's. Empty for a session that is not yoked, or when either time is not recorded.
std::optional<double> YokedDelaySeconds(const QString& studyFolder, const StudySession& session);

// The delay as study status and trials.csv give it: "12.345"; empty when there is none.
QString YokedDelayText(const std::optional<double>& seconds);

}  // namespace bl
