/*
 * Packs an exported site into a study archive for JATOS. The study's name gives the assets folder,
 * its id gives the UUIDs, and the page gets the script tag in place of its placeholder comment.
 * The archive puts the description file first, then the site's files under the assets folder, and
 * is given up with a message when the page is absent or has no placeholder.
 */
#include "core/study/StudyJatosArchive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUuid>

namespace bl {

namespace {

// Where the exported page leaves room for a study server's own script.
constexpr const char* kServerScriptPlace =
    "<!-- A study server's own script goes here (JATOS: <script src=\"jatos.js\"></script>). -->";
constexpr const char* kJatosScript = "<script src=\"jatos.js\"></script>";

}  // namespace

QString JatosAssetsFolder(const QString& studyName) {
    QString name = QStringLiteral("boundary_lab_") + studyName;
    for (QChar& c : name) {
        // isLetterOrNumber also accepts letters such as "ü", so the limit of 128 keeps the name to
        // ASCII: "Pilot 2ü" becomes "boundary_lab_Pilot_2_".
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_') {
            c = u'_';
        }
    }
    return name;
}

QJsonObject JatosStudyProperties(const QString& studyId, const QString& studyName) {
    // `studyId` must read as a UUID, as both identifiers below come from it; QUuid turns other
    // text into the null UUID.
    const QUuid study(studyId);
    // A version 5 UUID is a hash of the namespace and the text, so each export of a study gives
    // its component the same id. Changing the text would change that id for studies already
    // exported.
    const QString component =
        QUuid::createUuidV5(study, QStringLiteral("component: the boundary study page"))
            .toString(QUuid::WithoutBraces);
    const QJsonObject page{
        {QStringLiteral("uuid"), component},
        {QStringLiteral("title"), QStringLiteral("Boundary study")},
        {QStringLiteral("htmlFilePath"), QStringLiteral("index.html")},
        {QStringLiteral("reloadable"), false},
        {QStringLiteral("active"), true},
        {QStringLiteral("comments"),
         QStringLiteral("The page of Boundary Lab's study export-web: ?participant=ID in the "
                        "study link chooses the participant.")},
        {QStringLiteral("jsonData"), QJsonValue::Null}};
    return QJsonObject{
        {QStringLiteral("uuid"), study.toString(QUuid::WithoutBraces)},
        {QStringLiteral("title"), QStringLiteral("Boundary Lab: %1").arg(studyName)},
        {QStringLiteral("description"),
         QStringLiteral("A category-boundary search study, exported by boundary-lab study "
                        "export-web --jatos. Import the results with boundary-lab study "
                        "import.")},
        {QStringLiteral("groupStudy"), false},
        {QStringLiteral("dirName"), JatosAssetsFolder(studyName)},
        {QStringLiteral("comments"), QString()},
        {QStringLiteral("jsonData"), QJsonValue::Null},
        {QStringLiteral("componentList"), QJsonArray{page}}};
}

QByteArray JatosPage(const QByteArray& indexHtml) {
    const QByteArray place(kServerScriptPlace);
    // The comment must stand in the page byte for byte, so its wording here and in the exported
    // page must change together.
    if (!indexHtml.contains(place)) {
        return {};
    }
    QByteArray page = indexHtml;
    return page.replace(place, QByteArray(kJatosScript));
}

QByteArray JatosStudyArchive(const QString& studyId, const QString& studyName,
                             const ZipFiles& siteFiles, QString* problem) {
    const QString folder = JatosAssetsFolder(studyName);
    const QJsonObject description{
        {QStringLiteral("version"), QStringLiteral("3")},
        {QStringLiteral("data"), JatosStudyProperties(studyId, studyName)}};
    ZipFiles files;
    // The description lies beside the folder and shares its name: a study "pilot" gives
    // boundary_lab_pilot.jas and boundary_lab_pilot/index.html.
    files.emplace_back(folder + QStringLiteral(".jas"), QJsonDocument(description).toJson());
    bool paged = false;
    for (const auto& [name, bytes] : siteFiles) {
        // Only the index.html at the site's top gets the script; one in a subfolder has a longer
        // name and is copied as it is.
        if (name == u"index.html") {
            const QByteArray page = JatosPage(bytes);
            if (page.isEmpty()) {
                *problem = QStringLiteral(
                    "index.html has no place for a study server's script (its comment \"A study "
                    "server's own script goes here\"): the page cannot load jatos.js.");
                return {};
            }
            files.emplace_back(folder + QStringLiteral("/index.html"), page);
            paged = true;
        } else {
            files.emplace_back(folder + QLatin1Char('/') + name, bytes);
        }
    }
    // The description names index.html as the component's page, so an archive without it would
    // point to a file it does not hold.
    if (!paged) {
        *problem = QStringLiteral("the site has no index.html.");
        return {};
    }
    return ZipArchiveOf(files, problem);
}

}  // namespace bl
