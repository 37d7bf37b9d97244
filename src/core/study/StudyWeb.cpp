#include "core/study/StudyWeb.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/ScriptReader.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace bl {

namespace {

constexpr const char* kWebFile = "web.json";

}  // namespace

QString ReplayFileName(const QByteArray& scriptName) {
    QByteArray name = scriptName;
    name.replace('\\', '/');
    return QFileInfo(QString::fromUtf8(name)).fileName();
}

std::vector<QList<QByteArray>> PlanBlocks(const QByteArray& script) {
    const QList<QByteArray> lines = SplitLines(script);
    std::vector<QList<QByteArray>> blocks;
    for (qsizetype first = 1; first + kBlockLines <= lines.size(); first += kBlockLines) {
        blocks.push_back(lines.mid(first, kBlockLines));
    }
    return blocks;
}

QString WebStudyId(const QString& studyFolder, bool make, QString* problem) {
    const QString path = QDir(studyFolder).filePath(QLatin1String(kWebFile));
    if (PathExists(path)) {
        try {
            const QJsonObject json =
                QJsonDocument::fromJson(
                    ReadWholeFileWithin(path, QStringLiteral("web record"), 1 << 20))
                    .object();
            const QString id = json.value(QStringLiteral("study_id")).toString();
            if (!id.isEmpty()) {
                return id;
            }
            *problem = QStringLiteral("%1: error: it holds no study_id.").arg(path);
        } catch (const RuntimeError& error) {
            *problem = QStringLiteral("%1: error: %2").arg(path, DetailOf(error));
        }
        return {};
    }
    if (!make) {
        *problem = QStringLiteral(
                       "%1 is not there: the study has not been exported to the web "
                       "(boundary-lab study export-web).")
                       .arg(path);
        return {};
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QJsonObject json{{QStringLiteral("study_id"), id},
                           {QStringLiteral("made"), RunRecord::Now()}};
    if (const QString why = WriteWholeFile(path, QJsonDocument(json).toJson()); !why.isEmpty()) {
        *problem = QStringLiteral("%1: error: %2").arg(path, why);
        return {};
    }
    return id;
}

}  // namespace bl
