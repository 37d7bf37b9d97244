#include "core/study/StudyWebExport.h"

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/ScriptReader.h"
#include "core/study/ParticipantRecords.h"
#include "core/study/StudyRun.h"
#include "core/study/StudySession.h"
#include "core/trial/FilePaths.h"
#include "kernel/browser/WheelNotches.h"
#include "kernel/common/NumberText.h"
#include "kernel/logs/LogFormat.h"
#include "kernel/trial/TrialView.h"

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

namespace bl {

namespace {

// The site's own record: an export is written only over a folder that holds it (or none).
constexpr const char* kSiteRecord = "study.json";
constexpr const char* kSiteKind = "boundary-lab web study";

QString Text(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

QString WriteSiteFile(const QString& site, const QString& name, const QByteArray& content) {
    const QString path = QDir(site).filePath(name);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return QStringLiteral("%1: error: the folder cannot be made.").arg(path);
    }
    if (const QString problem = WriteWholeFile(path, content); !problem.isEmpty()) {
        return QStringLiteral("%1: error: %2").arg(path, problem);
    }
    return {};
}

QString CopyInto(const QString& from, const QString& site, const QString& name) {
    try {
        return WriteSiteFile(
            site, name, ReadWholeFileWithin(from, QStringLiteral("web file"), qint64(64) << 20));
    } catch (const RuntimeError& error) {
        return QStringLiteral("%1: error: %2").arg(from, DetailOf(error));
    }
}

// The web package's files, each relative to its folder.
QStringList AssetFiles(const QString& assets) {
    QStringList files;
    QDirIterator it(assets, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(assets).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

// The site folder may be written: it is not there, empty, or an earlier export's.
QString SiteProblem(const QString& site) {
    const QDir dir(site);
    if (!dir.exists()) {
        return {};
    }
    if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        return {};
    }
    try {
        const QJsonObject json =
            QJsonDocument::fromJson(ReadWholeFileWithin(dir.filePath(QLatin1String(kSiteRecord)),
                                                        QStringLiteral("site record"), 1 << 20))
                .object();
        if (json.value(QStringLiteral("kind")).toString() == QLatin1String(kSiteKind)) {
            return {};
        }
    } catch (const RuntimeError&) {
    }
    return QStringLiteral(
               "%1 is a folder that holds other files, not an earlier export: give a new or "
               "empty folder.")
        .arg(site);
}

}  // namespace

WebExport ExportWebStudy(const QString& studyFolder, const std::vector<StudyParticipant>& all,
                         const WebExportOptions& options) {
    WebExport result;
    if (!PathExists(QDir(options.assets).filePath(QStringLiteral("boundary-kernel.js")))) {
        result.problem = QStringLiteral(
                             "the web package is not built (%1 has no boundary-kernel.js): build "
                             "it with web/build.sh (it needs emscripten and npm).")
                             .arg(options.assets);
        return result;
    }
    if (result.problem = SiteProblem(options.site); !result.problem.isEmpty()) {
        return result;
    }
    // The page sends the participant there: an address of the web, never a script.
    if (const QUrl url(options.completionUrl, QUrl::TolerantMode);
        !options.completionUrl.isEmpty() &&
        (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") ||
         url.host().isEmpty())) {
        result.problem = QStringLiteral(
                             "--completion-url \"%1\" is not an http or https address of a "
                             "web site.")
                             .arg(options.completionUrl);
        return result;
    }
    const QString studyId = WebStudyId(studyFolder, true, &result.problem);
    if (studyId.isEmpty()) {
        return result;
    }
    const QString exportId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // An earlier export's plans and replays go: a participant done since is on the site no more.
    QDir(QDir(options.site).filePath(QStringLiteral("plans"))).removeRecursively();
    QDir(QDir(options.site).filePath(QStringLiteral("replays"))).removeRecursively();

    for (const QString& file : AssetFiles(options.assets)) {
        if (QString why = CopyInto(QDir(options.assets).filePath(file), options.site, file);
            !why.isEmpty()) {
            result.problem = why;
            return result;
        }
    }
    for (const std::string& text : StimulusPictureTexts(NumberFormat::English())) {
        const QString from =
            StimulusPicturePath(options.pictureFolder, QString::fromStdString(text));
        if (!PathExists(from)) {
            result.problem = QStringLiteral(
                                 "%1: error: the stimulus picture is not there; make the pictures "
                                 "with boundary-lab-make-stimuli.")
                                 .arg(from);
            return result;
        }
        // The site's picture folder as the plugin finds it (images/w_<value text>.jpg).
        const QString name = QStringLiteral("images/%1").arg(QFileInfo(from).fileName());
        if (QString why = CopyInto(from, options.site, name); !why.isEmpty()) {
            result.problem = why;
            return result;
        }
    }

    QJsonArray runnable;
    for (const StudyParticipant& p : all) {
        const ParticipantState state = StateOf(studyFolder, p, all);
        if (state == ParticipantState::Done || state == ParticipantState::Incomplete ||
            state == ParticipantState::Running) {
            result.done << p.id;
            continue;
        }
        const ParticipantPlan plan = PlanParticipant(studyFolder, p, all);
        if (!plan.problem.isEmpty()) {
            result.waiting << QStringLiteral("%1 (%2)").arg(p.id, plan.problem);
            continue;
        }
        std::map<QString, QByteArray> replays;
        for (const auto& [path, content] : plan.replays) {
            replays[QFileInfo(path).fileName()] = content;
        }
        QJsonArray trials;
        int number = 0;
        for (const QList<QByteArray>& block : PlanBlocks(plan.script)) {
            using namespace scriptblock;
            ++number;
            QJsonObject trial{{QStringLiteral("trial"), number},
                              {QStringLiteral("label"), Text(block[Label])},
                              {QStringLiteral("condition"), Text(block[Condition])},
                              {QStringLiteral("log_name"), Text(block[LogFile])},
                              {QStringLiteral("x"), Text(block[X])},
                              {QStringLiteral("epsilon"), Text(block[Epsilon])},
                              {QStringLiteral("Nq"), Text(block[Nq])},
                              {QStringLiteral("Nmaxblock"), Text(block[Nmaxblock])},
                              {QStringLiteral("delta"), Text(block[Delta])}};
            const auto replay = replays.find(ReplayFileName(block[ReplayFile]));
            if (replay != replays.end()) {
                const QString name = QStringLiteral("replays/%1/%2").arg(p.id, replay->first);
                if (QString why = WriteSiteFile(options.site, name, replay->second);
                    !why.isEmpty()) {
                    result.problem = why;
                    return result;
                }
                trial[QStringLiteral("replay")] = name;
                trial[QStringLiteral("replay_sha256")] = RunRecord::Sha256OfBytes(replay->second);
            } else {
                trial[QStringLiteral("replay")] = Text(block[ReplayFile]);
                trial[QStringLiteral("replay_sha256")] = QString();
            }
            trials.append(trial);
        }
        const QJsonObject planJson{
            {QStringLiteral("study_id"), studyId},
            {QStringLiteral("export_id"), exportId},
            {QStringLiteral("participant"), p.id},
            {QStringLiteral("condition"), QLatin1String(StudyConditionName(p.condition))},
            {QStringLiteral("partner"), p.partner},
            {QStringLiteral("session"), 1},
            {QStringLiteral("trials"), trials}};
        if (QString why = WriteSiteFile(options.site, QStringLiteral("plans/%1.json").arg(p.id),
                                        QJsonDocument(planJson).toJson());
            !why.isEmpty()) {
            result.problem = why;
            return result;
        }
        runnable.append(p.id);
        result.exported << p.id;
    }
    const QJsonObject site{{QStringLiteral("kind"), QLatin1String(kSiteKind)},
                           {QStringLiteral("study_id"), studyId},
                           {QStringLiteral("export_id"), exportId},
                           {QStringLiteral("exported"), RunRecord::Now()},
                           {QStringLiteral("completion_url"), options.completionUrl},
                           {QStringLiteral("participants"), runnable}};
    result.problem =
        WriteSiteFile(options.site, QLatin1String(kSiteRecord), QJsonDocument(site).toJson());
    return result;
}

}  // namespace bl
