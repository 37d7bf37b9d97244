#pragma once

#include "core/study/StudyWebData.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace bl {

// Why a web trial's log is not the one its input record makes on the plan's trial (`block`,
// the nine lines of its script block, and `replay`, the bytes of the replay it watches), or
// nothing; sets how the trial ended, as the record shows it. `trial` names it in each problem
// ("data.json: P001, trial 1"). The header is held to the plan field by field, then the log
// line by line: a log its own inputs did not make is no log of the page.
QStringList InputProblems(const QString& trial, const QList<QByteArray>& block,
                          const QByteArray& replay, WebTrialData& t);

}  // namespace bl
