/*
 * Replays a recorded session to a subject. Start loads the whole script into a table, and each
 * Tick then fires at most one row, once its tick count is reached. A query or boundary row stops
 * the timer until the subject answers, by Continue or by SetBoundary and Submit, and moves the
 * tick count close to the next timed row. The trial ends when the stop rule holds after a Submit
 * or when the rows run out.
 */
#include "core/passive/PassiveTrial.h"

#include "core/common/NumberText.h"
#include "core/common/RuntimeError.h"
#include "core/logs/LogLines.h"
#include "core/logs/ReplayReader.h"
#include "core/trial/FilePaths.h"
#include "core/trial/Stepping.h"
#include "core/trial/TrialClock.h"

#include <QScopeGuard>

#include <cmath>

namespace bl {

namespace {
const char* const kHeaderPurpose = "its header needs 5 items";
}

PassiveTrial::PassiveTrial(TrialView& screen, TrialEnvironment environment)
    : screen_(screen), env_(std::move(environment)) {}

// Clears started_, without which Start returns at once. The table, the tick count and the estimate
// count are reset by Start itself.
void PassiveTrial::Prepare() {
    boundaryMode_ = false;
    wheelEnabled_ = false;
    replayPos_ = 0;
    started_ = false;
}

void PassiveTrial::Start(const TrialParameters& parameters) {
    if (started_) {
        return;  // Start runs once per trial; its button hides itself
    }
    // Set before any file is touched, so a Start that throws still counts as started until Prepare
    // clears the flag.
    started_ = true;
    const QString replayPath = ProgramFilePath(env_.programFolder, parameters.replayFile);
    // Comes before the log is opened: Open refuses a protected input, so a log name that leads to
    // the script fails instead of moving the script aside.
    LogWriter::ProtectInput(replayPath, QStringLiteral("the replay script of this trial"));
    const auto release = qScopeGuard([&] { LogWriter::ReleaseInput(replayPath); });
    log_.Open(ProgramFilePath(env_.programFolder, parameters.logFile));
    ReplayReader reader(replayPath);
    log_.AppendLine(loglines::Start());
    // The first three header items are copied to the log unread; the fourth and fifth are parsed
    // below. A comma inside a header line would split it into two items and shift the rest.
    for (int item = 1; item <= 3; ++item) {
        log_.AppendLine(reader.ReadItem(QLatin1String(kHeaderPurpose)));
    }

    const QList<QByteArray> nmaxWords = SplitWords(reader.ReadItem(QLatin1String(kHeaderPurpose)));
    const QString nmaxWhere = reader.WhereLastItem() + QStringLiteral(" (the Nmaxblock line)");
    // Word 2 is the text after the first space, so two spaces in a row would make it empty.
    // Fractions are rounded down: 12.7 counts as 12.
    const double nmax = std::floor(LeadingNumber(Word(nmaxWords, 2, nmaxWhere)));
    if (!std::isfinite(nmax)) {
        throw RuntimeError(ErrorKind::Overflow, QStringLiteral("%1: \"%2\" is too large a number.")
                                                    .arg(nmaxWhere, Excerpt(nmaxWords[1])));
    }
    nmaxblock_ = nmax;
    estimateCount_ = 0;
    log_.AppendLine(loglines::PassiveNmaxblock(nmaxblock_));

    const QList<QByteArray> deltaWords = SplitWords(reader.ReadItem(QLatin1String(kHeaderPurpose)));
    const QString deltaWhere = reader.WhereLastItem() + QStringLiteral(" (the delta line)");
    const QByteArray& deltaWord = Word(deltaWords, 2, deltaWhere);
    delta_ = ToSingle(LeadingNumber(deltaWord),
                      deltaWhere + QStringLiteral(": \"%1\"").arg(Excerpt(deltaWord)));
    log_.AppendLine(loglines::PassiveDelta(delta_, env_.format));

    // All events are parsed before the clock starts, so a malformed row stops the trial here
    // rather than in front of the subject, and loading time is not part of the logged times.
    LoadEvents(reader);

    timer::StartClock();
    tickCount_ = 0;
    screen_.SetTimerEnabled(true);
    screen_.SetVisible(Control::Start, false);
    screen_.SetVisible(Control::Continue, true);
}

void PassiveTrial::LoadEvents(ReplayReader& reader) {
    table_.Clear();
    int row = 0;
    while (!reader.AtEnd()) {
        // Tested only while items remain, so a script of exactly kCapacity events is accepted.
        if (row == ReplayTable::kCapacity) {
            throw RuntimeError(
                ErrorKind::SubscriptOutOfRange,
                QStringLiteral("replay script %1 has more than %2 event items (item %3, line %4, "
                               "is one too many); the replay table holds %2 events.")
                    .arg(reader.path(), QString::number(ReplayTable::kCapacity),
                         QString::number(reader.itemsRead() + 1),
                         QString::number(reader.lineOfLastItem() + 1)));
        }
        // The purpose can stay empty: AtEnd was false just now, so the past-end error that would
        // quote it cannot occur.
        const QList<QByteArray> words = SplitWords(reader.ReadItem(QString()));
        const QString where = reader.WhereLastItem();
        const auto r = static_cast<std::size_t>(row);
        // An empty item has no words and throws here, so a blank line among the events is an
        // error, not a skipped row.
        const QByteArray& name = Word(words, 1, where);
        table_.eventName[r] = name;
        // Returns the number together with a description of its place, so that a failing range
        // check can name the field and quote its text.
        auto number = [&](int word, const char* field) {
            const QByteArray& text = Word(words, word, where);
            return std::pair{LeadingNumber(text),
                             QStringLiteral("%1 (%2 of a \"%3\" event): \"%4\"")
                                 .arg(where, QLatin1String(field), Excerpt(name), Excerpt(text))};
        };
        // "scroll 0.25 1200" has its tick count as word 3; "query 0.25 1 1500" has the label in
        // between, so its tick count is word 4. Rows of other names store the name alone.
        if (name == "scroll") {
            const auto [value, valueWhere] = number(2, "the value");
            const auto [tick, tickWhere] = number(3, "the tick count");
            table_.eventValue[r] = ToSingle(value, valueWhere);
            table_.eventTick[r] = RoundToInt32(tick, tickWhere);
        } else if (name == "query") {
            const auto [value, valueWhere] = number(2, "the value");
            const auto [label, labelWhere] = number(3, "the label");
            const auto [tick, tickWhere] = number(4, "the tick count");
            table_.eventValue[r] = ToSingle(value, valueWhere);
            table_.eventLabel[r] = RoundToInt16(label, labelWhere);
            table_.eventTick[r] = RoundToInt32(tick, tickWhere);
        }
        ++row;
        table_.rowCount = row;
    }
    table_.FindResumeTicks();
}

void PassiveTrial::ShowPicture(const QString& text) {
    screen_.LoadPicture(StimulusPicturePath(env_.programFolder, text));
}

// The log stays open here; Finish closes it.
void PassiveTrial::End() {
    log_.AppendLine(loglines::End());
    screen_.EndTrial();
}

void PassiveTrial::Tick() {
    tickCount_ = Increment32(tickCount_, 1, "the tick count");
    const int r = replayPos_;
    if (r >= table_.rowCount) {
        // The replay has fired its last row: the trial ends as if the stop rule had held,
        // rather than leaving the subject with nothing to press.
        End();
        return;
    }
    const auto row = static_cast<std::size_t>(r);
    // One row at most fires per tick, so two rows due at tick 100 fire at ticks 100 and 101. The
    // order of the table decides, not the tick counts.
    if (table_.eventTick[row] > tickCount_) {
        return;
    }
    const QByteArray& name = table_.eventName[row];
    if (name == "scroll") {
        valueText_ = ValueText(table_.eventValue[row], env_.format);
        ShowPicture(valueText_);
    } else if (name == "query") {
        // Label 0 lights green, every other label red.
        screen_.SetVisible(table_.eventLabel[row] == 0 ? Control::Green : Control::Red, true);
        screen_.SetTimerEnabled(false);
        screen_.SetEnabled(Control::Continue, true);
        // Leaves ten ticks between the answer and the next row, whatever gap was recorded: with
        // that row at 1500 the count becomes 1490, and the tenth tick after Continue fires it.
        tickCount_ = Increment32(table_.TickAt(r + 1), -10, "the tick count");
    } else if (name == "boundary") {
        screen_.SetTimerEnabled(false);
        screen_.SetVisible(Control::SetBoundary, true);
        wheelEnabled_ = true;
        screen_.SetVisible(Control::Continue, false);
        stimulusValue_ = 0.0f;
        ShowPicture(QStringLiteral("0.00"));
        // The rows right after a boundary ("submit") carry no tick count: the replay resumes
        // from the next row that does, shortly after the subject's Submit, rather than waiting
        // through the whole recorded time up to it.
        tickCount_ = Increment32(table_.NextTimedTick(r + 1), -10, "the tick count");
    }
    // Also passes over a row whose name matched none of the above; such a row just uses up a tick.
    replayPos_ = r + 1;
}

// Answers a query. Ticks go on from the count that Tick set when the query fired, and the button
// stays visible but disabled until the next one.
void PassiveTrial::Continue() {
    screen_.SetTimerEnabled(true);
    screen_.SetVisible(Control::Green, false);
    screen_.SetVisible(Control::Red, false);
    screen_.SetEnabled(Control::Continue, false);
    log_.AppendLine(loglines::PassiveContinue(timer::ElapsedMs()));
}

void PassiveTrial::SetBoundary() {
    // Stored without raising the count, so setting the boundary again before Submit replaces the
    // same estimate.
    estimates_.Set(estimateCount_, stimulusValue_);
    screen_.SetVisible(Control::Submit, true);
    screen_.SetEnabled(Control::Submit, true);
    boundaryMode_ = true;
    screen_.SetVisible(Control::Green, true);
    screen_.SetVisible(Control::Red, true);
    const QString text = ValueText(estimates_.At(estimateCount_), env_.format);
    log_.AppendLine(loglines::PassiveBoundary(text, timer::ElapsedMs()));
}

void PassiveTrial::Submit() {
    log_.AppendLine(loglines::Submit());
    // Raised before the stop rule is asked, so that the estimate just submitted is among those
    // counted: the first Submit asks with 1.
    estimateCount_ = Increment16(estimateCount_, 1, "the count of submitted estimates");
    if (StopRuleHolds(estimateCount_, nmaxblock_, delta_, estimates_)) {
        End();
        return;
    }
    stimulusValue_ = 0.0f;
    ShowPicture(QStringLiteral("0.00"));
    screen_.SetVisible(Control::SetBoundary, false);
    screen_.SetVisible(Control::Green, false);
    screen_.SetVisible(Control::Red, false);
    screen_.SetVisible(Control::Submit, false);
    screen_.SetVisible(Control::Continue, true);
    // Must end with the submission: estimateCount_ now points at a slot this trial has not set
    // yet, and wheel feedback would compare with it.
    boundaryMode_ = false;
    wheelEnabled_ = false;
    screen_.SetTimerEnabled(true);
}

void PassiveTrial::MouseWheel(int32_t /*mouseKeys*/, int32_t rotation, int32_t xpos, int32_t ypos) {
    // The two parts are independent. Stepping needs the wheel enabled and a position that passes
    // the hit test; feedback follows every wheel event in boundary mode. It comes second so that
    // it judges the stepped value against the stored estimate, which the wheel does not change.
    if (wheelEnabled_ && GuardedHitTest(screen_, xpos, ypos)) {
        stimulusValue_ = StepValue(rotation, stimulusValue_, 10);
        valueText_ = ValueText(stimulusValue_, env_.format);
        log_.AppendLine(loglines::PassiveScroll(valueText_, timer::ElapsedMs()));
        ShowPicture(valueText_);
    }
    if (boundaryMode_) {
        ShowFeedback(screen_, BoundaryFeedback(stimulusValue_, estimates_.At(estimateCount_)));
    }
}

void PassiveTrial::Finish() {
    // The timer stops before the log closes, because appending a line to a closed log throws.
    screen_.SetTimerEnabled(false);
    log_.Close();
}

}  // namespace bl
