// The study server's routes: joining, and the requests of a session token.

#include "core/serve/StudyServer.h"

#include "core/serve/ServeJson.h"

#include "core/experiment/RunRecord.h"
#include "core/study/ParticipantRecords.h"
#include "core/study/StudyRun.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace bl {

namespace {

// Names of query parameters that may carry a panel's id, matched exactly, case included. "server"
// must not be added: Start uses it to mark workers who came without an id.
constexpr std::array<const char*, 4> kPanelIds = {"PROLIFIC_PID", "workerId", "SONA_ID",
                                                  "recruitment_id"};

// Accepts 1 to 128 characters. As "=" is not among them, the stored "name=id" has just one, and
// CompletionUrl can split it there. The cast is needed because isalnum is undefined for a negative
// char.
bool PanelIdLooksRight(const std::string& id) {
    return !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ||
               c == '@' || c == ':';
    });
}

}  // namespace

// Whatever is not under "/api/" is looked up in the site, "/api" without its last slash too.
// Joining is the one API route that needs no token; the others check the token before the path, so
// an unknown path without one is answered 401, not 404.
HttpResponse StudyServer::Handle(const HttpRequest& request) {
    if (request.path.rfind("/api/", 0) != 0) {
        return Static(request);
    }
    if (request.path == "/api/join") {
        return Join(request);
    }
    return WithSession(request);
}

// Lane 0 is the io threads, 1 the pool of two for joins, 2 the pool of diskThreads. The choice
// rests on method and path alone, before any token is checked: GET /api/answer goes to 0, POST
// /api/inputs to 2. A new POST route that waits for the disk has to be named here too, or it will
// hold up an io thread.
HttpLanes StudyServer::Lanes(int diskThreads) {
    HttpLanes lanes;
    lanes.poolThreads = {2, diskThreads};
    lanes.choose = [](const HttpRequest& request) {
        if (request.method != "POST") {
            return 0;
        }
        if (request.path == "/api/join") {
            return 1;
        }
        return request.path == "/api/trial" || request.path == "/api/inputs" ? 2 : 0;
    };
    return lanes;
}

// Finds or claims the worker's session, then gives it a fresh token. A link opened again comes
// back to the same session and trial, and its earlier token is replaced.
HttpResponse StudyServer::Join(const HttpRequest& request) {
    if (request.method != "POST") {
        return Refusal(405, QStringLiteral("/api/join takes POST"));
    }
    QString worker;
    for (const auto& [name, value] : QueryParameters(request.query)) {
        // The first known parameter in the query decides and later ones are not looked at. A bad
        // value refuses the join instead of letting it pass as one without an id.
        if (std::find(kPanelIds.begin(), kPanelIds.end(), name) != kPanelIds.end()) {
            if (!PanelIdLooksRight(value)) {
                return Refusal(400, QStringLiteral("%1 is no id of a panel (letters, digits and "
                                                   ". _ - @ :, at most 128)")
                                        .arg(QString::fromStdString(name)));
            }
            // The parameter's name is part of the key, so the same id under two names counts as
            // two workers.
            worker = QString::fromStdString(name + "=" + value);
            break;
        }
    }
    {
        // Comes after the check of the id, so a malformed link uses up nothing of the allowance.
        // Joins with and without an id draw on the same bucket.
        const std::lock_guard hold(joinsLock_);
        if (!Allow(joins_, options_.joinsPerSecond, options_.joinBurst)) {
            return Refusal(429, QStringLiteral("too many participants join at once: try again in "
                                               "a moment"));
        }
    }
    QString problem;
    std::shared_ptr<ServedSession> session = Allocate(worker, &problem);
    if (session == nullptr) {
        // The status is read off the start of the text: "error" gives 500, "too many" 429,
        // anything else 503. Rewording a problem in Allocate or Start can therefore change what
        // the page is told.
        return Refusal(problem.startsWith(u"error")      ? 500
                       : problem.startsWith(u"too many") ? 429
                                                         : 503,
                       problem);
    }
    // The lock lasts only to the end of this branch, because NewToken below locks the session
    // itself.
    if (const std::lock_guard hold(session->lock()); session->state().status == u"left") {
        // Its row went to someone else: the link's session is over, and nothing is written.
        return Refusal(410, QStringLiteral("this link's session was left unfinished (its page "
                                           "was silent too long) and has ended"));
    }
    const QString token = NewToken(session, &problem);
    if (token.isEmpty()) {
        return Refusal(500, problem);
    }
    const std::lock_guard hold(session->lock());
    // Joining counts as a sign of life, so a participant who comes back gets the whole abandon
    // time again.
    session->Seen();
    return JsonAnswer(200, {{QStringLiteral("token"), token},
                            {QStringLiteral("trials"), session->trialCount()},
                            {QStringLiteral("trial"), session->currentTrial()},
                            {QStringLiteral("status"), session->state().status},
                            {QStringLiteral("completion_url"), CompletionUrl(*session)}});
}

// Returns the worker's session or a newly started one, or null with `problem` set. allocating_ is
// held from the first lookup to the end of Start: two joins cannot claim the same row, and two at
// once with the same id get one session, since the second finds what the first put into byWorker_.
std::shared_ptr<ServedSession> StudyServer::Allocate(const QString& worker, QString* problem) {
    const std::lock_guard hold(allocating_);
    if (!worker.isEmpty()) {
        const std::shared_lock read(sessionsLock_);
        // Looked up before the limit and the table, so a known worker gets their session back even
        // when no row is free, and whatever its status; Join deals with one that was left.
        if (const auto found = byWorker_.find(worker.toStdString()); found != byWorker_.end()) {
            return found->second;
        }
    }
    // With the default of 100, the join that finds 100 running is refused. Counting and claiming
    // happen under the same mutex, so two joins cannot both take the last place.
    if (worker.isEmpty() && RunningWithoutId() >= options_.maxWithoutId) {
        *problem = QStringLiteral(
                       "too many participants without an id of a panel run now (%1): open the "
                       "study through your panel's link, or try again later")
                       .arg(options_.maxWithoutId);
        return nullptr;
    }
    for (const StudyParticipant& p : table_) {
        // A folder is a claim: theirs, this server's or a lab PC's.
        if (QFileInfo::exists(ParticipantFolder(options_.studyFolder, p.id))) {
            continue;
        }
        // Whatever the reason, this row is passed over and the next one tried; the first row in
        // table order that may run is taken.
        if (!WhyNotRun(options_.studyFolder, table_, p.id, false, 1).isEmpty()) {
            continue;
        }
        QString why;
        std::shared_ptr<ServedSession> session = Start(p, worker, &why);
        if (session != nullptr) {
            return session;
        }
        // A text starting with "error" ends the search and reaches the page as a 500. Any other
        // reason concerns this row alone, so it is dropped and the search goes on.
        if (why.startsWith(u"error")) {
            *problem = why;
            return nullptr;
        }
    }
    *problem = QStringLiteral(
        "no participant of the study may run now: every row is taken, "
        "done, or waits for its partner");
    return nullptr;
}

// Picks out the workers Start named "server=...", then asks each session whether it is running.
// The sessions are copied first because that question needs each one's lock, which a request may
// be holding, and sessionsLock_ should not be kept meanwhile.
int StudyServer::RunningWithoutId() {
    std::vector<std::shared_ptr<ServedSession>> sessions;
    {
        const std::shared_lock read(sessionsLock_);
        for (const auto& [worker, session] : byWorker_) {
            // True only when the key begins with the prefix; finished sessions match as well and
            // are sorted out by running() below.
            if (worker.rfind("server=", 0) == 0) {
                sessions.push_back(session);
            }
        }
    }
    return static_cast<int>(
        std::count_if(sessions.begin(), sessions.end(), [](const auto& session) {
            const std::lock_guard hold(session->lock());
            return session->running();
        }));
}

// Claims row `p` and registers its session by worker; the token comes later, from NewToken.
// Allocate calls it with allocating_ held. Null means `problem` is set and nothing was added to
// byWorker_.
std::shared_ptr<ServedSession> StudyServer::Start(const StudyParticipant& p, const QString& worker,
                                                  QString* problem) {
    // Handed to PrepareSession and then moved into the session, so the lock lives as long as the
    // session does; on an early return it is destroyed here.
    auto lock = std::make_unique<ParticipantRunLock>();
    SessionReady ready =
        PrepareSession(options_.studyFolder, table_, p.id, 1, false, QStringLiteral("web"), *lock);
    if (!ready.problem.isEmpty()) {
        *problem = ready.problem;
        return nullptr;
    }
    WebSessionState state;
    state.id = p.id;
    // Without an id a random name of 32 hex digits is made up, since byWorker_ needs a key of its
    // own for each session: a shared one would make each new session replace the last.
    state.worker = worker.isEmpty()
                       ? QStringLiteral("server=") + QUuid::createUuid().toString(QUuid::Id128)
                       : worker;
    // Copied, and the host set, before `ready` is moved into the session below.
    state.started = ready.record.started;
    ready.record.host = QStringLiteral("web");
    auto session = std::make_shared<ServedSession>(options_.studyFolder, std::move(state),
                                                   std::move(ready), std::move(lock));
    if (QString why = session->Load(); !why.isEmpty()) {
        *problem = QStringLiteral("error: %1").arg(why);
        return nullptr;
    }
    const std::unique_lock hold(sessionsLock_);
    byWorker_[session->state().worker.toStdString()] = session;
    return session;
}

// Turns a token into its session and runs the route with that session's lock held throughout.
// Requests of one participant are thus handled one at a time, while those of others run beside
// them; the route methods below count on this lock and do not take it themselves.
HttpResponse StudyServer::WithSession(const HttpRequest& request) {
    // A token from NewToken has 64 characters; the bound keeps much longer text from being hashed
    // at all.
    if (request.token.empty() || request.token.size() > 128) {
        return Refusal(401, QStringLiteral("the request carries no session token "
                                           "(Authorization: Bearer TOKEN)"));
    }
    std::shared_ptr<ServedSession> session;
    {
        const std::shared_lock read(sessionsLock_);
        const auto found = byToken_.find(Sha256OfText(request.token));
        if (found != byToken_.end()) {
            // The shared pointer is copied so that sessionsLock_ can be let go before the
            // session's own lock is waited for.
            session = found->second;
        }
    }
    if (session == nullptr) {
        return Refusal(403, QStringLiteral("no session has this token"));
    }
    const std::lock_guard hold(session->lock());
    // Stands before Seen, so a refused request does not count as a sign of life.
    if (!session->Allow(options_.requestsPerSecond, options_.requestBurst)) {
        return Refusal(429, QStringLiteral("too many requests of this session: slow down"));
    }
    session->Seen();
    return SessionRoute(*session, request);
}

// Path and method must both fit: a GET of /api/trial falls through to the 404 at the end. Called
// with the session's lock held.
HttpResponse StudyServer::SessionRoute(ServedSession& session, const HttpRequest& request) {
    const auto method = [&](const char* wanted) { return request.method == wanted; };
    if (request.path == "/api/session" && method("GET")) {
        return SessionAnswer(session);
    }
    if (request.path == "/api/plan" && method("GET")) {
        HttpResponse response;
        response.body = session.PlanJson().toStdString();
        return response;
    }
    if (request.path == "/api/replay" && method("GET")) {
        const std::optional<int> trial = TrialOfQuery(request);
        // A query without a usable trial gives an empty replay, so it gets the same 404 as a trial
        // that has none.
        const QByteArray replay = trial ? session.PageReplay(*trial) : QByteArray();
        if (replay.isEmpty()) {
            return Refusal(404, QStringLiteral("the session has no replay of that trial"));
        }
        HttpResponse response;
        response.contentType = "text/plain; charset=utf-8";
        response.body = replay.toStdString();
        return response;
    }
    if (request.path == "/api/answer" && method("GET")) {
        const std::optional<int> trial = TrialOfQuery(request);
        // TrialAnswer uses the open trial without checking it, so a null one must be turned away
        // here.
        if (!trial || session.trial() == nullptr || *trial != session.currentTrial()) {
            return Refusal(409, QStringLiteral("no such trial runs now"));
        }
        return TrialAnswer(session, *trial);
    }
    if (request.path == "/api/trial" && method("POST")) {
        return BeginTrial(session, request);
    }
    if (request.path == "/api/inputs" && method("POST")) {
        return TakeInputs(session, request);
    }
    // The path is cut to 64 characters for the message. Both values go in with one arg call, so a
    // "%2" inside the method is not taken for a placeholder.
    return Refusal(404, QStringLiteral("no such request: %1 %2")
                            .arg(QString::fromStdString(request.method),
                                 QString::fromStdString(request.path.substr(0, 64))));
}

// Tells a page that was reloaded where to go on: with a trial open and 7 acknowledged, the next
// batch to send is 8. With no trial open, 0 is reported.
HttpResponse StudyServer::SessionAnswer(ServedSession& session) const {
    ServedTrial* trial = session.trial();
    return JsonAnswer(200, {{QStringLiteral("status"), session.state().status},
                            {QStringLiteral("trials"), session.trialCount()},
                            {QStringLiteral("trial"), session.currentTrial()},
                            {QStringLiteral("trial_open"), trial != nullptr},
                            {QStringLiteral("acknowledged"),
                             trial != nullptr ? static_cast<double>(trial->acknowledged()) : 0.0},
                            {QStringLiteral("completion_url"), CompletionUrl(session)}});
}

QJsonObject StudyServer::TrialFields(const ServedTrial& trial, int number) {
    return {{QStringLiteral("trial"), number},
            {QStringLiteral("acknowledged"), static_cast<double>(trial.acknowledged())},
            {QStringLiteral("ended"), trial.ended()},
            {QStringLiteral("answer"), QString::fromStdString(trial.answer())},
            {QStringLiteral("queries"), trial.queries()}};
}

// Adds the session's state as it is at the time of the call, so TakeInputs calls it after
// AfterBatch. `answer` is a copy, and the caller's object is not changed.
HttpResponse StudyServer::SessionFields(const ServedSession& session, QJsonObject answer) const {
    answer[QStringLiteral("status")] = session.state().status;
    answer[QStringLiteral("next_trial")] = session.currentTrial();
    answer[QStringLiteral("completion_url")] = CompletionUrl(session);
    return JsonAnswer(200, answer);
}

// Needs an open trial: SessionRoute checks for one first, and BeginTrial calls this only after the
// session has begun it.
HttpResponse StudyServer::TrialAnswer(ServedSession& session, int number) const {
    return SessionFields(session, TrialFields(*session.trial(), number));
}

HttpResponse StudyServer::BeginTrial(ServedSession& session, const HttpRequest& request) {
    HttpResponse refusal;
    const std::optional<QJsonObject> body = BodyOf(request, &refusal);
    if (!body) {
        return refusal;
    }
    const std::optional<long long> number = CountOf(*body, "trial");
    // The upper bound is checked before the number is narrowed to int below: in a session of 24
    // trials, 24 goes on and 25 is refused.
    if (!number || *number > session.trialCount()) {
        return Refusal(400, QStringLiteral("\"trial\" is no trial of the session"));
    }
    // Filled in by the session when it refuses, so that it chooses the status that goes with its
    // problem.
    int status = 200;
    if (QString problem = session.BeginTrial(static_cast<int>(*number), &status);
        !problem.isEmpty()) {
        return Refusal(status, problem);
    }
    return TrialAnswer(session, static_cast<int>(*number));
}

// Checks a batch in order of cost: its shape, whether its trial is open, the size of the record,
// and only then the lines themselves in TakeBatch. Refusals up to that point leave the trial
// untouched.
HttpResponse StudyServer::TakeInputs(ServedSession& session, const HttpRequest& request) {
    HttpResponse refusal;
    const std::optional<QJsonObject> body = BodyOf(request, &refusal);
    if (!body) {
        return refusal;
    }
    const std::optional<long long> number = CountOf(*body, "trial");
    const std::optional<long long> batch = CountOf(*body, "batch");
    const QJsonValue inputs = body->value(QStringLiteral("inputs"));
    if (!number || !batch || !inputs.isString()) {
        return Refusal(400, QStringLiteral("a batch is {\"trial\": N, \"batch\": K, \"inputs\": "
                                           "\"LINES\"}, N and K whole numbers from 1"));
    }
    ServedTrial* trial = session.trial();
    if (trial == nullptr || *number != session.currentTrial()) {
        // A trial that has ended takes nothing more: a batch of it, sent again, is acknowledged
        // and changes nothing.
        if (*number < session.currentTrial()) {
            // The batch number is echoed from the request, not looked up. If trial 4 is current
            // and batch 7 of trial 3 comes again because its answer was lost, the page hears that
            // 7 is acknowledged and trial 3 has ended, and can move on; a batch of trial 5 gets
            // the 409 below.
            QJsonObject ended{{QStringLiteral("trial"), static_cast<double>(*number)},
                              {QStringLiteral("acknowledged"), static_cast<double>(*batch)},
                              {QStringLiteral("ended"), true},
                              {QStringLiteral("answer"), QString()}};
            return SessionFields(session, ended);
        }
        return Refusal(409, QStringLiteral("trial %1 is not open: begin it first "
                                           "(POST /api/trial)")
                                .arg(*number));
    }
    const std::string lines = inputs.toString().toStdString();
    // The size is judged before the batch is applied. With the default of 33554432 bytes and
    // 33554000 in the record, 432 more bytes are taken and 433 are refused.
    if (static_cast<long long>(trial->trial().inputRecord().size() + lines.size()) >
        options_.maxRecordBytes) {
        return Refusal(413, QStringLiteral("the trial's input record would be larger than the "
                                           "server keeps"));
    }
    const ServedTrial::BatchResult taken = trial->TakeBatch(*batch, lines);
    if (!taken.problem.isEmpty()) {
        return Refusal(taken.status, QStringLiteral("batch %1: %2").arg(*batch).arg(taken.problem));
    }
    // A batch sent again is answered like a new one but not counted, so the benchmark's figure
    // holds each batch once.
    if (taken.taken == ServedTrial::Taken::Applied) {
        ++batches_;
    }
    // Read before AfterBatch, and `trial` is not used after it: the answer then describes the
    // trial this batch belongs to, even if the session goes on to the next one.
    QJsonObject answer = TrialFields(*trial, static_cast<int>(*number));
    // The batch has already been applied here, so a 500 does not mean that its inputs were turned
    // down.
    if (QString problem = session.AfterBatch(); !problem.isEmpty()) {
        return Refusal(500, problem);
    }
    return SessionFields(session, answer);
}

}  // namespace bl
