#include "kernel/passive/PassiveTrial.h"

#include "kernel/common/Excerpt.h"
#include "kernel/common/NumberText.h"
#include "kernel/common/RuntimeError.h"
#include "kernel/common/Text.h"
#include "kernel/logs/LogFormat.h"
#include "kernel/logs/LogLines.h"

#include <algorithm>
#include <cmath>

namespace bl {

namespace {
const char* const kHeaderPurpose = "its header needs 5 items";
}  // namespace

PassiveTrial::PassiveTrial(TrialPorts ports)
    : view_(ports.view),
      ticks_(ports.ticks),
      clock_(ports.clockCounter),
      search_(
          view_, std::move(ports.format),
          [this](const std::string& text) {
              Log(loglines::PassiveScroll(text, clock_.ElapsedMs()));
          },
          [this](const std::string& text) {
              Log(loglines::PassiveBoundary(text, clock_.ElapsedMs()));
          }) {}

void PassiveTrial::Log(const std::string& line) {
    if (log_ != nullptr) {
        log_->AppendLine(line);
    }
}

void PassiveTrial::Prepare() {
    search_.StartTrial();
    search_.SetWheelEnabled(false);
    replayPos_ = 0;
    answerValue_ = 0.0f;
    started_ = false;
}

void PassiveTrial::Start(ReplayReader& reader, LogSink& log) {
    if (started_) {
        return;  // Start runs once per trial; its button hides itself
    }
    started_ = true;
    log_ = &log;
    Log(loglines::Start());
    for (int item = 1; item <= 3; ++item) {
        Log(reader.ReadItem(kHeaderPurpose));
    }

    const std::vector<std::string> nmaxWords = SplitWords(reader.ReadItem(kHeaderPurpose));
    const std::string nmaxWhere = reader.WhereLastItem() + " (the Nmaxblock line)";
    const double nmax = std::floor(LeadingNumber(Word(nmaxWords, 2, nmaxWhere)));
    if (!std::isfinite(nmax)) {
        throw RuntimeError(ErrorKind::Overflow, Cat(nmaxWhere, ": \"", Excerpt(nmaxWords[1]),
                                                    "\" is too large a number."));
    }
    nmaxblock_ = nmax;
    search_.ClearEstimates();
    Log(loglines::PassiveNmaxblock(nmaxblock_));

    const std::vector<std::string> deltaWords = SplitWords(reader.ReadItem(kHeaderPurpose));
    const std::string deltaWhere = reader.WhereLastItem() + " (the delta line)";
    const std::string& deltaWord = Word(deltaWords, 2, deltaWhere);
    delta_ = ToSingle(LeadingNumber(deltaWord), Cat(deltaWhere, ": \"", Excerpt(deltaWord), "\""));
    Log(loglines::PassiveDelta(delta_, search_.format()));

    LoadEvents(reader);

    clock_.Start();
    clockStarted_ = true;
    tickCount_ = 0;
    ticks_.SetEnabled(true);
    view_.SetVisible(Control::Start, false);
    view_.SetVisible(Control::Continue, true);
    // The subject sees the scale's start value from Start on, as in an active trial, not an
    // empty field until the recording's first wheel step (which may come many seconds later).
    search_.ShowPicture(search_.valueText());
}

void PassiveTrial::LoadEvents(ReplayReader& reader) {
    table_.Clear();
    int row = 0;
    while (!reader.AtEnd()) {
        if (row == ReplayTable::kCapacity) {
            throw RuntimeError(
                ErrorKind::SubscriptOutOfRange,
                Cat("replay script ", reader.name(), " has more than ", ReplayTable::kCapacity,
                    " event items (item ", reader.itemsRead() + 1, ", line ",
                    reader.lineOfLastItem() + 1, ", is one too many); the replay table holds ",
                    ReplayTable::kCapacity, " events."));
        }
        const std::vector<std::string> words = ParseLogLine(reader.ReadItem(std::string())).words;
        // A replay script has up to 100000 rows: the message of a row is only written should
        // the row be wrong.
        const auto where = [&] { return reader.WhereLastItem(); };
        const auto word = [&](int number) -> const std::string& {
            return static_cast<std::size_t>(number) <= words.size()
                       ? words[static_cast<std::size_t>(number) - 1]
                       : Word(words, number, where());
        };
        ReplayRow event;
        event.name = word(1);
        event.kind = EventKindOf(event.name);
        const std::string& name = event.name;
        const auto number = [&](const std::string& text, const char* field, auto convert) {
            const double value = LeadingNumber(text);
            try {
                return convert(value, std::string());
            } catch (const RuntimeError&) {
                return convert(value, Cat(where(), " (", field, " of a \"", Excerpt(name),
                                          "\" event): \"", Excerpt(text), "\""));
            }
        };
        const auto single = [](double v, const std::string& w) { return ToSingle(v, w); };
        const auto int16 = [](double v, const std::string& w) { return RoundToInt16(v, w); };
        const auto int32 = [](double v, const std::string& w) { return RoundToInt32(v, w); };
        // Every word a row needs is there before any of its numbers is converted.
        if (event.kind == EventKind::Scroll) {
            const std::string& value = word(2);
            const std::string& tick = word(3);
            event.value = number(value, "the value", single);
            event.tick = number(tick, "the tick count", int32);
        } else if (event.kind == EventKind::Query) {
            const std::string& value = word(2);
            const std::string& label = word(3);
            const std::string& tick = word(4);
            event.value = number(value, "the value", single);
            event.label = number(label, "the label", int16);
            event.tick = number(tick, "the tick count", int32);
        }
        table_.Append(std::move(event));
        ++row;
    }
    table_.Finish();
}

void PassiveTrial::End() {
    Log(loglines::End());
    view_.EndTrial();
}

void PassiveTrial::Tick() {
    tickCount_ = Increment<int32_t>(tickCount_, 1, "the tick count");
    const int r = replayPos_;
    if (r >= table_.rowCount()) {
        // The replay has fired its last row: the trial ends as if the stop rule had held,
        // rather than leaving the subject with nothing to press.
        trialEnd_ = TrialEnd::ReplayRanOut;
        End();
        return;
    }
    const ReplayRow& row = table_.Row(r);
    if (row.tick > tickCount_) {
        ticks_.SleepFor(static_cast<int64_t>(row.tick) - tickCount_);
        return;
    }
    if (row.kind == EventKind::Scroll) {
        search_.ShowValue(ValueText(row.value, search_.format()));
    } else if (row.kind == EventKind::Query) {
        view_.SetVisible(row.label == 0 ? Control::Green : Control::Red, true);
        ++answers_;
        answerValue_ = row.value;
        ticks_.SetEnabled(false);
        view_.SetEnabled(Control::Continue, true);
        // The replay resumes 10 ticks before the next row's recorded tick. A row of no known
        // kind there carries no tick count: the replay resumes from the next row that does, as
        // after a boundary, rather than waiting through the recorded time up to it.
        tickCount_ =
            Increment<int32_t>(table_.ResumeTickAfter(r), -kResumeDelayTicks, "the tick count");
    } else if (row.kind == EventKind::Boundary) {
        ticks_.SetEnabled(false);
        view_.SetVisible(Control::SetBoundary, true);
        search_.SetWheelEnabled(true);
        view_.SetVisible(Control::Continue, false);
        search_.ResetValue();
        // The rows right after a boundary ("submit") carry no tick count: the replay resumes
        // from the next row that does, shortly after the subject's Submit, rather than waiting
        // through the whole recorded time up to it.
        tickCount_ =
            Increment<int32_t>(table_.ResumeTickAfter(r), -kResumeDelayTicks, "the tick count");
    }
    replayPos_ = r + 1;
    PrefetchReplay();
}

int32_t PassiveTrial::ticksToNextStop() const {
    // Each row fires at its recorded tick, or the tick after the row before if that is later.
    int64_t fires = tickCount_;
    for (int r = replayPos_; r < table_.rowCount(); ++r) {
        const ReplayRow& row = table_.Row(r);
        fires = std::max<int64_t>(fires + 1, row.tick);
        if (row.kind != EventKind::Scroll) {
            return static_cast<int32_t>(std::clamp<int64_t>(fires - tickCount_, 1, INT32_MAX));
        }
    }
    // The tick after the last row ends the trial.
    return static_cast<int32_t>(std::clamp<int64_t>(fires + 1 - tickCount_, 1, INT32_MAX));
}

void PassiveTrial::PrefetchReplay() {
    // The replay's next pictures are known in advance.
    if (!view_.DecodesAhead()) {
        return;
    }
    constexpr int kRows = 8;
    constexpr int kLookAhead = 64;  // a long run of rows without pictures is not searched
    std::vector<std::string> texts;
    const int end = std::min(table_.rowCount(), replayPos_ + kLookAhead);
    for (int row = replayPos_; row < end && texts.size() < kRows; ++row) {
        if (table_.Row(row).kind == EventKind::Scroll) {
            texts.push_back(ValueText(table_.Row(row).value, search_.format()));
        }
    }
    if (!texts.empty()) {
        view_.PrefetchPictures(texts);
    }
}

void PassiveTrial::Continue() {
    ticks_.SetEnabled(true);
    view_.SetVisible(Control::Green, false);
    view_.SetVisible(Control::Red, false);
    view_.SetEnabled(Control::Continue, false);
    Log(loglines::PassiveContinue(clock_.ElapsedMs()));
}

void PassiveTrial::SetBoundary() {
    search_.SetBoundary();
}

void PassiveTrial::Submit() {
    Log(loglines::Submit());
    search_.CountSubmission();
    trialEnd_ = search_.EndAfterSubmission(nmaxblock_, delta_);
    if (trialEnd_ != TrialEnd::Running) {
        End();
        return;
    }
    search_.EndBlock();
    view_.SetVisible(Control::Continue, true);
    search_.SetWheelEnabled(false);
    ticks_.SetEnabled(true);
}

void PassiveTrial::MouseWheel(int32_t /*mouseKeys*/, int32_t rotation, int32_t xpos, int32_t ypos) {
    search_.Wheel(rotation, xpos, ypos);
}

void PassiveTrial::Finish() {
    ticks_.SetEnabled(false);
    if (log_ != nullptr) {
        log_->Close();
    }
}

}  // namespace bl
