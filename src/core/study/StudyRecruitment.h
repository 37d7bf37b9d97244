#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace bl {

// DIR/recruitment.csv: the one file of a study folder that ties a participant's id to who they
// are elsewhere, the id a recruitment service gave them (Prolific's, MTurk's worker id, SONA's)
// as the page's data holds it, with when study import wrote it. No log, session.json or table
// of the report holds a recruitment id, so the study folder without this file is pseudonymous.
inline constexpr const char* kRecruitmentHeader = "participant,recruitment_id,imported";
QString RecruitmentPath(const QString& studyFolder);

struct RecruitmentRow {
    QString participant;
    QString recruitmentId;
    QString imported;
    int line = 0;     // in the file, where read from it
    QByteArray text;  // the record as the file holds it, line end too: written again as it is
};
struct RecruitmentTable {
    bool found = false;  // the file is there
    QByteArray header;   // the header line as the file holds it (a UTF-8 mark too)
    std::vector<RecruitmentRow> rows;
    // Why the file cannot be read, naming it and the line; then it is never written over.
    QString problem;
};
// The table as DIR/recruitment.csv holds it; no rows where there is no such file.
RecruitmentTable ReadRecruitment(const QString& studyFolder);
// A new row, its text as the project's CSV writer makes it.
RecruitmentRow RecruitmentRowOf(const QString& participant, const QString& recruitmentId,
                                const QString& imported);
// Writes the table whole (a temporary file beside it, synced, renamed over it), every row read
// from the file byte for byte as it was. Empty when written, else why not, naming the file.
QString WriteRecruitment(const QString& studyFolder, const RecruitmentTable& table);

// A recruitment id that is under more than one participant: the same person in the study
// twice, or a recruitment service's id given again.
struct SharedRecruitmentId {
    QString recruitmentId;
    QStringList participants;
};
// Every shared id among `ids` (participant, recruitment id), empty ids left out, in the order
// each was first seen; a participant named twice with one id is one.
std::vector<SharedRecruitmentId> SharedRecruitmentIds(
    const std::vector<std::pair<QString, QString>>& ids);
// The study's recruitment ids as they are recorded: recruitment.csv's rows, then those that
// older imports wrote into a participant's session.json.
std::vector<std::pair<QString, QString>> RecordedRecruitmentIds(const QString& studyFolder,
                                                                QString* problem = nullptr);
// "recruitment id "X" is under two participants, P001 and P004: ..."
QString SharedRecruitmentIdText(const SharedRecruitmentId& shared);

// What study report says of them, one line: where the study's recruitment ids are (and that
// the report holds none); empty for a study that has none.
QString RecruitmentIdsWhere(const QString& studyFolder);

}  // namespace bl
