#pragma once

#include "core/study/StudyRun.h"
#include "core/study/StudyWebData.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace bl {

// Every problem of the page's data against the study, before study import writes anything:
// data of another study, an id the table has not, a plan token that is not the plan's, a
// participant done or begun already, a plan that cannot be made now or is not the one they
// ran, a trial that is not the plan's, a log that is not a trial log, an input record that
// does not prove its log, the same participant twice. Each participant's plan goes into
// `plans` (beside `data`), and how each trial ended into its data; the participants of the
// data are returned.
QSet<QString> CheckWebData(const QString& studyFolder, const std::vector<StudyParticipant>& all,
                           const QString& studyId, std::vector<WebParticipantData>& data,
                           std::vector<ParticipantPlan>& plans, QStringList* problems);

}  // namespace bl
