#include "core/study/StudyWebExport.h"

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/ScriptReader.h"
#include "core/study/PageFields.h"
#include "core/study/ParticipantRecords.h"
#include "core/study/StudyJatosArchive.h"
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
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>

namespace bl {

namespace {

// The site's own record: an export is written only over a folder that holds it (or none).
constexpr const char* kSiteRecord = "study.json";
constexpr const char* kSiteKind = "boundary-lab web study";
// The researcher's place for their own trials and the page's texts (TimelineOf).
constexpr const char* kTimeline = "timeline.js";

QString Text(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

// Every folder on the way is the site's own and a link in the file's place is removed first
// (never what it points to): a link in the site would carry the export into other files.
QString WriteSiteFile(const QString& site, const QString& name, const QByteArray& content,
                      QStringList* replacedLinks) {
    const QString path = site + QLatin1Char('/') + name;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (const QString problem =
            MakeFoldersWithin(site, slash < 0 ? QString() : name.left(slash), replacedLinks);
        !problem.isEmpty()) {
        return QStringLiteral("%1: error: %2.").arg(path, problem);
    }
    if (IsSymbolicLink(path)) {
        if (const QString problem = RemoveTree(path, replacedLinks); !problem.isEmpty()) {
            return QStringLiteral("%1: error: %2.").arg(path, problem);
        }
    }
    if (const QString problem = WriteWholeFile(path, content); !problem.isEmpty()) {
        return QStringLiteral("%1: error: %2").arg(path, problem);
    }
    return {};
}

QString CopyInto(const QString& from, const QString& site, const QString& name,
                 QStringList* replacedLinks) {
    try {
        return WriteSiteFile(
            site, name, ReadWholeFileWithin(from, QStringLiteral("web file"), qint64(64) << 20),
            replacedLinks);
    } catch (const RuntimeError& error) {
        return QStringLiteral("%1: error: %2").arg(from, DetailOf(error));
    }
}

// The web package's files, each relative to its folder.
QStringList AssetFiles(const QString& assets) {
    QStringList files;
    // Absolute: QDir::relativeFilePath takes a relative path as one inside the folder already.
    const QDir folder(QDir(assets).absolutePath());
    QDirIterator it(folder.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << folder.relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

// The site's path without the "/" or "/." at its end: "site/" would name the folder that a
// link "site" points to, and the site's own link is looked at, not followed.
QString SiteFolder(QString site) {
    for (;;) {
        if (site.size() > 1 && site.endsWith(QLatin1Char('/'))) {
            site.chop(1);
        } else if (site.size() > 2 && site.endsWith(u"/.")) {
            site.chop(2);
        } else {
            return site;
        }
    }
}

// Whether `inner` is `outer` or lies in it: by resolved path, or by identity for the folders
// that exist (a bind mount, or a name spelled in another case where the system ignores case).
bool WithinFolder(const QString& inner, const QString& outer) {
    if (IsInside(inner, outer)) {
        return true;
    }
    const std::optional<FileIdentity> folder = IdentityOf(outer);
    if (!folder.has_value()) {
        return false;
    }
    for (QString path = ResolvedPath(inner);;) {
        if (IdentityOf(path) == folder) {
            return true;
        }
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || path == u"/") {
            return false;
        }
        path = slash == 0 ? QStringLiteral("/") : path.left(slash);
    }
}

// A site in the study would be mixed with its files and published with them; one that holds
// the study would publish all of it.
QString StudyOverlapProblem(const QString& site, const QString& studyFolder) {
    const QString resolved = ResolvedPath(site);
    const QString shownSite =
        resolved == site ? site : QStringLiteral("%1 (that is %2)").arg(site, resolved);
    const QString shownStudy =
        ResolvedPath(studyFolder) == studyFolder
            ? studyFolder
            : QStringLiteral("%1 (that is %2)").arg(studyFolder, ResolvedPath(studyFolder));
    const bool inside = WithinFolder(site, studyFolder);
    const bool holds = WithinFolder(studyFolder, site);
    if (inside && holds) {
        return QStringLiteral(
                   "the site folder %1 is the study folder %2 itself: an upload of the site "
                   "would publish the study's files, participants' data among them; give a "
                   "folder outside the study.")
            .arg(shownSite, shownStudy);
    }
    if (inside) {
        return QStringLiteral(
                   "the site folder %1 lies inside the study folder %2: the site would be mixed "
                   "with the study's files, participants' data among them, and an upload of it "
                   "could publish them; give a folder outside the study.")
            .arg(shownSite, shownStudy);
    }
    if (holds) {
        return QStringLiteral(
                   "the site folder %1 holds the study folder %2: an upload of the site would "
                   "publish the study, participants' data among them; give a folder outside the "
                   "study.")
            .arg(shownSite, shownStudy);
    }
    return {};
}

// The site folder may be written: it is not there, empty, or an earlier export's; and it is a
// folder of its own, not a symbolic link, which would carry the export somewhere else.
QString SiteProblem(const QString& site) {
    if (IsSymbolicLink(site)) {
        return QStringLiteral(
                   "the site folder %1 is a symbolic link (to %2): the export writes no site "
                   "through a link; give the real folder.")
            .arg(site, QFileInfo(site).symLinkTarget());
    }
    if (!PathExists(site)) {
        return {};
    }
    const QDir dir(site);
    if (!QFileInfo(site).isDir()) {
        return QStringLiteral(
                   "the site folder %1 is a file, not a folder: give a new or empty "
                   "folder.")
            .arg(site);
    }
    if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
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

// The earlier export's plans/ and replays/ are the export's own to remove, links in them as
// links; anything but a folder or a link in their place is not, and is refused.
QString EarlierFolderProblem(const QString& path) {
    if (!PathExists(path) || IsSymbolicLink(path) || QFileInfo(path).isDir()) {
        return {};
    }
    return QStringLiteral(
               "%1: error: it is a file, not the folder an export writes there; it is left as it "
               "is: move it away or give a new folder.")
        .arg(path);
}

// The earlier export's record of the site, or an empty object.
QJsonObject EarlierRecord(const QString& site) {
    try {
        return QJsonDocument::fromJson(
                   ReadWholeFileWithin(site + QLatin1Char('/') + QLatin1String(kSiteRecord),
                                       QStringLiteral("site record"), 1 << 20))
            .object();
    } catch (const RuntimeError&) {
        return {};
    }
}

// timeline.js: the package's written where the site has none or the one an earlier export wrote
// unchanged; an edited one kept. Returns the SHA-256 study.json records (that of the file the
// export wrote, kept with the researcher's), or empty with `result->problem` set.
QString TimelineOf(const QString& site, const QString& assets, const QJsonObject& earlier,
                   WebExport* result) {
    const QString ours = QDir(assets).filePath(QLatin1String(kTimeline));
    const QString theirs = site + QLatin1Char('/') + QLatin1String(kTimeline);
    if (!PathExists(ours)) {
        result->timeline = QStringLiteral("not in the web package");
        return QStringLiteral("none");
    }
    const QString recorded = earlier.value(QStringLiteral("timeline_sha256")).toString();
    if (PathExists(theirs) && !IsSymbolicLink(theirs)) {
        try {
            const QString sha = RunRecord::Sha256OfBytes(
                ReadWholeFileWithin(theirs, QStringLiteral("timeline"), qint64(16) << 20));
            if (sha != recorded) {
                result->timeline = QStringLiteral(
                                       "kept: %1 is not the one an export wrote (edited since, "
                                       "SHA-256 %2)")
                                       .arg(theirs, sha.left(12));
                return recorded.isEmpty() ? QStringLiteral("none") : recorded;
            }
        } catch (const RuntimeError& error) {
            result->problem = QStringLiteral("%1: error: %2").arg(theirs, DetailOf(error));
            return {};
        }
    }
    try {
        const QByteArray bytes =
            ReadWholeFileWithin(ours, QStringLiteral("web file"), qint64(16) << 20);
        result->problem =
            WriteSiteFile(site, QLatin1String(kTimeline), bytes, &result->replacedLinks);
        result->timeline = QStringLiteral("written");
        return result->problem.isEmpty() ? RunRecord::Sha256OfBytes(bytes) : QString();
    } catch (const RuntimeError& error) {
        result->problem = QStringLiteral("%1: error: %2").arg(ours, DetailOf(error));
        return {};
    }
}

// The site as a JATOS study archive, OUT/STUDY.jzip: every file of the site but archives.
QString WriteJatosArchive(const QString& site, const QString& studyFolder, const QString& studyId,
                          WebExport* result) {
    const QString name = QFileInfo(QDir::cleanPath(studyFolder)).fileName();
    const QString archive = QStringLiteral("%1.jzip").arg(name);
    ZipFiles files;
    for (const QString& file : AssetFiles(site)) {
        if (file.endsWith(QLatin1String(".jzip"))) {
            continue;
        }
        try {
            files.emplace_back(file,
                               ReadWholeFileWithin(site + QLatin1Char('/') + file,
                                                   QStringLiteral("site file"), qint64(64) << 20));
        } catch (const RuntimeError& error) {
            return QStringLiteral("%1/%2: error: %3").arg(site, file, DetailOf(error));
        }
    }
    QString problem;
    const QByteArray bytes = JatosStudyArchive(studyId, name, files, &problem);
    if (bytes.isEmpty()) {
        return QStringLiteral("%1/%2: error: the JATOS study archive cannot be made: %3")
            .arg(site, archive, problem);
    }
    if (QString why = WriteSiteFile(site, archive, bytes, &result->replacedLinks); !why.isEmpty()) {
        return why;
    }
    result->archive = site + QLatin1Char('/') + archive;
    return {};
}

// An earlier export's archive, where this one writes none: it would be the old study.
QString RemoveJatosArchive(const QString& site, const QString& studyFolder) {
    const QString archive =
        QStringLiteral("%1/%2.jzip").arg(site, QFileInfo(QDir::cleanPath(studyFolder)).fileName());
    if (PathExists(archive) && !QFile::remove(archive)) {
        return QStringLiteral("%1: error: the earlier export's archive cannot be removed.")
            .arg(archive);
    }
    return {};
}

// The site's picture files, as the page loads them before the first trial.
QJsonArray PictureNames(const QString& pictureFolder) {
    QJsonArray names;
    for (const std::string& text : StimulusPictureTexts(NumberFormat::English())) {
        names.append(
            QStringLiteral("images/%1")
                .arg(QFileInfo(StimulusPicturePath(pictureFolder, QString::fromStdString(text)))
                         .fileName()));
    }
    return names;
}

}  // namespace

namespace {

// Why the site may not be exported into, or empty: it overlaps the study, is no site of
// the study's, or an earlier export's folders there are not what an export leaves.
QString PlaceProblem(const QString& site, const QString& studyFolder,
                     std::initializer_list<QString> earlierFolders) {
    if (QString problem = StudyOverlapProblem(site, studyFolder); !problem.isEmpty()) {
        return problem;
    }
    if (QString problem = SiteProblem(site); !problem.isEmpty()) {
        return problem;
    }
    for (const QString& earlier : earlierFolders) {
        if (QString problem = EarlierFolderProblem(earlier); !problem.isEmpty()) {
            return problem;
        }
    }
    return {};
}

// Why the completion address cannot be the one the page sends the participant to, or empty:
// it is an address of the web, never a script.
QString CompletionUrlProblem(const QString& completionUrl) {
    if (const QUrl url(completionUrl, QUrl::TolerantMode);
        !completionUrl.isEmpty() &&
        (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") ||
         url.host().isEmpty())) {
        return QStringLiteral(
                   "--completion-url \"%1\" is not an http or https address of a "
                   "web site.")
            .arg(completionUrl);
    }
    return {};
}

// The web package's files and the stimulus pictures, copied into the site.
QString CopyAssets(const WebExportOptions& options, const QString& site,
                   QStringList* replacedLinks) {
    for (const QString& file : AssetFiles(options.assets)) {
        if (file == QLatin1String(kTimeline)) {
            continue;  // the researcher's, written or kept by TimelineOf
        }
        if (QString why = CopyInto(QDir(options.assets).filePath(file), site, file, replacedLinks);
            !why.isEmpty()) {
            return why;
        }
    }
    for (const std::string& text : StimulusPictureTexts(NumberFormat::English())) {
        const QString from =
            StimulusPicturePath(options.pictureFolder, QString::fromStdString(text));
        if (!PathExists(from)) {
            return QStringLiteral(
                       "%1: error: the stimulus picture is not there; make the pictures "
                       "with boundary-lab-make-stimuli.")
                .arg(from);
        }
        // The site's picture folder as the plugin finds it (images/w_<value text>.jpg).
        const QString name = QStringLiteral("images/%1").arg(QFileInfo(from).fileName());
        if (QString why = CopyInto(from, site, name, replacedLinks); !why.isEmpty()) {
            return why;
        }
    }
    return {};
}

// The ids an export gives each plan: the study's and this export's.
struct ExportIds {
    QString studyId;
    QString exportId;
};

// Participant p's plan on the site, plans/ID.json, and the replays their trials watch.
QString WritePlan(const QString& studyFolder, const QString& site, const ExportIds& ids,
                  const StudyParticipant& p, const ParticipantPlan& plan,
                  QStringList* replacedLinks) {
    std::map<QString, QByteArray> replays;
    for (const auto& [path, content] : plan.replays) {
        replays[QFileInfo(path).fileName()] = content;
    }
    QJsonArray trials;
    int number = 0;
    for (const QList<QByteArray>& block : PlanBlocks(plan.script)) {
        using namespace scriptblock;
        ++number;
        QJsonObject trial{{pagefield::kTrial, number},
                          {pagefield::kLabel, Text(block[Label])},
                          {pagefield::kCondition, Text(block[Condition])},
                          {pagefield::kLogName, Text(block[LogFile])},
                          {pagefield::kX, Text(block[X])},
                          {pagefield::kEpsilon, Text(block[Epsilon])},
                          {pagefield::kNq, Text(block[Nq])},
                          {pagefield::kNmaxblock, Text(block[Nmaxblock])},
                          {pagefield::kDelta, Text(block[Delta])}};
        const auto replay = replays.find(ReplayFileName(block[ReplayFile]));
        if (replay != replays.end()) {
            const QString name = QStringLiteral("replays/%1/%2").arg(p.id, replay->first);
            if (QString why = WriteSiteFile(site, name, replay->second, replacedLinks);
                !why.isEmpty()) {
                return why;
            }
            trial[pagefield::kReplay] = name;
            trial[pagefield::kReplaySha256] = RunRecord::Sha256OfBytes(replay->second);
        } else {
            trial[pagefield::kReplay] = Text(block[ReplayFile]);
            trial[pagefield::kReplaySha256] = QString();
        }
        trials.append(trial);
    }
    // The page hands the token back with the data: it ties the data to this plan's id.
    QString problem;
    const QString token = PlanToken(studyFolder, ids.exportId, p.id, true, &problem);
    if (token.isEmpty()) {
        return problem;
    }
    const QJsonObject planJson{
        {pagefield::kStudyId, ids.studyId},
        {pagefield::kExportId, ids.exportId},
        {pagefield::kParticipant, p.id},
        {pagefield::kPlanToken, token},
        {pagefield::kCondition, QLatin1String(StudyConditionName(p.condition))},
        {pagefield::kPartner, p.partner},
        {pagefield::kSession, 1},
        {pagefield::kTrials, trials}};
    return WriteSiteFile(site, QStringLiteral("plans/%1.json").arg(p.id),
                         QJsonDocument(planJson).toJson(), replacedLinks);
}

// The plan of every participant who may run now (result->exported), and who is done or waits
// for what; the ids of those on the site, or none once result->problem says what failed.
QJsonArray WritePlans(const QString& studyFolder, const QString& site, const ExportIds& ids,
                      const std::vector<StudyParticipant>& all, WebExport* result) {
    QJsonArray runnable;
    for (const StudyParticipant& p : all) {
        const ParticipantState state = StateOf(studyFolder, p, all);
        if (state == ParticipantState::Done || state == ParticipantState::Incomplete ||
            state == ParticipantState::Running) {
            result->done << p.id;
            continue;
        }
        const ParticipantPlan plan = PlanParticipant(studyFolder, p, all);
        if (!plan.problem.isEmpty()) {
            result->waiting << QStringLiteral("%1 (%2)").arg(p.id, plan.problem);
            continue;
        }
        if (result->problem = WritePlan(studyFolder, site, ids, p, plan, &result->replacedLinks);
            !result->problem.isEmpty()) {
            return {};
        }
        runnable.append(p.id);
        result->exported << p.id;
    }
    return runnable;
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
    const QString site = SiteFolder(options.site);
    const QString earlierPlans = site + QStringLiteral("/plans");
    const QString earlierReplays = site + QStringLiteral("/replays");
    if (result.problem = PlaceProblem(site, studyFolder, {earlierPlans, earlierReplays});
        !result.problem.isEmpty()) {
        return result;
    }
    if (result.problem = CompletionUrlProblem(options.completionUrl); !result.problem.isEmpty()) {
        return result;
    }
    const QJsonObject earlierRecord = EarlierRecord(site);
    const QString studyId = WebStudyId(studyFolder, true, &result.problem);
    if (studyId.isEmpty()) {
        return result;
    }
    const QString exportId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Above the site itself links are followed as for any path given; the site's own is not.
    if (!QDir().mkpath(site)) {
        result.problem = QStringLiteral("%1: error: the folder cannot be made.").arg(site);
        return result;
    }
    // An earlier export's plans and replays go: a participant done since is on the site no more.
    for (const QString& earlier : {earlierPlans, earlierReplays}) {
        if (const QString why = RemoveTree(earlier, &result.replacedLinks); !why.isEmpty()) {
            result.problem = QStringLiteral("%1: error: %2.").arg(earlier, why);
            return result;
        }
    }

    if (result.problem = CopyAssets(options, site, &result.replacedLinks);
        !result.problem.isEmpty()) {
        return result;
    }

    const QString timelineSha = TimelineOf(site, options.assets, earlierRecord, &result);
    if (timelineSha.isEmpty()) {
        return result;
    }

    const QJsonArray runnable = WritePlans(studyFolder, site, {studyId, exportId}, all, &result);
    if (!result.problem.isEmpty()) {
        return result;
    }
    const QJsonObject record{{QStringLiteral("kind"), QLatin1String(kSiteKind)},
                             {QStringLiteral("study_id"), studyId},
                             {QStringLiteral("export_id"), exportId},
                             {QStringLiteral("exported"), RunRecord::Now()},
                             {QStringLiteral("completion_url"), options.completionUrl},
                             {QStringLiteral("participants"), runnable},
                             {QStringLiteral("pictures"), PictureNames(options.pictureFolder)},
                             {QStringLiteral("timeline_sha256"), timelineSha}};
    result.problem = WriteSiteFile(site, QLatin1String(kSiteRecord), QJsonDocument(record).toJson(),
                                   &result.replacedLinks);
    if (result.problem.isEmpty()) {
        result.problem = options.jatos ? WriteJatosArchive(site, studyFolder, studyId, &result)
                                       : RemoveJatosArchive(site, studyFolder);
    }
    return result;
}

}  // namespace bl
