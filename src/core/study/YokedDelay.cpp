/*
 * Works out how long after its partner's session a yoked session began, and formats that delay as
 * text; a delay that can't be known stays empty throughout, never zero.
 */
#include "core/study/YokedDelay.h"

#include "core/experiment/RunRecord.h"

#include <QDateTime>

namespace bl {

std::optional<double> YokedDelaySeconds(const QString& studyFolder, const StudySession& session) {
    if (session.row.condition != StudyCondition::Yoked || session.row.partner.isEmpty()) {
        return std::nullopt;
    }
    // Passing this session's own number pairs like with like: session 2 is measured against the
    // partner's session 2.
    const ParticipantRun partner =
        ReadParticipantRun(studyFolder, session.row.partner, false, session.session);
    if (!partner.sessionFound) {
        return std::nullopt;
    }
    const RunRecordFiles record = ReadRunRecordFiles(partner.session.runRecord);
    const QDateTime ended = QDateTime::fromString(record.ended, Qt::ISODateWithMs);
    const QDateTime started = QDateTime::fromString(session.started, Qt::ISODateWithMs);
    // An empty or malformed time parses as invalid, and msecsTo would then return 0, which would
    // pass for a real delay.
    if (!record.problem.isEmpty() || !ended.isValid() || !started.isValid()) {
        return std::nullopt;
    }
    // Negative when this session started before the partner's ended; 12345 ms gives 12.345.
    return static_cast<double>(ended.msecsTo(started)) / 1000.0;
}

QString YokedDelayText(const std::optional<double>& seconds) {
    return seconds ? QString::number(*seconds, 'f', 3) : QString();
}

}  // namespace bl
