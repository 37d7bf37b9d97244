#include "core/serve/ServedSession.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/ScriptReader.h"
#include "core/study/PageFields.h"
#include "core/study/StudyRun.h"
#include "core/study/StudyWeb.h"
#include "kernel/trial/Boundary.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace bl {

namespace {

QJsonObject TrialJson(const RunRecord::Trial& t) {
    return {{QStringLiteral("trial"), t.number},
            {QStringLiteral("started"), t.started},
            {QStringLiteral("ended"), t.ended},
            {QStringLiteral("end"), t.end},
            {QStringLiteral("end_key"), t.endKey},
            {QStringLiteral("log_sha256"), t.logSha256},
            {QStringLiteral("inputs_sha256"), t.inputsSha256}};
}

std::string Std(const QByteArray& bytes) {
    return bytes.toStdString();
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

WebSessionState ReadWebSession(const QString& path, QString* problem) {
    WebSessionState state;
    QByteArray bytes;
    try {
        bytes = ReadRegularFile(path, QStringLiteral("web session"), qint64(1) << 20);
    } catch (const RuntimeError& error) {
        *problem = DetailOf(error);
        return state;
    }
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    if (o.value(QStringLiteral("kind")).toString() != u"boundary-lab web session") {
        *problem = QStringLiteral("%1: error: not a web session of the study server.").arg(path);
        return state;
    }
    const auto text = [&](const char* key) { return o.value(QLatin1String(key)).toString(); };
    state.id = text("participant");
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

ServedSession::ServedSession(QString studyFolder, WebSessionState state, SessionReady ready,
                             std::unique_ptr<ParticipantRunLock> lock)
    : studyFolder_(std::move(studyFolder)),
      state_(std::move(state)),
      ready_(std::move(ready)),
      runLock_(std::move(lock)) {}

ServedSession::~ServedSession() = default;

QString ServedSession::Load() {
    try {
        script_ = ReadRegularFile(ready_.record.script, QStringLiteral("experiment script"),
                                  qint64(16) << 20);
        for (const QList<QByteArray>& block : PlanBlocks(script_)) {
            using namespace scriptblock;
            PageBlock page;
            page.label = Std(block[Label]);
            page.condition = Std(block[Condition]);
            page.x = Std(block[X]);
            page.epsilon = Std(block[Epsilon]);
            page.Nq = Std(block[Nq]);
            page.Nmaxblock = Std(block[Nmaxblock]);
            page.delta = Std(block[Delta]);
            const QString replay = QDir(ready_.home).filePath(ReplayFileName(block[ReplayFile]));
            if (block[ReplayFile] != "-" && QFileInfo(replay).isFile()) {
                page.replay =
                    Std(ReadRegularFile(replay, QStringLiteral("replay script"), qint64(64) << 20));
                page.replayName = ReplayFileName(block[ReplayFile]).toStdString();
            }
            SettingsOfBlock(page);  // refused now, not at the trial
            blocks_.push_back(std::move(page));
        }
    } catch (const RuntimeError& error) {
        return QString::fromStdString(error.detail());
    }
    return {};
}

bool ServedSession::Allow(double perSecond, double burst) {
    const auto now = std::chrono::steady_clock::now();
    allowance_ =
        allowance_ < 0.0
            ? burst
            : std::min(burst,
                       allowance_ +
                           perSecond * std::chrono::duration<double>(now - allowanceAt_).count());
    allowanceAt_ = now;
    if (allowance_ < 1.0) {
        return false;
    }
    allowance_ -= 1.0;
    return true;
}

int ServedSession::currentTrial() const {
    int ended = 0;
    for (const RunRecord::Trial& t : state_.trials) {
        if (!t.ended.isEmpty()) {
            ended = t.number;
        }
    }
    return ended + 1;
}

QByteArray ServedSession::PlanJson() const {
    QJsonArray trials;
    int number = 0;
    for (const PageBlock& b : blocks_) {
        ++number;
        trials.append(QJsonObject{{pagefield::kTrial, number},
                                  {pagefield::kLabel, QString::fromStdString(b.label)},
                                  {pagefield::kCondition, QString::fromStdString(b.condition)},
                                  {pagefield::kEpsilon, QString::fromStdString(b.epsilon)},
                                  {pagefield::kNq, QString::fromStdString(b.Nq)},
                                  {pagefield::kNmaxblock, QString::fromStdString(b.Nmaxblock)},
                                  {pagefield::kDelta, QString::fromStdString(b.delta)},
                                  {pagefield::kReplay, !b.replay.empty()}});
    }
    return QJsonDocument(QJsonObject{{pagefield::kSession, state_.session},
                                     {pagefield::kCondition, QLatin1String(StudyConditionName(
                                                                 ready_.record.row.condition))},
                                     {pagefield::kTrial, currentTrial()},
                                     {pagefield::kTrials, trials}})
        .toJson(QJsonDocument::Compact);
}

QByteArray ServedSession::PageReplay(int number) const {
    if (number < 1 || number > trialCount()) {
        return {};
    }
    const std::string& replay = blocks_[static_cast<std::size_t>(number - 1)].replay;
    const std::size_t firstLine = replay.find('\n');
    if (replay.empty() || firstLine == std::string::npos) {
        return {};
    }
    // The first line is the replay's x: it stays on the server.
    return QByteArray::fromStdString(replay.substr(firstLine + 1));
}

BrowserTrialSettings ServedSession::SettingsOf(int number) const {
    return SettingsOfBlock(blocks_[static_cast<std::size_t>(number - 1)]);
}

ServedTrialFiles ServedSession::FilesOf(int number) const {
    ServedTrialFiles files;
    files.log = ParticipantLogPath(studyFolder_, state_.id, number, state_.session);
    files.record = InputRecordPath(files.log);
    QString batches = files.log;
    batches.chop(4);
    files.batches = batches + QStringLiteral(".batches.txt");
    return files;
}

QString ServedSession::BeginTrial(int number, int* status) {
    if (!running()) {
        *status = 410;
        return QStringLiteral("the session has ended (%1)").arg(state_.status);
    }
    if (number != currentTrial()) {
        *status = 409;
        return QStringLiteral("trial %1 is not the one to run: trial %2 is")
            .arg(number)
            .arg(currentTrial());
    }
    trial_.reset();
    auto trial = std::make_unique<ServedTrial>(SettingsOf(number), FilesOf(number));
    if (QString problem = trial->Begin(); !problem.isEmpty()) {
        *status = 500;
        return problem;
    }
    trial_ = std::move(trial);
    trialNumber_ = number;
    if (state_.trials.empty() || state_.trials.back().number != number) {
        RunRecord::Trial t;
        t.number = number;
        state_.trials.push_back(t);
    }
    RunRecord::Trial& t = state_.trials.back();
    t.label = QByteArray::fromStdString(blocks_[static_cast<std::size_t>(number - 1)].label);
    t.condition =
        QByteArray::fromStdString(blocks_[static_cast<std::size_t>(number - 1)].condition);
    t.started = RunRecord::Now();
    t.end = QStringLiteral("running");
    return WriteRecords();
}

QString ServedSession::Resume() {
    const int number = currentTrial();
    if (!running() || number > trialCount() || state_.trials.empty() ||
        state_.trials.back().number != number) {
        return {};  // no trial was under way
    }
    auto trial = std::make_unique<ServedTrial>(SettingsOf(number), FilesOf(number));
    if (QString problem = trial->Rebuild(); !problem.isEmpty()) {
        return problem;
    }
    trial_ = std::move(trial);
    trialNumber_ = number;
    return AfterBatch();
}

QString ServedSession::EndTrial() {
    RunRecord::Trial& t = state_.trials.back();
    const TrialEnd end = trial_->trial().trialEnd();
    const ServedTrialFiles files = trial_->files();
    trial_->Close();
    t.ended = RunRecord::Now();
    t.end = QLatin1String(TrialEndText(end));
    t.endKey = QLatin1String(TrialEndKey(end));
    t.log = files.log;
    t.logSha256 = RunRecord::Sha256Of(files.log);
    t.inputs = files.record;
    t.inputsSha256 = RunRecord::Sha256Of(files.record);
    trial_.reset();
    if (currentTrial() > trialCount()) {
        state_.status = QStringLiteral("complete");
        state_.ended = t.ended;
    }
    return WriteRecords();
}

QString ServedSession::AfterBatch() {
    if (trial_ != nullptr && trial_->ended()) {
        const QString problem = EndTrial();
        if (!running() && runLock_ != nullptr) {
            runLock_->Release();
        }
        return problem;
    }
    return {};
}

QString ServedSession::Leave() {
    if (!running()) {
        return {};
    }
    if (trial_ != nullptr) {
        trial_->Close();
        trial_.reset();
    }
    state_.status = QStringLiteral("left");
    state_.ended = RunRecord::Now();
    const QString problem = WriteRecords();
    if (runLock_ != nullptr) {
        runLock_->Release();
    }
    return problem;
}

QString ServedSession::WriteRecords() {
    state_.lastSeen = RunRecord::Now();
    RunRecord record(ready_.record.script, ready_.home, ready_.home);
    record.SetRanElsewhere(QStringLiteral("web"), state_.started, ready_.record.scriptSha256);
    record.SetTrialCount(trialCount());
    for (RunRecord::Trial t : state_.trials) {
        t.log = FilesOf(t.number).log;
        if (!t.ended.isEmpty()) {
            t.inputs = FilesOf(t.number).record;
        }
        record.AddTrial(t);
    }
    if (state_.status == u"complete") {
        record.RunEnded(RunEnd::Complete, QStringLiteral("run on the study server: complete"), 0,
                        state_.ended);
    } else if (state_.status == u"left") {
        record.RunEnded(RunEnd::ByMessage,
                        QStringLiteral("run on the study server: the page was left in trial %1")
                            .arg(currentTrial()),
                        1, state_.ended);
    }
    for (const auto& [path, content] :
         {std::pair{WebSessionPath(studyFolder_, state_.id), WebSessionJson(state_)},
          std::pair{record.path(), record.Json()},
          std::pair{ready_.sessionPath, SessionJson(ready_.record, &record)}}) {
        if (const QString problem = WriteWholeFile(path, content); !problem.isEmpty()) {
            return QStringLiteral("%1: error: %2").arg(path, problem);
        }
    }
    return {};
}

}  // namespace bl
