#include "core/study/StudyReport.h"
#include "core/study/RunLocks.h"

#include "core/study/StudyWeb.h"
#include "core/study/WebSession.h"
#include "core/study/YokedDelay.h"

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/Parallel.h"
#include "core/report/Tables.h"
#include "core/study/StudyRun.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace bl {

namespace {

QString Bool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// participant, study_condition, simulated: in front of every row of a study table.
std::vector<CsvColumn> StudyColumns() {
    return {{"participant", true}, {"study_condition", true}, {"simulated", false}};
}
QStringList StudyCells(const StudyTrials& s) {
    return {s.participant.id, QLatin1String(StudyConditionName(s.participant.condition)),
            Bool(s.simulated)};
}

}  // namespace

int ErrorHundredths(double estimate, double x) {
    return std::abs(static_cast<int>(std::lround(estimate * 100.0)) -
                    static_cast<int>(std::lround(x * 100.0)));
}

namespace {

// Every recorded session of the study, participant by participant in the order of their ids.
std::vector<std::pair<QString, int>> RecordedStudySessions(const QString& studyFolder) {
    std::vector<std::pair<QString, int>> sessions;
    for (const QString& id : RecordedParticipants(studyFolder)) {
        for (const int number : RecordedSessions(studyFolder, id)) {
            sessions.emplace_back(id, number);
        }
    }
    return sessions;
}

// One recorded session read: the participant's trials when the session is finished and its
// records hold, with its findings (its own, so that sessions can be read side by side and
// their findings told in order).
struct SessionRead {
    std::optional<StudyTrials> trials;
    Findings findings;
};

SessionRead ReadStudySession(const QString& studyFolder,
                             const std::vector<StudyParticipant>& participants, const QString& id,
                             int number) {
    SessionRead read;
    Findings& findings = read.findings;
    // Each of the session's logs is read once: checked against its run record, told done or
    // not, and read into the report, all from the same bytes.
    FileSnapshots logs;
    const ParticipantRun run = ReadParticipantRun(studyFolder, id, true, number, &logs);
    const QString folder = SessionFolder(studyFolder, id, number);
    const auto row = std::find_if(participants.begin(), participants.end(),
                                  [&](const StudyParticipant& p) { return p.id == id; });
    StudyTrials s;
    if (run.rowKnown) {
        s.participant = run.session.row;
    } else if (row != participants.end()) {
        // A folder from before sessions recorded the whole row: the table's row, with the
        // condition and partner their session names.
        s.participant = *row;
        if (run.sessionFound) {
            s.participant.condition = run.session.row.condition;
            s.participant.partner = run.session.row.partner;
        }
    } else {
        findings.Error(folder, 0,
                       QStringLiteral("participant %1 has run, but neither their records nor "
                                      "participants.csv say what they ran; they are left out "
                                      "of the report.")
                           .arg(id));
        return read;
    }
    if (!run.problems.empty()) {
        for (const QString& problem : run.problems) {
            findings.Error(folder, 0,
                           problem + QStringLiteral(" %1 is left out of the report.").arg(id));
        }
        return read;
    }
    if (RunningNow(studyFolder, id) ||
        SessionStateOf(studyFolder, s.participant, number, &logs) != ParticipantState::Done) {
        return read;  // only finished sessions are reported
    }
    s.session = number;
    s.experimenter = run.session.experimenter;
    s.simulated = run.session.simulated;
    s.web = run.session.web.ran;
    s.learner = run.session.learner;
    s.interactions = InteractionSummaryOf(run.session.web);
    s.yokedDelay = YokedDelaySeconds(studyFolder, run.session);
    s.trials = ReadRun({run.session.script}, folder, findings, {}, &logs);
    for (const TrialRecord& t : s.trials) {
        s.wheelEvents.push_back(s.web ? WheelInputsOfRecord(InputRecordPath(t.logFile)).value_or(-1)
                                      : -1);
    }
    read.trials = std::move(s);
    return read;
}

}  // namespace

std::vector<StudyTrials> ReadStudyTrials(const QString& studyFolder,
                                         const std::vector<StudyParticipant>& participants,
                                         Findings& findings) {
    std::vector<StudyTrials> study;
    const std::vector<std::pair<QString, int>> sessions = RecordedStudySessions(studyFolder);
    InOrder<SessionRead>(
        sessions.size(),
        [&](std::size_t i) {
            return ReadStudySession(studyFolder, participants, sessions[i].first,
                                    sessions[i].second);
        },
        [&](std::size_t, SessionRead& read) {
            findings.Append(read.findings);
            if (read.trials) {
                study.push_back(std::move(*read.trials));
            }
        });
    for (const QString& left : LeftWebSessions(studyFolder)) {
        findings.Warning(left, 0,
                         QStringLiteral("a web session left unfinished (silent past the "
                                        "server's --abandon-after), kept aside; its row was "
                                        "offered again. It is left out of the report."));
    }
    return study;
}

std::vector<StudyTrials> FirstSessions(const std::vector<StudyTrials>& study) {
    std::vector<StudyTrials> first;
    for (const StudyTrials& s : study) {
        if (first.empty() || first.back().participant.id != s.participant.id) {
            first.push_back(s);
        }
    }
    return first;
}

QByteArray StudyTrialsRows(const StudyTrials& s, const QString& base, bool header) {
    const StudyParticipant& p = s.participant;
    const std::vector<CsvColumn> front = {{"participant", true}, {"study_condition", true},
                                          {"session", false},    {"experimenter", true},
                                          {"partner", true},     {"seed", false},
                                          {"web", false}};
    std::vector<CsvColumn> columns = TrialsColumns();
    columns.push_back({"wheel_events", false});
    for (const char* column :
         {"page_blurs", "page_away_ms", "page_fullscreen_exits", "yoked_delay_s"}) {
        columns.push_back({column, false});
    }
    CsvWriter csv(columns, header, front,
                  {p.id, QLatin1String(StudyConditionName(p.condition)), QString::number(s.session),
                   s.experimenter, p.partner, QString::number(p.seed), Bool(s.web)});
    WriteTrials(csv, s.trials, base, [&](std::size_t trial) {
        const int events = trial < s.wheelEvents.size() ? s.wheelEvents[trial] : -1;
        const std::optional<PageInteractionSummary>& left = s.interactions;
        return QStringList{events < 0 ? QString() : QString::number(events),
                           left ? QString::number(left->blurs) : QString(),
                           left ? QString::number(left->awayMs) : QString(),
                           left ? QString::number(left->fullscreenExits) : QString(),
                           YokedDelayText(s.yokedDelay)};
    });
    return csv.text();
}

QByteArray StudyEstimatesRows(const StudyTrials& s, bool header) {
    CsvWriter csv(EstimatesColumns(), header, StudyColumns(), StudyCells(s));
    WriteEstimates(csv, s.trials);
    return csv.text();
}

QByteArray StudyEventsRows(const StudyTrials& s, const QString& base, bool header) {
    CsvWriter csv(EventsColumns(), header, StudyColumns(), StudyCells(s));
    WriteEvents(csv, s.trials, base);
    return csv.text();
}

namespace {

// answers.csv of one session: a row per answer seen, with the error of the estimate held then.
std::vector<CsvColumn> AnswersColumns() {
    return CsvColumns({"trial", "answers", "abs_error"}, {});
}

void WriteAnswers(CsvWriter& csv, const StudyTrials& s) {
    for (const TrialRecord& t : s.trials) {
        std::size_t next = 0;
        std::optional<int> held;
        for (int seen = 1; seen <= t.answers; ++seen) {
            while (next < t.estimates.size() && t.estimates[next].answersSoFar <= seen) {
                held = ErrorHundredths(t.estimates[next].estimate, t.x);
                ++next;
            }
            csv.Row({QString::number(t.trial), QString::number(seen),
                     held ? QString::number(*held / 100.0, 'f', 2) : QString()});
        }
    }
}

// answers.csv with no session in it: its header alone.
QByteArray AnswersHeader() {
    return CsvWriter(AnswersColumns(), true, StudyColumns()).text();
}

}  // namespace

QByteArray StudyAnswersRows(const StudyTrials& s, bool header) {
    CsvWriter csv(AnswersColumns(), header, StudyColumns(), StudyCells(s));
    WriteAnswers(csv, s);
    return csv.text();
}

namespace {

template <typename Rows>
QByteArray Joined(const std::vector<StudyTrials>& study, const Rows& rows) {
    QByteArray out;
    bool header = true;
    for (const StudyTrials& s : study) {
        out += rows(s, header);
        header = false;
    }
    return out;
}

}  // namespace

QByteArray StudyTrialsCsv(const std::vector<StudyTrials>& study, const QString& base) {
    return Joined(study, [&](const StudyTrials& s, bool h) { return StudyTrialsRows(s, base, h); });
}

QByteArray StudyEstimatesCsv(const std::vector<StudyTrials>& study) {
    return Joined(study, [](const StudyTrials& s, bool h) { return StudyEstimatesRows(s, h); });
}

QByteArray StudyEventsCsv(const std::vector<StudyTrials>& study, const QString& base) {
    return Joined(study, [&](const StudyTrials& s, bool h) { return StudyEventsRows(s, base, h); });
}

QByteArray StudyAnswersCsv(const std::vector<StudyTrials>& study) {
    if (study.empty()) {
        return AnswersHeader();
    }
    return Joined(study, [](const StudyTrials& s, bool h) { return StudyAnswersRows(s, h); });
}

StudyTablesWriter::StudyTablesWriter(const QString& folder, const QString& base)
    : tables_(folder, {QStringLiteral("trials.csv"), QStringLiteral("estimates.csv"),
                       QStringLiteral("events.csv"), QStringLiteral("answers.csv")}),
      base_(base) {}

StudyTablesWriter::Rows StudyTablesWriter::RowsOf(const StudyTrials& s, const QString& base) {
    return {StudyTrialsRows(s, base, true), StudyEstimatesRows(s, true),
            StudyEventsRows(s, base, true), StudyAnswersRows(s, true)};
}

QString StudyTablesWriter::Add(const StudyTrials& s) {
    return Add(RowsOf(s, base_));
}

QString StudyTablesWriter::Add(Rows rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!first_) {
            // Each table's header is its first line: only the first session's is written.
            const qsizetype end = rows[i].indexOf('\n');
            rows[i].remove(0, end < 0 ? rows[i].size() : end + 1);
        }
        if (QString problem = tables_.Write(i, rows[i]); !problem.isEmpty()) {
            return problem;
        }
    }
    first_ = false;
    return {};
}

QString StudyTablesWriter::Commit() {
    if (first_) {
        // No session at all: the answers table still has its header.
        if (QString problem = tables_.Write(3, AnswersHeader()); !problem.isEmpty()) {
            return problem;
        }
    }
    return tables_.Commit();
}

StudyTablesRead ReadStudyIntoTables(const QString& studyFolder,
                                    const std::vector<StudyParticipant>& participants,
                                    const QString& target, Findings& findings) {
    StudyTablesRead read;
    const bool made = !QFileInfo(target).isDir();
    if (!QDir().mkpath(target)) {
        read.problem = QStringLiteral("%1: error: the folder cannot be made.").arg(target);
        return read;
    }
    {
        StudyTablesWriter tables(target, studyFolder);
        read.problem = tables.Open();
        // The sessions are read and their rows made on several threads at once; the rows are
        // written, and the sessions kept (without their events), in order.
        struct Made {
            SessionRead read;
            StudyTablesWriter::Rows rows;
        };
        const std::vector<std::pair<QString, int>> sessions = RecordedStudySessions(studyFolder);
        InOrder<Made>(
            sessions.size(),
            [&](std::size_t i) {
                Made session{ReadStudySession(studyFolder, participants, sessions[i].first,
                                              sessions[i].second),
                             {}};
                if (session.read.trials) {
                    session.rows = StudyTablesWriter::RowsOf(*session.read.trials, studyFolder);
                    for (TrialRecord& t : session.read.trials->trials) {
                        LetEventsGo(t);
                    }
                }
                return session;
            },
            [&](std::size_t, Made& session) {
                findings.Append(session.read.findings);
                if (!session.read.trials) {
                    return;
                }
                if (read.problem.isEmpty()) {
                    read.problem = tables.Add(std::move(session.rows));
                }
                read.study.push_back(std::move(*session.read.trials));
            });
        if (!read.study.empty() && read.problem.isEmpty()) {
            read.problem = tables.Commit();
            read.written = tables.paths();
        }
    }  // tables not committed leave with their temporary files
    if (read.study.empty() && made) {
        QDir().rmdir(target);  // only if it is still empty
    }
    return read;
}

namespace {

// What the study tables share, and the columns in front of the run tables' rows.
QByteArray StudyTablesIntro() {
    return QByteArrayLiteral(
        "The tables of a Boundary Lab study report\n"
        "=========================================\n"
        "\n"
        "Over every participant who is done, each as their own records say they ran\n"
        "(data/ID/session.json and the run record, checked by SHA-256), never as\n"
        "participants.csv says now. Participants in the order of their ids. UTF-8, a\n"
        "header row, \".\" as the decimal point, RFC 4180 quoting; files are named\n"
        "relative to the study folder. Types as below: int, int?, real, real?, bool\n"
        "(true or false), text.\n"
        "\n"
        "In front of every row of trials.csv:\n"
        "  participant      text  the participant's id\n"
        "  study_condition  text  active, yoked or random, as run\n"
        "  session          int   the session number of the run (study run --session)\n"
        "  experimenter     text  who ran the session (empty for a simulation)\n"
        "  partner          text  a yoked participant's active partner; else empty\n"
        "  seed             int   the participant's seed, as run\n"
        "  web              bool  the session ran in a browser (study import)\n"
        "then the columns of trials.csv below (simulated among them), and last:\n"
        "  wheel_events     int?  a web trial's wheel events that turned the wheel a\n"
        "                         notch or more, from its input record; 0 is a\n"
        "                         participant who never used a wheel (study check\n"
        "                         warns); empty for the lab's trials\n"
        "  page_blurs       int?  a web participant's leavings of the page (another\n"
        "                         tab or window took the focus) during the practice\n"
        "                         and the trials, from jsPsych's interaction data;\n"
        "                         the same on each of their rows; empty for the\n"
        "                         lab's trials and data without interaction data\n"
        "  page_away_ms     int?  the time from those leavings to the page's focus\n"
        "                         again, in all (ms); empty as page_blurs\n"
        "  page_fullscreen_exits int?  times they left full screen then; empty as\n"
        "                         page_blurs\n"
        "  yoked_delay_s    real? a yoked session's start after the end of its\n"
        "                         partner's session, from their run records (s, to\n"
        "                         the ms); the same on each of its rows; empty for\n"
        "                         the other conditions\n"
        "\n"
        "In front of every row of estimates.csv and events.csv:\n"
        "  participant      text  the participant's id\n"
        "  study_condition  text  active, yoked or random, as run\n"
        "  simulated        bool  the participant was simulated (study simulate)\n"
        "then the columns of estimates.csv and events.csv below.\n"
        "\n");
}

// answers.csv, comparison.csv and tests.csv.
QByteArray AnswersAndComparisonDictionary() {
    return QByteArrayLiteral(
        "answers.csv: one row per answer a participant saw\n"
        "  participant      text  as above\n"
        "  study_condition  text  as above\n"
        "  simulated        bool  as above\n"
        "  trial            int   the trial, as in trials.csv\n"
        "  answers          int   answers seen so far, from 1\n"
        "  abs_error        real? |estimate - x| of the estimate the participant held then\n"
        "                         (the last one submitted with no more answers seen),\n"
        "                         on the stimulus scale; empty before the first\n"
        "\n"
        "The analysis compares the conditions at each epsilon level on its own, on\n"
        "each participant's first trial of their first session. Errors are\n"
        "|estimate - x| on the stimulus scale, worked out in whole hundredths from the\n"
        "two-decimal values of the logs: an estimate on the boundary has an error of\n"
        "exactly 0, and equal errors are equal. Every interval is a 95 % one; a\n"
        "bootstrap interval is the 2.5 and 97.5 percentiles of 2000 seeded resamples\n"
        "(the same study gives the same report), and is left empty over fewer than 5\n"
        "participants (or pairs).\n"
        "\n"
        "comparison.csv: the final errors (last estimate of each participant's first\n"
        "trial), one row per epsilon level and condition\n"
        "  epsilon             real  the level\n"
        "  condition           text  active, yoked or random\n"
        "  participants        int   participants with a final estimate\n"
        "  exact_hits          int   of them, final estimates exactly on x\n"
        "  exact_share         real  exact_hits / participants\n"
        "  exact_ci_low        real  its Wilson score interval: low and high end\n"
        "  exact_ci_high       real\n"
        "  median_final_error  real  median final error, stimulus scale\n"
        "  median_ci_low       real? its bootstrap interval (resampling the\n"
        "  median_ci_high      real? participants): low and high end\n"
        "\n"
        "tests.csv: active against each other condition, one row per level\n"
        "  epsilon             real  the level\n"
        "  comparison          text  active_vs_random or active_vs_yoked\n"
        "  test                text  mann_whitney_u (random: two independent groups)\n"
        "                            or wilcoxon_signed_rank (yoked: each yoked\n"
        "                            participant paired with the active partner whose\n"
        "                            answers they saw)\n"
        "  active_participants int   active participants at the level\n"
        "  other_participants  int   participants of the other condition\n"
        "  pairs               int?  yoked: the pairs compared\n"
        "  statistic           real  U (pairs in which the other's error is the larger,\n"
        "                            ties a half) or V (sum of the ranks of the positive\n"
        "                            differences within pairs, zeros dropped)\n"
        "  z                   real  its normal score, corrected for ties and for\n"
        "                            continuity (above 0: the other's errors larger)\n"
        "  p_value             real? two-sided, from z (as R's wilcox.test with exact =\n"
        "                            FALSE); empty when every value is tied\n"
        "  p_holm              real? p_value adjusted by Holm's method over the study's\n"
        "                            levels, each comparison (against random, against\n"
        "                            yoked) a family of its own\n"
        "  difference          real  random: median final error of random less that of\n"
        "                            active; yoked: median of (yoked - partner) final\n"
        "                            error within pairs; stimulus scale\n"
        "  difference_ci_low   real? its bootstrap interval (random: resampling each\n"
        "  difference_ci_high  real? group; yoked: resampling pairs)\n"
        "  alpha               real  the significance level (study report --alpha,\n"
        "                            default 0.05)\n"
        "  advantage_found     bool  p_holm below alpha and z above 0: the other\n"
        "                            condition ends farther from x than active, by a\n"
        "                            two-sided test over the levels' family (a claim in\n"
        "                            active's favour at any level is false at most\n"
        "                            alpha / 2 of the time)\n"
        "  found_rule          text  that rule, in words\n"
        "\n");
}

// curves.csv, curve_points.csv and participant_fits.csv, and the run tables' heading.
QByteArray CurvesDictionary() {
    return QByteArrayLiteral(
        "curves.csv: learning curves. Each model is fitted by maximum likelihood to every\n"
        "estimate of a condition's participants in the level's window: the answer\n"
        "counts from the least Nq to the most Nq x Nmaxblock of the level's\n"
        "participants, fixed by the design before any answer and the same for every\n"
        "condition and the ideal learner. log error is normal about the model's curve;\n"
        "an error e stands for e - 0.025 to e + 0.025 (what rounds to it on the grid)\n"
        "and an error of 0 for anything below 0.025 (censored), so that exact estimates\n"
        "are counted as such, never dropped (R: survreg, Surv(type = \"interval2\"),\n"
        "dist = \"lognormal\"). One row per level, condition, learner and model\n"
        "  epsilon             real  the level\n"
        "  condition           text  active, yoked or random\n"
        "  learner             text  participants, or ideal: the ideal learner simulated\n"
        "                            on the participants' settings in turn (200 runs at\n"
        "                            least; noisy bisection for active and yoked, random\n"
        "                            queries for random), fitted the same way\n"
        "  model               text  exponential: log error = a - rate x answers;\n"
        "                            power_law: log error = a - exponent x log answers;\n"
        "                            prior_plateau (random): error = e^a / (b + answers)\n"
        "  window_first        int   the window: first and last answer count fitted\n"
        "  window_last         int\n"
        "  participants        int   participants (or runs) with an estimate in it\n"
        "  points              int   estimates fitted: every one in the window\n"
        "  exact_points        int   of them exact (error 0: below half a step)\n"
        "  parameter           real? the rate per answer, the exponent, or b (the\n"
        "                            prior's worth in answers); empty when not fitted\n"
        "  ci_low              real? its bootstrap interval (resampling whole\n"
        "  ci_high             real? participants, each resample fitted anew)\n"
        "  intercept           real? a (log of the stimulus scale)\n"
        "  sigma               real? the spread of log error about the curve\n"
        "  aic                 real? Akaike's criterion, 6 - 2 log likelihood\n"
        "  delta_aic           real? aic less the lowest of the curve's models\n"
        "  akaike_weight       real? exp(-delta_aic / 2) over the curve's models\n"
        "  loo_log_loss        real? leave each participant out: minus the log\n"
        "                            likelihood of their estimates under the fit to the\n"
        "                            others, per estimate\n"
        "  preferred           bool  this model's aic is below every other's by 2 or more\n"
        "  preference          text  the curve's preferred model, or none (no model\n"
        "                            ahead by 2, or a model of the curve not fitted)\n"
        "  theory              real? what learning theory says: active and yoked,\n"
        "                            exponential: -ln(1/2 + sqrt(epsilon (1 - epsilon))),\n"
        "                            the rate noisy bisection's error is guaranteed at\n"
        "                            least at every count; random, power_law: the\n"
        "                            exponent a power law reads over the window from\n"
        "                            1 / (b + answers), b of the prior_plateau row\n"
        "  theory_horizon      text  the answers theory is compared over\n"
        "  unfitted            text? why the model is not fitted (then its numbers are\n"
        "                            empty and study report warns)\n"
        "\n"
        "contrasts.csv: each condition against active at each level in the joint model\n"
        "  of the level's curves (the participants' exponential fits: a and rate by\n"
        "  condition, each condition's own sigma)\n"
        "  epsilon             real  the level\n"
        "  contrast            text  yoked_vs_active or random_vs_active\n"
        "  model               text  exponential\n"
        "  term                text  rate: the other's rate less active's;\n"
        "                            log_error_at_end: the other's fitted log median\n"
        "                            error at at_answers less active's\n"
        "  at_answers          int   the window's last count\n"
        "  estimate            real? the difference\n"
        "  ci_low              real? its bootstrap interval (each condition's\n"
        "  ci_high             real? participants resampled apart)\n"
        "  unfitted            text? why there is no estimate\n"
        "\n"
        "curve_points.csv: every estimate of those first trials (participant,\n"
        "  study_condition, epsilon, simulated, trial, answers, abs_error); analysis.R\n"
        "  fits the curves again from it (survreg), and one mixed model across the\n"
        "  conditions of each level (Rscript analysis.R, R with readr, survival,\n"
        "  ordinal and lme4; mixed_models.csv).\n"
        "\n"
        "participant_fits.csv: each participant's own fits, as the curves' (window,\n"
        "  censoring)\n"
        "  participant, study_condition, epsilon, simulated  as above\n"
        "  points              int   their estimates fitted (in the window; 0 when\n"
        "                            neither model can be fitted to them)\n"
        "  rate_per_answer     real? exponential rate (empty when not fitted)\n"
        "  exponent            real? power-law exponent\n"
        "\n"
        "The columns of the run tables, as boundary-lab report writes them:\n"
        "\n");
}

}  // namespace

QByteArray StudyTablesDictionary() {
    return StudyTablesIntro() + AnswersAndComparisonDictionary() + CurvesDictionary() +
           TablesDictionary();
}

}  // namespace bl
