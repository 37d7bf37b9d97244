#include "core/study/StudyWebProof.h"

#include "core/study/StudyWeb.h"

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
#include "core/experiment/RunRecord.h"
#include "core/experiment/ScriptReader.h"
#include "core/logs/LogFiles.h"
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

// A line of a log for a message: its text, or that the log has no such line.
QString LineOf(const std::vector<std::string_view>& lines, int number) {
    return number <= static_cast<int>(lines.size())
               ? QStringLiteral("\"%1\"").arg(
                     QString::fromStdString(Excerpt(lines[static_cast<std::size_t>(number - 1)])))
               : QStringLiteral("no line");
}

std::vector<std::string_view> LogLinesOf(std::string_view log) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find("\r\n", at);
        end = end == std::string_view::npos ? log.size() : end;
        lines.push_back(log.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

}  // namespace

// Why a trial's log is not the one its input record makes on the plan's trial, or nothing;
// sets how the trial ended, as the record shows it. The header is held to the plan field by
// field, then the log line by line: a log its own inputs did not make is no log of the page.
QStringList InputProblems(const QString& trial, const QList<QByteArray>& block,
                          const QByteArray& replay, WebTrialData& t) {
    using namespace scriptblock;
    if (t.inputs.isEmpty()) {
        return {
            QStringLiteral("%1 has no input record: its log cannot be proven (data of a page older "
                           "than this program's? export the study again and run it there).")
                .arg(trial)};
    }
    PageBlock page;
    page.label = block[Label].toStdString();
    page.condition = block[Condition].toStdString();
    page.x = block[X].toStdString();
    page.epsilon = block[Epsilon].toStdString();
    page.Nq = block[Nq].toStdString();
    page.Nmaxblock = block[Nmaxblock].toStdString();
    page.delta = block[Delta].toStdString();
    page.replay = replay.toStdString();
    page.replayName = ReplayFileName(block[ReplayFile]).toStdString();
    InputRecordPlay play;
    try {
        play = PlayInputRecord(SettingsOfBlock(page), BytesOf(t.inputs));
    } catch (const RuntimeError& error) {
        return {QStringLiteral("%1: its input record does not play: %2")
                    .arg(trial, QString::fromStdString(error.detail()))};
    }
    const std::vector<std::string_view> handed = LogLinesOf(BytesOf(t.log));
    const std::vector<std::string_view> made = LogLinesOf(play.log);
    QStringList problems;
    for (int key = 0; key < static_cast<int>(kHeaderKeys.size()); ++key) {
        const std::size_t at = static_cast<std::size_t>(key) + 1;  // after "start"
        const std::string_view a = at < handed.size() ? handed[at] : std::string_view();
        const std::string_view b = at < made.size() ? made[at] : std::string_view();
        if (a != b) {
            problems << QStringLiteral(
                            "%1: the log's %2 is not the plan's (the log has %3, the plan "
                            "makes %4).")
                            .arg(trial, QLatin1String(kHeaderKeys[static_cast<std::size_t>(key)]),
                                 LineOf(handed, static_cast<int>(at) + 1),
                                 LineOf(made, static_cast<int>(at) + 1));
        }
    }
    if (problems.isEmpty() && play.log != BytesOf(t.log)) {
        std::size_t line = 0;
        while (line < handed.size() && line < made.size() && handed[line] == made[line]) {
            ++line;
        }
        const int number = static_cast<int>(line) + 1;
        problems << QStringLiteral(
                        "%1: its log is not the one its inputs make: line %2 is %3 in the log, "
                        "%4 from its inputs.")
                        .arg(trial)
                        .arg(number)
                        .arg(LineOf(handed, number), LineOf(made, number));
    }
    if (!problems.isEmpty()) {
        return problems;
    }
    // A trial the page closed has no end of the table's: it was left unfinished.
    const TrialEnd end = play.end == TrialEnd::Running ? TrialEnd::ClosedEarly : play.end;
    // Where the log has its "end", the page's word must be how it ended; a log without one is
    // a trial left unfinished whatever the page says.
    if (end != TrialEnd::ClosedEarly && TrialEndOfKey(t.trialEnd.toStdString()) != end) {
        return {QStringLiteral("%1: trial_end \"%2\" is not how its log ends (%3).")
                    .arg(trial, t.trialEnd, QLatin1String(TrialEndKey(end)))};
    }
    t.failed = t.failed || !play.error.empty();
    t.end = end;
    return {};
}

}  // namespace bl
