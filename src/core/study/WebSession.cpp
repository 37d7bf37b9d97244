/*
 * Turns the state of a participant's web session into JSON and back, and moves and finds the
 * participant folders that such sessions leave behind. The state lives in web-session.json inside
 * the participant's folder, so moving that folder under left/ takes the state along with
 * everything else there. The live check joins the two sources: the stored status says whether the
 * session runs, and the newest trial's input record on the disk says when input last came. Nothing
 * is kept in memory between calls; each one goes by the files as they are at that moment.
 */
#include "core/study/WebSession.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/study/StudyFolder.h"
#include "core/study/StudyWeb.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace bl {

namespace {

// The keys must stay the same as those ReadWebSession looks up: a key renamed on one side only
// would read back as 0 or an empty string, with no problem told.
QJsonObject TrialJson(const RunRecord::Trial& t) {
    return {{QStringLiteral("trial"), t.number},
            {QStringLiteral("started"), t.started},
            {QStringLiteral("ended"), t.ended},
            {QStringLiteral("end"), t.end},
            {QStringLiteral("end_key"), t.endKey},
            {QStringLiteral("log_sha256"), t.logSha256},
            {QStringLiteral("inputs_sha256"), t.inputsSha256}};
}

}  // namespace

QByteArray WebSessionJson(const WebSessionState& state) {
    QJsonArray trials;
    for (const RunRecord::Trial& t : state.trials) {
        trials.append(TrialJson(t));
    }
    return QJsonDocument(
               QJsonObject{{QStringLiteral("kind"), QStringLiteral("boundary-lab web session")},
                           {QStringLiteral("participant"), state.id},
                           {QStringLiteral("session"), state.session},
                           {QStringLiteral("token_sha256"), state.tokenSha256},
                           {QStringLiteral("worker"), state.worker},
                           {QStringLiteral("started"), state.started},
                           {QStringLiteral("last_seen"), state.lastSeen},
                           {QStringLiteral("ended"), state.ended},
                           {QStringLiteral("status"), state.status},
                           {QStringLiteral("trials"), trials}})
        .toJson();
}

// Sets *problem only on failure and never clears it, so the caller passes in an empty string. On
// failure the returned state is a default one.
WebSessionState ReadWebSession(const QString& path, QString* problem) {
    WebSessionState state;
    QByteArray bytes;
    try {
        // A file of more than 1 MiB (1048576 bytes) is not expected here; the limit is handed to
        // the reader.
        bytes = ReadRegularFile(path, QStringLiteral("web session"), qint64(1) << 20);
    } catch (const RuntimeError& error) {
        *problem = DetailOf(error);
        return state;
    }
    // Bytes that are not JSON give an empty object, so the check of "kind" below refuses them too.
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    if (o.value(QStringLiteral("kind")).toString() != u"boundary-lab web session") {
        *problem = QStringLiteral("%1: error: not a web session of the study server.").arg(path);
        return state;
    }
    const auto text = [&](const char* key) { return o.value(QLatin1String(key)).toString(); };
    state.id = text("participant");
    // A record without a session number counts as session 1.
    state.session = o.value(QStringLiteral("session")).toInt(1);
    state.tokenSha256 = text("token_sha256");
    state.worker = text("worker");
    state.started = text("started");
    state.lastSeen = text("last_seen");
    state.ended = text("ended");
    state.status = text("status");
    for (const QJsonValue& value : o.value(QStringLiteral("trials")).toArray()) {
        const QJsonObject t = value.toObject();
        RunRecord::Trial trial;
        trial.number = t.value(QStringLiteral("trial")).toInt();
        trial.started = t.value(QStringLiteral("started")).toString();
        trial.ended = t.value(QStringLiteral("ended")).toString();
        trial.end = t.value(QStringLiteral("end")).toString();
        trial.endKey = t.value(QStringLiteral("end_key")).toString();
        trial.logSha256 = t.value(QStringLiteral("log_sha256")).toString();
        trial.inputsSha256 = t.value(QStringLiteral("inputs_sha256")).toString();
        state.trials.push_back(trial);
    }
    return state;
}

QString WebSessionPath(const QString& studyFolder, const QString& id) {
    return ParticipantFolder(studyFolder, id) + QStringLiteral("/web-session.json");
}

QString LeftWebSessionFolder(const QString& studyFolder, const QString& id, int n) {
    return QDir(studyFolder).filePath(QStringLiteral("left/%1-%2").arg(id).arg(n));
}

// Returns an empty string when the folder was moved, otherwise the reason. *to may be set even
// when the move failed, so only the returned string tells success.
QString SetLeftWebSessionAside(const QString& studyFolder, const QString& id, QString* to) {
    const QString from = ParticipantFolder(studyFolder, id);
    // Made first, since a rename does not create the parent of its target.
    if (!QDir().mkpath(QDir(studyFolder).filePath(QStringLiteral("left")))) {
        return QStringLiteral("the folder %1 cannot be made")
            .arg(QDir(studyFolder).filePath(QStringLiteral("left")));
    }
    // Takes the lowest free number: with P001-1 and P001-2 there, the folder becomes P001-3. Only
    // a taken name leads to the next number; a failed rename ends the search at once.
    for (int n = 1; n < 10000; ++n) {
        *to = LeftWebSessionFolder(studyFolder, id, n);
        if (QFileInfo::exists(*to)) {
            continue;
        }
        // One step of the file system: the row's folder is gone the moment its copy is there.
        if (QDir().rename(from, *to)) {
            return {};
        }
        return QStringLiteral("%1 cannot be moved to %2").arg(from, *to);
    }
    return QStringLiteral("%1 has no free folder left in %2/left").arg(id, studyFolder);
}

// An empty id finds the folders of every participant. The order is that of names, not numbers:
// P001-10 comes before P001-2.
QStringList LeftWebSessions(const QString& studyFolder, const QString& id) {
    QStringList found;
    const QDir left(QDir(studyFolder).filePath(QStringLiteral("left")));
    for (const QString& name : left.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Split at the last dash, since an id may hold dashes itself: "A-7-2" belongs to "A-7".
        const qsizetype dash = name.lastIndexOf(u'-');
        if (dash > 0 && (id.isEmpty() || name.left(dash) == id)) {
            found << left.filePath(name);
        }
    }
    return found;
}

namespace {

// An input record holds an input past its first line, which names its format.
bool HoldsAnInput(const QFileInfo& record) {
    QFile file(record.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // With the first newline at index 20, a record of 21 bytes holds only its header and one of 22
    // holds an input. No newline within the first 256 bytes counts as no input.
    const qsizetype header = file.read(256).indexOf('\n');
    return header >= 0 && record.size() > header + 1;
}

}  // namespace

// Empty means not live: no session file, one that cannot be read, or a status other than
// "running".
QString WebSessionLive(const QString& studyFolder, const QString& id) {
    const QString path = WebSessionPath(studyFolder, id);
    if (!QFileInfo::exists(path)) {
        return {};
    }
    QString problem;
    const WebSessionState state = ReadWebSession(path, &problem);
    if (!problem.isEmpty() || state.status != u"running") {
        return {};
    }
    QString last = QStringLiteral("none yet");
    if (!state.trials.empty()) {
        // Only the last trial in the list is looked at, so the text says "none yet" while that
        // trial has no input, even if earlier ones had some.
        const int trial = state.trials.back().number;
        const QFileInfo record(
            InputRecordPath(ParticipantLogPath(studyFolder, id, trial, state.session)));
        if (HoldsAnInput(record)) {
            last = QStringLiteral("%1 in trial %2")
                       .arg(RunRecord::LocalTimeOf(
                           record.lastModified().toUTC().toString(Qt::ISODateWithMs)))
                       .arg(trial);
        }
    }
    return QStringLiteral("on the web since %1, last input %2").arg(state.started, last);
}

}  // namespace bl
