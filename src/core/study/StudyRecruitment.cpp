/*
 * Reads and writes a study's table of recruitment ids without changing the bytes of its records,
 * and finds ids that stand under more than one participant. ReadRecruitment gives rows that hold
 * both the decoded cells and the raw record; RecruitmentRowOf makes new rows of the same kind, and
 * WriteRecruitment joins the raw records again. A fault met in reading is put in the table's
 * `problem`, which a caller must find empty before writing the table back. The remaining functions
 * join the table with the ids kept in participants' session records, to name shared ids and to say
 * where ids are held.
 */
#include "core/study/StudyRecruitment.h"

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/study/ParticipantRecords.h"
#include "core/study/StudyFolder.h"

#include <QDir>
#include <QStringView>

#include <algorithm>

namespace bl {

namespace {

// 64 MiB, or 67,108,864 bytes: the most that is read into memory for this table.
constexpr qint64 kMaxRecruitmentBytes = qint64(64) << 20;

// The second list names the columns that ReadRecruitment passes through TextOfCell; `imported` is
// in neither place, and the two must stay in step.
std::vector<CsvColumn> RecruitmentColumns() {
    return CsvColumns({"participant", "recruitment_id", "imported"},
                      {"participant", "recruitment_id"});
}

// A text cell as it was before CsvTextField kept a spreadsheet from running it as a formula.
QString TextOfCell(const QString& cell) {
    static constexpr char16_t kFormulaStarts[] = u"=+-@\t\r";
    // The quote goes only when a formula sign follows it: '=ab becomes =ab, while 'ab and a quote
    // on its own stay as they are.
    if (cell.size() >= 2 && cell[0] == u'\'' && QStringView(kFormulaStarts).contains(cell[1])) {
        return cell.mid(1);
    }
    return cell;
}

}  // namespace

QString RecruitmentPath(const QString& studyFolder) {
    return StudyFolder(studyFolder).Recruitment();
}

// No such file is no problem: `found` stays false and `problem` empty. Otherwise reading stops at
// the first fault, and rows read before it stay in the table, so rows alone do not show that the
// whole file was read.
RecruitmentTable ReadRecruitment(const QString& studyFolder) {
    RecruitmentTable table;
    const QString path = RecruitmentPath(studyFolder);
    if (!PathExists(path)) {
        return table;
    }
    table.found = true;
    QByteArray bytes;
    try {
        bytes =
            ReadWholeFileWithin(path, QStringLiteral("recruitment table"), kMaxRecruitmentBytes);
    } catch (const RuntimeError& error) {
        table.problem = DetailOf(error);
        return table;
    }
    const QString text = QString::fromUtf8(bytes);
    // Decoding puts a replacement character for bytes that are not UTF-8, so they do not come back
    // the same. A lone byte E9, an accented e in Latin-1, returns as the three bytes EF BF BD.
    if (text.toUtf8() != bytes) {
        table.problem = QStringLiteral(
                            "%1 is not UTF-8 text (saved in another encoding?): it is left as it "
                            "is, and nothing is written into it.")
                            .arg(path);
        return table;
    }
    const qsizetype mark = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    qsizetype at = mark;
    bool header = true;
    while (at < text.size()) {
        const qsizetype start = at;
        bool closed = false;
        const QStringList cells = ReadCsvRecord(text, &at, &closed);
        const int line = static_cast<int>(QStringView(text).left(start).count(u'\n')) + 1;
        if (!closed) {
            table.problem =
                QStringLiteral("%1:%2: a quoted field does not end (is the file cut off?).")
                    .arg(path)
                    .arg(line);
            return table;
        }
        // The raw slice from the record's start to where the reader stopped, kept beside the cells
        // so that writing does not have to quote anything anew.
        const QByteArray record = QStringView(text).mid(start, at - start).toUtf8();
        if (header) {
            header = false;
            // Columns after the first three are allowed: they are not read, but they stay in the
            // header and in each row's text.
            if (cells.size() < 3 || cells[0] != u"participant" || cells[1] != u"recruitment_id" ||
                cells[2] != u"imported") {
                table.problem = QStringLiteral(
                                    "%1:1: the header is not \"%2\": the file is left as it is, "
                                    "and nothing is written into it.")
                                    .arg(path, QLatin1String(kRecruitmentHeader));
                return table;
            }
            table.header = QStringView(text).left(at).toUtf8();
            continue;
        }
        if (cells.size() == 1 && cells[0].isEmpty()) {
            continue;  // a blank line
        }
        RecruitmentRow row;
        // value() gives an empty string where a record is short, where an index would be out of
        // range: a record of P001 alone has an empty recruitment id.
        row.participant = TextOfCell(cells.value(0));
        row.recruitmentId = TextOfCell(cells.value(1));
        row.imported = cells.value(2);
        row.line = line;
        row.text = record;
        table.rows.push_back(std::move(row));
    }
    return table;
}

RecruitmentRow RecruitmentRowOf(const QString& participant, const QString& recruitmentId,
                                const QString& imported) {
    // Written without a header, so the text is this one record. It makes the row fit for
    // WriteRecruitment like one read from the file, with `line` left at 0.
    CsvWriter csv(RecruitmentColumns(), false);
    csv.Row({participant, recruitmentId, imported});
    RecruitmentRow row;
    row.participant = participant;
    row.recruitmentId = recruitmentId;
    row.imported = imported;
    row.text = csv.text();
    return row;
}

// Writes the header and each row's `text`, in the order of the rows. The decoded fields are not
// looked at, so changing `recruitmentId` in a row without making its text again changes nothing in
// the file.
QString WriteRecruitment(const QString& studyFolder, const RecruitmentTable& table) {
    const QString path = RecruitmentPath(studyFolder);
    QByteArray bytes =
        table.header.isEmpty() ? QByteArray(kRecruitmentHeader) + "\r\n" : table.header;
    // A file that held its header alone may have had no line end; without one the first row would
    // run on in the header's line.
    if (!bytes.endsWith('\n') && !bytes.endsWith('\r')) {
        bytes += "\r\n";
    }
    for (const RecruitmentRow& row : table.rows) {
        bytes += row.text;
        if (!row.text.endsWith('\n') && !row.text.endsWith('\r')) {
            bytes += "\r\n";  // the file's last line, which had no end
        }
    }
    if (const QString problem = WriteWholeFile(path, bytes); !problem.isEmpty()) {
        return QStringLiteral("%1 cannot be written: %2").arg(path, problem);
    }
    return {};
}

// Gathers every id first and drops those with one participant at the end, since a later entry can
// still make an id shared. Ids are compared exactly, case included. (P1, A), (P2, B), (P3, A),
// (P1, A) gives A with P1 and P3.
std::vector<SharedRecruitmentId> SharedRecruitmentIds(
    const std::vector<std::pair<QString, QString>>& ids) {
    std::vector<SharedRecruitmentId> all;
    for (const auto& entry : ids) {
        const QString& participant = entry.first;
        const QString& id = entry.second;
        if (id.isEmpty()) {
            continue;
        }
        auto found = std::find_if(all.begin(), all.end(), [&](const SharedRecruitmentId& s) {
            return s.recruitmentId == id;
        });
        if (found == all.end()) {
            all.push_back({id, {participant}});
        } else if (!found->participants.contains(participant)) {
            found->participants << participant;
        }
    }
    std::vector<SharedRecruitmentId> shared;
    std::copy_if(all.begin(), all.end(), std::back_inserter(shared),
                 [](const SharedRecruitmentId& s) { return s.participants.size() > 1; });
    return shared;
}

// An id held both in the table and in a session record comes twice, which SharedRecruitmentIds
// takes as one. When the table has a problem, the rows read before it are still returned;
// `problem`, if given, is set either way, to empty when there is none.
std::vector<std::pair<QString, QString>> RecordedRecruitmentIds(const QString& studyFolder,
                                                                QString* problem) {
    std::vector<std::pair<QString, QString>> ids;
    const RecruitmentTable table = ReadRecruitment(studyFolder);
    if (problem != nullptr) {
        *problem = table.problem;
    }
    for (const RecruitmentRow& row : table.rows) {
        ids.emplace_back(row.participant, row.recruitmentId);
    }
    for (const QString& id : RecordedParticipants(studyFolder)) {
        const ParticipantRun run = ReadParticipantRun(studyFolder, id, false);
        if (!run.session.web.recruitmentId.isEmpty()) {
            ids.emplace_back(id, run.session.web.recruitmentId);
        }
    }
    return ids;
}

// Expects at least two participants, as SharedRecruitmentIds gives them: the short form reads the
// first two by index.
QString SharedRecruitmentIdText(const SharedRecruitmentId& shared) {
    const QStringList& who = shared.participants;
    const QString named =
        who.size() == 2 ? QStringLiteral("two participants, %1 and %2").arg(who[0], who[1])
                        : QStringLiteral("%1 participants, %2")
                              .arg(QString::number(who.size()), who.join(QStringLiteral(", ")));
    // Both texts go in through one arg call, so a % sign with a digit inside an id is not taken
    // for a place to fill.
    return QStringLiteral(
               "recruitment id \"%1\" is under %2: the same person may have taken part more "
               "than once (or the recruitment service gave the id again).")
        .arg(Printable(shared.recruitmentId), named);
}

// Names the places and not the ids themselves. A table that is there is named even if it has no
// rows or could not be read, because only `found` is asked.
QString RecruitmentIdsWhere(const QString& studyFolder) {
    const RecruitmentTable table = ReadRecruitment(studyFolder);
    QStringList older;
    for (const QString& id : RecordedParticipants(studyFolder)) {
        if (!ReadParticipantRun(studyFolder, id, false).session.web.recruitmentId.isEmpty()) {
            older << id;
        }
    }
    if (!table.found && older.isEmpty()) {
        return {};
    }
    QString where = table.found ? RecruitmentPath(studyFolder) : QString();
    if (!older.isEmpty()) {
        const QString sessions =
            QStringLiteral("the session.json of %1 (written by an older study import)")
                .arg(older.join(QStringLiteral(", ")));
        where = where.isEmpty() ? sessions : QStringLiteral("%1 and %2").arg(where, sessions);
    }
    return QStringLiteral(
               "the recruitment ids (personal data) are in %1, and in none of the report's "
               "tables.")
        .arg(where);
}

}  // namespace bl
