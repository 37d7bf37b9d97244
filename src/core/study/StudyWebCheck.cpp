/*
 * Checks the data that web participants sent back against the study as it stands now, collecting
 * its findings as lines of text. CheckWebData takes the participants one at a time; DataProblems
 * settles who they are and makes their plan again, and TrialProblems then holds each trial against
 * its block of that plan and its replay. The checks run from the general to the particular, and
 * one whose failure would make the later ones meaningless ends the work on that trial or
 * participant. Besides the messages, the trials receive how they ended and `plans` receives the
 * plans.
 */
#include "core/study/StudyWebCheck.h"

#include "core/common/FileAccess.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/ScriptReader.h"
#include "core/logs/LogFiles.h"
#include "core/study/StudyRun.h"
#include "core/study/StudyWeb.h"
#include "core/study/StudyWebProof.h"
#include "kernel/logs/LogFormat.h"
#include "kernel/trial/TrialView.h"

#include <QFileInfo>

#include <map>

namespace bl {

namespace {

QString Text(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

// Every problem of trial i of a participant's data (shown as `trial`) against the plan's
// `block` and its replay; how the trial ended into `planned`, the trial's data.
QStringList TrialProblems(const QString& trial, std::size_t i, const QList<QByteArray>& block,
                          const std::map<QString, QString>& replaySha,
                          std::map<QString, QByteArray>& replayBytes, WebTrialData& planned) {
    using namespace scriptblock;
    // `t` is the same object as `planned`, read-only: it marks what the page said, while `failed`
    // and `end`, worked out here, are written through `planned`.
    const WebTrialData& t = planned;
    QStringList problems;
    // The page counts trials from 1 and `i` from 0, so the data's first trial must say 1. A
    // mismatch ends the check, since the replay and the log would be compared with the wrong
    // block.
    if (t.trial != static_cast<int>(i) + 1 || t.label != Text(block[Label]) ||
        t.condition != Text(block[Condition]) || t.logName != Text(block[LogFile])) {
        problems << QStringLiteral("%1 (\"%2\") is not the plan's trial %3 (\"%4\").")
                        .arg(trial, t.label)
                        .arg(i + 1)
                        .arg(Text(block[Label]));
        return problems;
    }
    // A block whose replay is not among the plan's replays leaves `wanted` empty, and then the
    // page must have reported no hash either. A difference does not end the check: the log and the
    // inputs are still examined, against the plan's replay.
    const auto sha = replaySha.find(ReplayFileName(block[ReplayFile]));
    const QString wanted = sha == replaySha.end() ? QString() : sha->second;
    if (t.replaySha256 != wanted) {
        problems << QStringLiteral(
                        "%1 watched a replay that is not the plan's (replay_sha256: the "
                        "page fetched %2, the plan's is %3; changed on the server, or its "
                        "partner's data changed since the export?).")
                        .arg(trial,
                             t.replaySha256.isEmpty() ? QStringLiteral("none") : t.replaySha256,
                             wanted.isEmpty() ? QStringLiteral("none") : wanted);
    }
    const bool active = TrialKindOf(block[Condition]) == TrialKind::Active;
    // The page's word is the trial-end table's, or "error" for a trial that failed.
    const std::optional<TrialEnd> said = TrialEndOfKey(t.trialEnd.toStdString());
    if (!said && t.trialEnd != QLatin1String("error")) {
        problems << QStringLiteral(
                        "%1: trial_end \"%2\" is no way a trial ends (nmaxblock, "
                        "stop_rule, replay_ran_out, closed_early, or error).")
                        .arg(trial, t.trialEnd);
        return problems;
    }
    // Past the check above, no known ending can only mean "error". Such a trial counts as closed
    // early, whether its log is empty, unfinished or complete; an empty log is accepted for a
    // failed trial only and otherwise goes on to the log check.
    planned.failed = !said;
    if (t.log.isEmpty() && planned.failed) {
        planned.end = TrialEnd::ClosedEarly;
        return problems;  // the trial could not start (the page's error is kept in the record)
    }
    if (const std::string why = TrialLogProblem(
            std::string_view(t.log.constData(), static_cast<std::size_t>(t.log.size())), active);
        !why.empty()) {
        problems << QStringLiteral("%1: its log is not a trial log: %2")
                        .arg(trial, QString::fromStdString(why));
        return problems;
    }
    // A log without "end" is a trial left unfinished, whatever the page says of it.
    planned.end = LogHasEnded(SplitLines(t.log)) ? said.value_or(TrialEnd::ClosedEarly)
                                                 : TrialEnd::ClosedEarly;
    // This comes last because InputProblems is handed `planned` with `failed` and `end` filled in,
    // and a log that has passed as a trial log. For a block without a replay the [] lookup adds
    // and passes empty bytes, which is why `replayBytes` is not const.
    problems << InputProblems(trial, block, replayBytes[ReplayFileName(block[ReplayFile])],
                              planned);
    return problems;
}

// Every problem of one participant's data against the study, or none.
QStringList DataProblems(const QString& studyFolder, const std::vector<StudyParticipant>& all,
                         const QString& studyId, WebParticipantData& d, ParticipantPlan* planOut) {
    QStringList problems;
    const QString who = QStringLiteral("%1: %2").arg(d.file, d.participant);
    // The study id comes first: with data of another study, a participant id that happens to be in
    // this table would mean nothing.
    if (d.page.studyId != studyId) {
        problems << QStringLiteral(
                        "%1: the data is of another study (study id %2; this study's is %3).")
                        .arg(who,
                             d.page.studyId.isEmpty() ? QStringLiteral("none") : d.page.studyId,
                             studyId);
        return problems;
    }
    const auto p = std::find_if(all.begin(), all.end(),
                                [&](const StudyParticipant& q) { return q.id == d.participant; });
    if (p == all.end()) {
        problems << QStringLiteral("%1 is no participant of the study's table.").arg(who);
        return problems;
    }
    // The plan's token ties the data to the id whose plan made it.
    QString problem;
    // `make` is false, so checking never creates a secret: a token made under a new one could not
    // match what the page was given. An empty token means `problem` says why.
    const QString token = PlanToken(studyFolder, d.page.exportId, d.participant, false, &problem);
    if (token.isEmpty()) {
        problems << QStringLiteral("%1: %2").arg(who, problem);
        return problems;
    }
    if (d.planToken != token) {
        problems << QStringLiteral(
                        "%1: the data's plan_token is not the one of %2's plan in export %3: "
                        "data made by another participant's plan, filed under %2?")
                        .arg(
                            who, d.participant,
                            d.page.exportId.isEmpty() ? QStringLiteral("(none)") : d.page.exportId);
        return problems;
    }
    if (QString why = WhyNotRun(studyFolder, all, d.participant, false); !why.isEmpty()) {
        problems << QStringLiteral("%1: %2").arg(who, why);
        return problems;
    }
    // The plan is made from the study's present files, not read back from the export. If a
    // partner's data changed in between, the replay made now has another hash, and TrialProblems
    // reports it.
    ParticipantPlan plan = PlanParticipant(studyFolder, *p, all);
    if (!plan.problem.isEmpty()) {
        problems << QStringLiteral("%1: %2").arg(who, plan.problem);
        return problems;
    }
    const std::vector<QList<QByteArray>> blocks = PlanBlocks(plan.script);
    std::map<QString, QString> replaySha;
    std::map<QString, QByteArray> replayBytes;
    // Both maps are keyed by the bare file name, because TrialProblems looks replays up by
    // ReplayFileName, which has no folder.
    for (const auto& [path, content] : plan.replays) {
        replaySha[QFileInfo(path).fileName()] = RunRecord::Sha256OfBytes(content);
        replayBytes[QFileInfo(path).fileName()] = content;
    }
    // Fewer trials than planned are accepted, as from someone who left early: with 6 blocks, 4
    // trials pass and 7 are refused. The limit also keeps blocks[i] below within range.
    if (d.trials.size() > blocks.size()) {
        problems << QStringLiteral("%1: %2 trials, but the plan has %3.")
                        .arg(who)
                        .arg(d.trials.size())
                        .arg(blocks.size());
        return problems;
    }
    for (std::size_t i = 0; i < d.trials.size(); ++i) {
        problems << TrialProblems(QStringLiteral("%1, trial %2").arg(who).arg(i + 1), i, blocks[i],
                                  replaySha, replayBytes, d.trials[i]);
    }
    *planOut = std::move(plan);
    return problems;
}

}  // namespace

// `plans` must already have at least as many entries as `data`, since they are filled by index. An
// entry stays as it was for a repeated participant or when DataProblems stops early, but it is
// filled even if single trials have problems, so `problems` decides whether the data can be used,
// not the plan.
QSet<QString> CheckWebData(const QString& studyFolder, const std::vector<StudyParticipant>& all,
                           const QString& studyId, std::vector<WebParticipantData>& data,
                           std::vector<ParticipantPlan>& plans, QStringList* problems) {
    QSet<QString> seen;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The first entry of a participant is checked in full; a later one gets only this message,
        // and its trials and plan are not filled in.
        if (seen.contains(data[i].participant)) {
            *problems << QStringLiteral("%1: %2 is in the data twice: import one of them.")
                             .arg(data[i].file, data[i].participant);
            continue;
        }
        seen.insert(data[i].participant);
        *problems << DataProblems(studyFolder, all, studyId, data[i], &plans[i]);
    }
    // The set also holds participants whose data had problems.
    return seen;
}

}  // namespace bl
