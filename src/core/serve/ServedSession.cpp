/*
 * Runs one web participant's session: the script is read once into blocks_, each trial is built
 * from its block, and the session's files are written again as trials begin and end. Load has to
 * succeed first, since the trial count and the settings come from blocks_. A trial then goes
 * through BeginTrial or Resume, takes its batches on the ServedTrial, and is ended by AfterBatch.
 * Progress is held in state_.trials alone, from which currentTrial derives the trial to run. No
 * method here takes lock_ itself; lock() hands it out so that a caller can hold it across several
 * calls.
 */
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

std::string Std(const QByteArray& bytes) {
    return bytes.toStdString();
}

}  // namespace

ServedSession::ServedSession(QString studyFolder, WebSessionState state, SessionReady ready,
                             std::unique_ptr<ParticipantRunLock> lock)
    : studyFolder_(std::move(studyFolder)),
      state_(std::move(state)),
      ready_(std::move(ready)),
      runLock_(std::move(lock)) {}

ServedSession::~ServedSession() = default;

// Blocks are appended in script order, so trial n is blocks_[n - 1] everywhere below. A failure
// leaves the blocks read so far in place, so this is for one call on a fresh session.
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
            // A "-" in the script means no replay. A named file that is not in the session's home
            // leaves page.replay empty as well, and PlanJson then reports the trial as having
            // none.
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
    // Moved on for a refused request too: the refill up to now is already in allowance_, and the
    // same time would otherwise be counted twice.
    allowanceAt_ = now;
    if (allowance_ < 1.0) {
        return false;
    }
    allowance_ -= 1.0;
    return true;
}

// Trials are appended in rising order, so the last one with an end time is the highest. With 1 and
// 2 ended and 3 begun this gives 3; with no trials it gives 1.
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

// A number outside the plan gives the same empty answer as a trial without a replay. A text of
// only one line, with no newline, counts as none too.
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

// The number is not checked here: it must lie between 1 and trialCount(), or the index leaves
// blocks_.
BrowserTrialSettings ServedSession::SettingsOf(int number) const {
    return SettingsOfBlock(blocks_[static_cast<std::size_t>(number - 1)]);
}

// The paths depend only on the session and the number, which is how Resume finds a trial's files
// again. The log's last four characters are replaced, so "t1.txt" would give "t1.batches.txt";
// this relies on an ending of a dot and three letters.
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
    // EndTrial takes the session out of "running" with its last trial, so a request for
    // trialCount() + 1 after that stops here and never reaches the block lookup.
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
    // An earlier run of this trial must let go of its files first, because the new one uses the
    // same paths and moves the old files aside.
    trial_.reset();
    auto trial = std::make_unique<ServedTrial>(SettingsOf(number), FilesOf(number));
    // The new trial stays local until it has begun. If that fails, trial_ is null and
    // state_.trials is as it was.
    if (QString problem = trial->Begin(); !problem.isEmpty()) {
        *status = 500;
        return problem;
    }
    trial_ = std::move(trial);
    trialNumber_ = number;
    // A trial begun again reuses its entry at the back, so each number has one entry.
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

// A trial was under way only if the last entry is the current trial. With 2 ended and 3 not yet
// begun, the current trial is 3 but the last entry is 2, and there is nothing to rebuild.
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
    // The replayed record may already hold the input that ended the trial, when the server stopped
    // before EndTrial had written it down; the end is then recorded now.
    return AfterBatch();
}

// Needs a trial under way whose entry is the last in state_.trials. The end and the file names are
// copied out before trial_ is destroyed.
QString ServedSession::EndTrial() {
    RunRecord::Trial& t = state_.trials.back();
    const TrialEnd end = trial_->trial().trialEnd();
    const ServedTrialFiles files = trial_->files();
    // Closed before the hashes are taken, so that they are of finished files. After a final batch
    // the trial is closed already and this does nothing.
    trial_->Close();
    t.ended = RunRecord::Now();
    t.end = QLatin1String(TrialEndText(end));
    t.endKey = QLatin1String(TrialEndKey(end));
    t.log = files.log;
    t.logSha256 = RunRecord::Sha256Of(files.log);
    t.inputs = files.record;
    t.inputsSha256 = RunRecord::Sha256Of(files.record);
    trial_.reset();
    // t.ended is set by now, so currentTrial has moved on: in a plan of 3, ending trial 3 gives 4,
    // and the session is complete.
    if (currentTrial() > trialCount()) {
        state_.status = QStringLiteral("complete");
        state_.ended = t.ended;
    }
    return WriteRecords();
}

QString ServedSession::AfterBatch() {
    if (trial_ != nullptr && trial_->ended()) {
        const QString problem = EndTrial();
        // The lock is let go only after EndTrial has written the records, and only once the last
        // trial has ended.
        if (!running() && runLock_ != nullptr) {
            runLock_->Release();
        }
        return problem;
    }
    return {};
}

QString ServedSession::Leave(QString* aside) {
    if (!running()) {
        return {};
    }
    if (trial_ != nullptr) {
        // The trial under way as its files stand: every acknowledged line is in them.
        const ServedTrialFiles files = trial_->files();
        trial_->Close();
        trial_.reset();
        // t.ended stays empty, so currentTrial still gives the trial that was left, and
        // WriteRecords names it in the run's end.
        RunRecord::Trial& t = state_.trials.back();
        t.logSha256 = RunRecord::Sha256Of(files.log);
        t.inputsSha256 = RunRecord::Sha256Of(files.record);
    }
    state_.status = QStringLiteral("left");
    state_.ended = RunRecord::Now();
    QString problem = WriteRecords();
    if (problem.isEmpty()) {
        // Still under the run lock: the row is free the moment its folder is gone.
        problem = SetLeftWebSessionAside(studyFolder_, state_.id, aside);
        // Set only when the folder was really moved; from then on WriteRecords writes nothing, as
        // the paths no longer belong to this session.
        aside_ = problem.isEmpty();
    }
    if (runLock_ != nullptr) {
        runLock_->Release();
    }
    return problem;
}

// The run record is built anew from state_ at each call, so a call needs no knowledge of what
// earlier ones wrote.
QString ServedSession::WriteRecords() {
    if (aside_) {
        return {};
    }
    state_.lastSeen = RunRecord::Now();
    RunRecord record(ready_.record.script, ready_.home, ready_.home);
    record.SetRanElsewhere(QStringLiteral("web"), state_.started, ready_.record.scriptSha256);
    record.SetTrialCount(trialCount());
    // Each entry is copied: the paths filled in here go to the record, and state_ keeps its own.
    for (RunRecord::Trial t : state_.trials) {
        // A record is named once it is hashed, beside its log: at the trial's end, or as a
        // page that left leaves it.
        t.log = FilesOf(t.number).log;
        if (!t.ended.isEmpty() || !t.inputsSha256.isEmpty()) {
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
    // Written one after another, and the first failure ends the loop, so the files after it keep
    // their earlier content.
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
