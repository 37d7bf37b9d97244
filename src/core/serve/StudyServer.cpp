/*
 * Keeps the site's files in memory and answers reads of them, limits request rates, hands out
 * session tokens, and brings sessions back after a restart or ends them when their page falls
 * silent. LoadSite fills site_, which Static later reads without a lock, so loading has to be over
 * before requests are served. Sessions live in byWorker_ and byToken_, both guarded by
 * sessionsLock_, while a session's own state is guarded by its own lock. The two locks are taken
 * one after the other, not nested, so that slow work on one session does not hold up lookups of
 * the others.
 */
#include "core/serve/StudyServer.h"

#include "core/serve/ServeJson.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/RunRecord.h"
#include "core/study/ParticipantRecords.h"
#include "core/study/StudyRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>

namespace bl {

namespace {}  // namespace

// Gives 64 lowercase hex digits, the form in which byToken_ is keyed and the session's state keeps
// its token. The length is passed along, so a zero byte in the text does not end it early.
std::string Sha256OfText(const std::string& text) {
    return QCryptographicHash::hash(
               QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
               QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

namespace {

// The type follows what stands after the last dot: "app.min.js" is looked up as "js". The match is
// case-sensitive, so "JPG" is not found and, like a name without a dot, goes out as plain bytes.
std::string ContentType(const std::string& name) {
    static const std::map<std::string, std::string> types = {
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"jpg", "image/jpeg"},
        {"png", "image/png"},
        {"svg", "image/svg+xml"},
        {"wasm", "application/wasm"},
        {"txt", "text/plain; charset=utf-8"}};
    const std::size_t dot = name.rfind('.');
    const auto found = types.find(dot == std::string::npos ? std::string() : name.substr(dot + 1));
    return found == types.end() ? "application/octet-stream" : found->second;
}

}  // namespace

StudyServer::StudyServer(StudyServerOptions options, std::vector<StudyParticipant> table)
    : options_(std::move(options)), table_(std::move(table)) {
    // The bucket starts full, so joinBurst participants can join in the first moment; the time set
    // below it is what Allow refills from.
    joins_.allowance = options_.joinBurst;
    joins_.last = std::chrono::steady_clock::now();
}

StudyServer::~StudyServer() = default;

// Keys are paths relative to the site's folder, with "/" between the parts, since Static looks
// them up straight from the request path. Loading stops at the first file that cannot be read and
// returns why; an empty string means all was loaded and index.html is among it.
QString StudyServer::LoadSite(const QString& site) {
    const QDir folder(QDir(site).absolutePath());
    QDirIterator it(folder.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = folder.relativeFilePath(it.next());
        if (name.startsWith(u"plans/") || name.startsWith(u"replays/")) {
            continue;
        }
        // Only the study.json at the top of the site is rewritten; one in a subfolder is kept as
        // an ordinary file.
        if (name == u"study.json") {
            if (const QString problem = LoadServedSiteRecord(folder.filePath(name));
                !problem.isEmpty()) {
                return problem;
            }
            continue;
        }
        try {
            site_[name.toStdString()] =
                ReadRegularFile(folder.filePath(name), QStringLiteral("site file"),
                                qint64(64) << 20)
                    .toStdString();
        } catch (const RuntimeError& error) {
            return DetailOf(error);
        }
    }
    return site_.count("index.html") != 0
               ? QString()
               : QStringLiteral("%1 has no index.html: it is no site of study export-web")
                     .arg(site);
}

// Text that does not parse yields a document that is no object, so broken JSON and JSON of another
// kind are refused by the same check.
QString StudyServer::LoadServedSiteRecord(const QString& path) {
    QJsonObject record;
    try {
        const QJsonDocument document = QJsonDocument::fromJson(
            ReadRegularFile(path, QStringLiteral("site record"), qint64(1) << 20));
        if (!document.isObject()) {
            return QStringLiteral("%1 is no JSON object").arg(path);
        }
        record = document.object();
    } catch (const RuntimeError& error) {
        return DetailOf(error);
    }
    // The page's own: its pictures, its study, and that it is served (it then joins at
    // /api/join). Nothing that names a participant.
    record.remove(QStringLiteral("participants"));
    // The page learns this address from the session's answers instead, and CompletionUrl gives it
    // only once the session is complete.
    record.remove(QStringLiteral("completion_url"));
    record.insert(QStringLiteral("served"), true);
    site_["study.json"] = QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString();
    return {};
}

// The path is used as a key of site_ and opens no file, so a path such as "/../x" finds nothing
// unless a loaded file has that very name.
HttpResponse StudyServer::Static(const HttpRequest& request) const {
    if (request.method != "GET" && request.method != "HEAD") {
        return Refusal(405, QStringLiteral("only GET reads the site"));
    }
    const std::string name = request.path == "/" ? "index.html" : request.path.substr(1);
    const auto found = site_.find(name);
    if (found == site_.end()) {
        return Refusal(404, QStringLiteral("the site has no such file"));
    }
    HttpResponse response;
    response.contentType = ContentType(name);
    response.body = found->second;
    return response;
}

// A token bucket: time since the last call adds perSecond tokens a second up to burst, and a
// request costs one. At 50 a second, an empty bucket holds 25 after half a second; after an hour
// it holds burst, not 180000. It has no lock of its own, so the caller must hold the one that
// guards `rate`.
bool StudyServer::Allow(Rate& rate, double perSecond, double burst) {
    const auto now = std::chrono::steady_clock::now();
    if (rate.last.time_since_epoch().count() == 0) {
        rate.allowance = burst;
    } else {
        rate.allowance =
            std::min(burst, rate.allowance +
                                perSecond * std::chrono::duration<double>(now - rate.last).count());
    }
    // Moved on even when the request is refused: the time up to now is already in the allowance,
    // fractions included, and would otherwise be counted twice.
    rate.last = now;
    if (rate.allowance < 1.0) {
        return false;
    }
    rate.allowance -= 1.0;
    return true;
}

// The token is 32 random bytes written as 64 hex digits; only its hash is kept here, so the token
// itself cannot be given out a second time and each join makes a new one. If the hash cannot be
// written, the result is empty, `problem` says why and byToken_ stays as it was.
QString StudyServer::NewToken(const std::shared_ptr<ServedSession>& session, QString* problem) {
    QByteArray bytes(32, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
    const std::string token = bytes.toHex().toStdString();
    const QString sha = QString::fromStdString(Sha256OfText(token));
    QString earlier;
    {
        const std::lock_guard hold(session->lock());
        earlier = session->state().tokenSha256;
        // On the disk before it is handed out: a restarted server knows it.
        *problem = session->SetTokenSha256(sha);
    }
    if (!problem->isEmpty()) {
        return {};
    }
    const std::unique_lock hold(sessionsLock_);
    // Without this the session's previous token would go on finding it; erasing a key that is not
    // there does nothing.
    byToken_.erase(earlier.toStdString());
    byToken_[sha.toStdString()] = session;
    return QString::fromStdString(token);
}

// Reads the session's state, so the caller holds its lock. The worker is kept as "name=id":
// "workerId=a@b" gives "a@b", which enters the address as "a%40b".
QString StudyServer::CompletionUrl(const ServedSession& session) const {
    if (session.state().status != u"complete" || options_.completionUrl.isEmpty()) {
        return {};
    }
    const QString worker = session.state().worker.section(u'=', 1);
    QString url = options_.completionUrl;
    return url.replace(QStringLiteral("{recruitment_id}"),
                       QString::fromUtf8(QUrl::toPercentEncoding(worker)));
}

}  // namespace bl

namespace bl {

// Walks the table and puts back each session whose state can be read and rebuilt, finished ones
// too, so that a returning link finds its own session instead of claiming another row. One that
// fails is reported and left out of both maps, and the rest still go on.
QStringList StudyServer::Restore() {
    QStringList problems;
    for (const StudyParticipant& p : table_) {
        const QString path = WebSessionPath(options_.studyFolder, p.id);
        if (!QFileInfo::exists(path)) {
            continue;
        }
        QString problem;
        WebSessionState state = ReadWebSession(path, &problem);
        if (!problem.isEmpty()) {
            problems << problem;
            continue;
        }
        if (state.status == u"left") {
            // Stopped between its last record and setting it aside: done now.
            if (QString to, why = SetLeftWebSessionAside(options_.studyFolder, p.id, &to);
                !why.isEmpty()) {
                problems << QStringLiteral("%1: left, but not kept aside: %2").arg(path, why);
            }
            continue;
        }
        auto lock = std::make_unique<ParticipantRunLock>();
        // Only a running session needs the participant's run lock; for any other status the lock
        // is handed on without being taken.
        if (state.status == u"running") {
            if (QString why = lock->Take(options_.studyFolder, p.id); !why.isEmpty()) {
                problems << QStringLiteral("%1: not served: %2").arg(path, why);
                continue;
            }
        }
        const ParticipantRun run =
            ReadParticipantRun(options_.studyFolder, p.id, false, state.session);
        SessionReady ready;
        // Points into table_, which therefore must not be changed while the session may use it.
        ready.participant = &p;
        ready.home = SessionFolder(options_.studyFolder, p.id, state.session);
        ready.record = run.session;
        ready.sessionPath = SessionPath(options_.studyFolder, p.id, state.session);
        auto session = std::make_shared<ServedSession>(options_.studyFolder, std::move(state),
                                                       std::move(ready), std::move(lock));
        if (QString why = session->Load(); !why.isEmpty()) {
            problems << QStringLiteral("%1: not served: %2").arg(path, why);
            continue;
        }
        if (QString why = session->Resume(); !why.isEmpty()) {
            problems << QStringLiteral("%1: trial %2 not rebuilt: %3")
                            .arg(path)
                            .arg(session->currentTrial())
                            .arg(why);
            continue;
        }
        const std::unique_lock hold(sessionsLock_);
        byWorker_[session->state().worker.toStdString()] = session;
        // The hash read from the disk is enough for the page's token from before the restart to be
        // accepted again.
        byToken_[session->state().tokenSha256.toStdString()] = session;
    }
    return problems;
}

int StudyServer::LeaveSilentSessions(QStringList* said) {
    std::vector<std::shared_ptr<ServedSession>> sessions;
    {
        // The sessions are copied out first, so that waiting for a busy session or setting one
        // aside does not block joins and token lookups.
        const std::shared_lock read(sessionsLock_);
        for (const auto& [worker, session] : byWorker_) {
            sessions.push_back(session);
        }
    }
    int left = 0;
    const auto now = std::chrono::steady_clock::now();
    for (const std::shared_ptr<ServedSession>& session : sessions) {
        const std::lock_guard hold(session->lock());
        // Strictly longer: with the default, a silence of exactly 1800 seconds is still kept. A
        // request that came in after `now` was read makes the difference negative, so its session
        // stays.
        if (session->running() && now - session->lastSeen() > options_.abandonAfter) {
            // Read before Leave, so that the line names the trial the participant was in whatever
            // Leave does to the session.
            const int trial = session->currentTrial();
            QString aside;
            const QString problem = session->Leave(&aside);
            // Counted even when Leave reports a problem. The session also stays in byWorker_,
            // which is how Join can tell a returning link that it has ended.
            ++left;
            if (said != nullptr) {
                *said << (problem.isEmpty()
                              ? QStringLiteral("%1 (%2) left in trial %3: kept in %4, the row "
                                               "is offered again")
                                    .arg(session->state().id, session->state().worker)
                                    .arg(trial)
                                    .arg(aside)
                              : QStringLiteral("%1 left in trial %2: %3")
                                    .arg(session->state().id)
                                    .arg(trial)
                                    .arg(problem));
            }
        }
    }
    return left;
}

}  // namespace bl
