/*
 * Turns the bytes a study server stored into one WebParticipantData for each participant, with
 * their trials in file order. ReadWebData sends a ZIP archive through ReadResultsArchive, which
 * reads each data.txt in it as a file of its own, and anything else straight to ReadWebRows. There
 * DataRows brings JSON or CSV to one form, a list of JSON objects, so that the later steps need
 * not know the source. The plugin's rows are then grouped by participant, and AddPageRows adds
 * what the page's other rows hold. Problems are gathered as text for the caller; comparing the
 * data with the study's plan is not done here.
 */
#include "core/study/StudyWebData.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <map>
#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/common/ZipArchive.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/ScriptReader.h"
#include "core/logs/LogFiles.h"
#include "core/study/PageFields.h"
#include "core/study/ParticipantRecords.h"
#include "core/study/RunLocks.h"
#include "core/study/StudyImportFolders.h"
#include "core/study/StudyRecruitment.h"
#include "core/study/StudyRun.h"
#include "core/trial/FilePaths.h"
#include "kernel/browser/BrowserTrial.h"
#include "kernel/browser/WheelNotches.h"
#include "kernel/common/Excerpt.h"
#include "kernel/common/NumberText.h"
#include "kernel/logs/LogFormat.h"
#include "kernel/trial/TrialView.h"

namespace bl {

namespace {

// The records of a whole CSV file, blank lines left out; false, with `problem` set, for a
// quoted field that does not end (a truncated file).
bool CsvRecords(const QByteArray& bytes, std::vector<QStringList>* records, QString* problem) {
    const QString text = QString::fromUtf8(bytes);
    // ReadCsvRecord moves `at` past the record it reads, which is what brings the loop to its end.
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype start = at;
        bool closed = false;
        QStringList record = ReadCsvRecord(text, &at, &closed);
        if (!closed) {
            *problem = QStringLiteral("line %1: a quoted field does not end (is the file cut off?)")
                           .arg(QStringView(text).left(start).count(u'\n') + 1);
            return false;
        }
        // A blank line reads as a record of one empty field. A line of only commas has more fields
        // and is kept, to be held against the header's length.
        if (!(record.size() == 1 && record[0].isEmpty())) {
            records->push_back(std::move(record));
        }
    }
    return true;
}

// Numbers stay text here: a cell 1024 becomes the string "1024", not a JSON number. Code that
// reads rows must therefore accept both forms, as Field and the toVariant() conversions do.
QJsonValue CsvValue(const QString& text) {
    // jsPsych writes arrays and objects as JSON text in a cell.
    if (text.startsWith(QLatin1Char('[')) || text.startsWith(QLatin1Char('{'))) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        // Text that merely begins with a bracket, such as "[note", does not parse and is kept as
        // the plain string it is.
        if (error.error == QJsonParseError::NoError) {
            return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        }
    }
    return text;
}

// The rows of jsPsych's JSON data: one JSON document, or several one after another (a JATOS
// result file: one a line, or each component's result in turn). `trimmed` is `bytes` without
// the white space around it; a problem names its line in `bytes`.
bool JsonDataRows(const QByteArray& bytes, const QByteArray& trimmed,
                  std::vector<QJsonObject>* rows, QString* problem) {
    // QJsonDocument refuses text after the end of a document, so each document is cut out before
    // it is parsed. In "[{}]", a line break and "[{}]", the depth goes 1, 2, 1, 0 and `end` stops
    // at 3; four bytes are parsed, and the search goes on from 4, past the line break.
    qsizetype at = 0;
    int document = 0;
    while (at < trimmed.size()) {
        while (at < trimmed.size() && QChar::isSpace(static_cast<uchar>(trimmed[at]))) {
            ++at;
        }
        if (at >= trimmed.size()) {
            break;
        }
        // The document ends where its brackets close.
        int depth = 0;
        // Brackets inside a string must not count: in {"log":"a]"} the ] is text, and counting it
        // would end the document too soon.
        bool inString = false;
        qsizetype end = at;
        for (; end < trimmed.size(); ++end) {
            const char c = trimmed[end];
            if (inString) {
                // The character after a backslash is skipped, so an escaped quote does not end the
                // string. This can carry `end` past the last byte, hence the tests with >= below.
                if (c == '\\') {
                    ++end;
                } else if (c == '"') {
                    inString = false;
                }
            } else if (c == '"') {
                inString = true;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                // Only the depth is counted, not whether a ] closes a [; the parser finds a wrong
                // pair afterwards.
                if (--depth == 0) {
                    break;
                }
            }
        }
        ++document;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed.mid(at, end + 1 - at), &error);
        // Reaching the end of the text with brackets still open is told apart from bad JSON,
        // because a cut-off file would otherwise show up as an obscure parser error.
        if (end >= trimmed.size() || error.error != QJsonParseError::NoError) {
            const qsizetype offset = end >= trimmed.size() ? trimmed.size() : at + error.offset;
            const int line = static_cast<int>(bytes.left(offset).count('\n')) + 1;
            *problem =
                end >= trimmed.size()
                    ? QStringLiteral(
                          "line %1: JSON document %2 does not end (is the "
                          "file cut off?)")
                          .arg(line)
                          .arg(document)
                    : QStringLiteral("line %1: not JSON: %2").arg(line).arg(error.errorString());
            return false;
        }
        // Three shapes are taken: an array of rows, an object with the rows in its "data" array,
        // and a single object that is itself one row.
        const QJsonArray items = doc.isArray() ? doc.array()
                                 : doc.object().value(QStringLiteral("data")).isArray()
                                     ? doc.object().value(QStringLiteral("data")).toArray()
                                     : QJsonArray{doc.object()};
        for (const QJsonValue& item : items) {
            // An item that is not an object becomes an empty row. It names no trial type, so it is
            // passed over later but still counts in the row numbers of messages. Rows of
            // successive documents go into the same list.
            rows->push_back(item.toObject());
        }
        at = end + 1;
    }
    return true;
}

// The rows of jsPsych data, as JSON objects, from any of the three forms.
bool DataRows(const QByteArray& bytes, std::vector<QJsonObject>* rows, QString* problem) {
    const QByteArray trimmed = bytes.trimmed();
    // The first character that is not white space decides the form: a bracket means JSON, and
    // anything else is tried as CSV.
    if (trimmed.startsWith('[') || trimmed.startsWith('{')) {
        return JsonDataRows(bytes, trimmed, rows, problem);
    }
    std::vector<QStringList> records;
    if (!CsvRecords(bytes, &records, problem)) {
        return false;
    }
    // The header must name trial_type, since that column tells the plugin's rows from the rest;
    // without this check any text file would pass for CSV.
    if (records.empty() || !records[0].contains(pagefield::kTrialType)) {
        *problem = QStringLiteral(
            "line 1: neither jsPsych's JSON nor its CSV data (no trial_type column).");
        return false;
    }
    const QStringList& header = records[0];
    for (std::size_t r = 1; r < records.size(); ++r) {
        // Cells are matched to the header by position, so a row of another length is refused: a
        // short one would be read past its end, and a long one would lose cells. The header counts
        // as row 1 in the message.
        if (records[r].size() != header.size()) {
            *problem = QStringLiteral("row %1 has %2 fields, the header %3 (is the file cut off?)")
                           .arg(r + 1)
                           .arg(records[r].size())
                           .arg(header.size());
            return false;
        }
        QJsonObject row;
        for (qsizetype c = 0; c < header.size(); ++c) {
            row[header[c]] = CsvValue(records[r][c]);
        }
        rows->push_back(row);
    }
    return true;
}

// Gives the same text for both sources: the JSON number 12 and the CSV cell "12" both come out as
// "12". A missing key gives an empty string, which callers treat as not given.
QString Field(const QJsonObject& row, QLatin1String key) {
    const QJsonValue value = row.value(key);
    return value.isDouble() ? QString::number(value.toDouble()) : value.toString();
}

// The interactions jsPsych recorded during the rows' trials, and the rows of the page's other
// trials, each given to the participant it names.
void AddPageRows(const std::vector<QJsonObject>& rows, std::vector<WebParticipantData>* found) {
    for (const QJsonObject& r : rows) {
        const QString id = Field(r, pagefield::kParticipant);
        const auto data = std::find_if(found->begin(), found->end(),
                                       [&](const auto& d) { return d.participant == id; });
        // Only participants with at least one plugin row are in `found`, so rows of anyone else,
        // or rows without an id, are dropped without a message.
        if (data == found->end()) {
            continue;
        }
        const QString type = Field(r, pagefield::kTrialType);
        // Boundary trials are already among the participant's trials and are not stored a second
        // time, but their interactions are still read below.
        if (type != pagefield::kBoundaryTrial) {
            data->pageTrials.append(r);
        }
        const QJsonValue interactions = r.value(pagefield::kInteractions);
        if (!interactions.isArray()) {
            continue;
        }
        // Set even when the array is empty, so that "nothing happened" can be told from "nothing
        // was recorded".
        data->page.interactionsKept = true;
        for (const QJsonValue& value : interactions.toArray()) {
            const QJsonObject i = value.toObject();
            // The time is cut to a whole number, 1234.7 to 1234. The row's trial type goes along
            // with each interaction, so that later code can tell those of the practice and
            // boundary trials from those of the page's own.
            data->page.interactions.push_back(
                {i.value(pagefield::kInteractionEvent).toString(),
                 static_cast<qint64>(i.value(pagefield::kInteractionTime).toVariant().toDouble()),
                 r.value(pagefield::kTrialIndex).toVariant().toInt(), type});
        }
    }
}

// Declared ahead because ReadResultsArchive calls it before its definition. `pluginRows` is set
// only when the rows could be read, so callers must start it at 0.
std::vector<WebParticipantData> ReadWebRows(const QString& path, const QByteArray& bytes,
                                            QStringList* problems, int* pluginRows);

// JATOS's results archive: each component result's data.txt read as a result file.
std::vector<WebParticipantData> ReadResultsArchive(const QString& path, const QByteArray& bytes,
                                                   QStringList* problems, QStringList* notes) {
    QString problem;
    const ZipFiles files = ReadZipArchive(bytes, qint64(256) << 20, &problem);
    if (!problem.isEmpty()) {
        *problems << QStringLiteral("%1: %2.").arg(path, problem);
        return {};
    }
    std::vector<WebParticipantData> found;
    int results = 0;
    for (const auto& [name, content] : files) {
        // The slash matters: "a/data.txt" is taken, while "a/mydata.txt" is not.
        if (!(name == u"data.txt" || name.endsWith(QLatin1String("/data.txt")))) {
            continue;
        }
        ++results;
        const QString where = QStringLiteral("%1: %2").arg(path, name);
        // Counted afresh for each result, so the note below names the very result that has no
        // boundary trial.
        int plugin = 0;
        for (WebParticipantData& d : ReadWebRows(where, content, problems, &plugin)) {
            // Results are not merged: someone with two results in the archive is returned twice,
            // and CheckWebData reports the second.
            found.push_back(std::move(d));
        }
        if (plugin == 0) {
            *notes << QStringLiteral(
                          "%1: no boundary trial in it (a participant who left before "
                          "the first one): nothing of it is imported.")
                          .arg(where);
        }
    }
    if (results == 0) {
        *problems << QStringLiteral(
                         "%1: a ZIP archive without a data.txt: not JATOS's results archive "
                         "(study_result_N/comp_result_M/data.txt).")
                         .arg(path);
    }
    return found;
}

// The participant of a row of the plugin, as their first row says: who, the plan, the page.
WebParticipantData ParticipantOf(const QJsonObject& r, const QString& path, const QString& id) {
    // Called once for each participant in a file, on their first plugin row; what later rows say
    // of the browser or the screen is not looked at.
    WebParticipantData d;
    d.file = path;
    d.participant = id;
    d.planToken = Field(r, pagefield::kPlanToken);
    StudySession::Web& page = d.page;
    page.ran = true;
    page.studyId = Field(r, pagefield::kStudyId);
    page.exportId = Field(r, pagefield::kExportId);
    page.recruitmentId = Field(r, pagefield::kRecruitmentId);
    // Only the last part of the path is kept here, while `file` holds the whole of it for
    // messages.
    page.dataFile = QFileInfo(path).fileName();
    page.pageStarted = Field(r, pagefield::kPageStarted);
    page.browser = Field(r, pagefield::kBrowser);
    // Going through toVariant() reads both the JSON number 1024 and the CSV text "1024"; a missing
    // value gives 0.
    page.screenWidth = r.value(pagefield::kScreenWidth).toVariant().toInt();
    page.screenHeight = r.value(pagefield::kScreenHeight).toVariant().toInt();
    page.windowWidth = r.value(pagefield::kWindowWidth).toVariant().toInt();
    page.windowHeight = r.value(pagefield::kWindowHeight).toVariant().toInt();
    page.devicePixelRatio = r.value(pagefield::kDevicePixelRatio).toVariant().toDouble();
    page.frameRate = r.value(pagefield::kFrameRate).toVariant().toDouble();
    return d;
}

// One trial of the plugin, as its row says.
WebTrialData TrialOf(const QJsonObject& r) {
    WebTrialData t;
    // The trial's number in the plan, counted from 1, which TrialProblems compares with the
    // trial's place in the data. It is not jsPsych's trial_index, which AddPageRows keeps with the
    // interactions.
    t.trial = r.value(pagefield::kPlanTrial).toVariant().toInt();
    t.label = Field(r, pagefield::kLabel);
    t.condition = Field(r, pagefield::kCondition);
    t.logName = Field(r, pagefield::kLogName);
    t.replaySha256 = Field(r, pagefield::kReplaySha256);
    t.log = Field(r, pagefield::kLog).toUtf8();
    t.trialEnd = Field(r, pagefield::kTrialEnd);
    t.error = Field(r, pagefield::kError);
    t.inputs = Field(r, pagefield::kInputs).toUtf8();
    t.startedAt = Field(r, pagefield::kStartedAt);
    t.endedAt = Field(r, pagefield::kEndedAt);
    // A count is stored only if the row holds one, so that 0 events differ from no count at all. A
    // missing key and null are the JSON forms of no count, and an empty cell is the CSV one.
    if (const QJsonValue events = r.value(pagefield::kWheelEvents);
        !events.isUndefined() && !events.isNull() &&
        !(events.isString() && events.toString().isEmpty())) {
        t.wheelEvents = events.toVariant().toInt();
    }
    // Tested apart from the events, so a row may hold either count without the other.
    if (const QJsonValue notches = r.value(pagefield::kWheelNotches);
        !notches.isUndefined() && !notches.isNull() &&
        !(notches.isString() && notches.toString().isEmpty())) {
        t.wheelNotches = notches.toVariant().toInt();
    }
    return t;
}

}  // namespace

std::vector<WebParticipantData> ReadWebData(const QString& path, const QByteArray& bytes,
                                            QStringList* problems, QStringList* notes) {
    if (LooksLikeZip(bytes)) {
        return ReadResultsArchive(path, bytes, problems, notes);
    }
    int plugin = 0;
    // The size beforehand shows whether ReadWebRows added a problem. A file that could not be read
    // also leaves `plugin` at 0, and should not be reported again as holding no trial.
    const qsizetype before = problems->size();
    std::vector<WebParticipantData> found = ReadWebRows(path, bytes, problems, &plugin);
    if (plugin == 0 && problems->size() == before) {
        *problems << QStringLiteral(
                         "%1: no trial of Boundary Lab's plugin (trial_type "
                         "boundary-trial) is in it.")
                         .arg(path);
    }
    return found;
}

namespace {

std::vector<WebParticipantData> ReadWebRows(const QString& path, const QByteArray& bytes,
                                            QStringList* problems, int* pluginRows) {
    std::vector<QJsonObject> rows;
    QString problem;
    if (!DataRows(bytes, &rows, &problem)) {
        *problems << QStringLiteral("%1: %2").arg(path, problem);
        return {};
    }
    std::vector<WebParticipantData> found;
    int row = 0;
    int plugin = 0;
    for (const QJsonObject& r : rows) {
        // Counts the page's other rows too, so the number in a message is the row's place among
        // all the rows, not among the plugin's.
        ++row;
        if (r.value(pagefield::kTrialType).toString() != pagefield::kBoundaryTrial) {
            continue;
        }
        ++plugin;
        const QString id = Field(r, pagefield::kParticipant);
        if (id.isEmpty()) {
            *problems << QStringLiteral("%1: row %2: a trial without its participant's id.")
                             .arg(path)
                             .arg(row);
            continue;
        }
        // Rows of several participants may be mixed in one file; each goes to its own entry, and a
        // participant's trials keep the order of their rows, on which the comparison with the
        // plan's blocks relies.
        auto data = std::find_if(found.begin(), found.end(),
                                 [&](const WebParticipantData& d) { return d.participant == id; });
        if (data == found.end()) {
            found.push_back(ParticipantOf(r, path, id));
            // push_back may move the vector's contents and so invalidate `data`; it is set again
            // to the entry just added.
            data = found.end() - 1;
        } else if (Field(r, pagefield::kStudyId) != data->page.studyId) {
            *problems << QStringLiteral("%1: row %2: %3's trials name two studies.")
                             .arg(path)
                             .arg(row)
                             .arg(id);
        }
        // A trial that names another study is added as well; the problem reported above is what
        // marks the data as faulty.
        data->trials.push_back(TrialOf(r));
    }
    // This must follow the loop: a row that comes before a participant's first boundary trial,
    // such as a welcome page, finds its owner only once `found` is complete.
    AddPageRows(rows, &found);
    *pluginRows = plugin;
    return found;
}

}  // namespace

}  // namespace bl
