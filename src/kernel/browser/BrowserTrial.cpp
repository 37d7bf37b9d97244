/*
 * Hosts one trial for a browser page, turning timed page calls into trial calls and keeping a
 * record from which the run can be played again. Each timed input goes through Act, which moves
 * the shared time forward, records the input, delivers the ticks owed, runs the action and closes
 * the trial if its end was asked for. Answer is the exception: it completes an earlier click
 * without a new time or record line. PlayInputRecord runs the same path from a record's text,
 * feeding back its draws and comparing the record the trial then makes with the one given.
 */
#include "kernel/browser/BrowserTrial.h"

#include "kernel/common/Excerpt.h"
#include "kernel/common/RuntimeError.h"
#include "kernel/common/Text.h"
#include "kernel/trial/TrialKind.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace bl {

namespace {

constexpr int32_t kNotchRotation = 120;

}  // namespace

// Throws if ReadActiveTrialSettings refuses a field; the lambda gives the message the trial's
// label, the field and an excerpt of its text. The lines are views into the block's strings, so
// the block has to stay unchanged until the call returns.
BrowserTrialSettings SettingsOfBlock(const PageBlock& block) {
    BrowserTrialSettings s;
    s.passive = TrialKindOf(block.condition) == TrialKind::Passive;
    s.format = NumberFormat{block.decimalPoint, block.negativeSign};
    s.draws = block.draws;
    s.answersFromHost = block.served && !s.passive;
    // A passive block returns from here, so its five number fields are not read and cannot cause
    // an error.
    if (s.passive) {
        // The server keeps the replay's first line, its x.
        s.replay = block.served ? "x -\n" + block.replay : block.replay;
        s.replayName = block.replayName.empty() ? "replay script" : block.replayName;
        return s;
    }
    // A served block that does carry an x keeps it; just an empty one is replaced by the dash.
    const std::string_view x = block.served && block.x.empty() ? std::string_view("-") : block.x;
    const std::array<std::string_view, 5> lines = {x, block.epsilon, block.Nq, block.Nmaxblock,
                                                   block.delta};
    s.active = ReadActiveTrialSettings(lines, [&](int index, const char* field) {
        return Cat("trial \"", block.label, "\" (", field, "): \"",
                   Excerpt(lines[static_cast<std::size_t>(index)]), "\"");
    });
    return s;
}

// The replay is built from settings_, not from the parameter, which has been moved from by then;
// this relies on settings_ being declared before replay_. The hosted trial is made last because it
// takes the other ports and a pointer to the replay.
BrowserTrial::BrowserTrial(BrowserTrialSettings settings, PagePorts ports)
    : settings_(std::move(settings)),
      view_(ports.view),
      ticks_(ports.ticks),
      clock_(ports.clock),
      replay_(settings_.replay, settings_.replayName) {
    ticks_.SetDelivery([this](int64_t owed) { DeliverTicks(owed); });
    TrialPorts trialPorts{
        view_, ticks_, &clock_, settings_.format, RecordedDraws(std::move(ports.draws)), {}};
    if (settings_.answersFromHost) {
        // Reads the member at the moment the trial asks, so Answer has to store the host's answer
        // before it passes the click on.
        trialPorts.answers = [this](float) { return hostAnswer_; };
    }
    trial_ = std::make_unique<HostedTrial>(
        settings_.kind(), HostedTrialPorts{std::move(trialPorts), ports.log, &replay_});
}

OracleDraws BrowserTrial::RecordedDraws(OracleDraws draws) {
    if (!draws && !settings_.draws.empty()) {
        // The position lives inside the closure and moves on by one per draw. With draws 0.2 and
        // 0.7, the calls give 0.2, 0.7, 0.7 and so on; the list is known not to be empty here, so
        // size() - 1 is a valid index.
        draws = [draws = settings_.draws, next = std::size_t{0}]() mutable {
            // A test's draws, in order; past their end the last repeats.
            const float draw = draws[next < draws.size() ? next : draws.size() - 1];
            ++next;
            return draw;
        };
    }
    if (!draws) {
        draws = ClockReseededDraws();
    }
    // Whatever the source, the draw is written to the record before the trial gets it, so it
    // stands under the input begun last.
    return [this, draws = std::move(draws)] {
        const float draw = draws();
        record_.Draw(draw);
        return draw;
    };
}

BrowserTrial::~BrowserTrial() {
    // The delivery function holds this object's address and the ticks outlive the trial, so it
    // must be cleared before the members go.
    ticks_.SetDelivery({});
}

const WindowDesign& BrowserTrial::design() const {
    return WindowDesignOf(settings_.kind());
}

// Sets the same time on the clock, the ticks and the view. With the last time at 500, a call with
// 480 or NaN leaves all three at 500.
void BrowserTrial::SetTime(double nowMs) {
    // The page's clock never goes back, and a time that is no number is none; past 9e15 ms
    // (285,000 years) it stands, so that every count stays within 64 bits and the trial's own
    // counts report it as an overflow.
    constexpr double kLatestMs = 9.0e15;
    if (std::isfinite(nowMs) && nowMs > nowMs_) {
        nowMs_ = std::min(nowMs, kLatestMs);
    }
    clock_.SetNow(nowMs_);
    ticks_.SetNow(nowMs_);
    view_.SetNow(nowMs_);
}

// Where ticks only count, all those owed are handed over in one call. Otherwise they run one at a
// time, since any of them may show a picture or end the trial, and the rest are then not run.
// ticksDelivered_ grows by the full number owed either way; Act uses it just to see whether any
// tick came.
void BrowserTrial::DeliverTicks(int64_t ticks) {
    ticksDelivered_ += ticks;
    if (trial_->ticksOnlyCount()) {
        ticks_.AddDelivered(ticks);
        trial_->Ticks(ticks);
        return;
    }
    for (int64_t i = 0; i < ticks && ticks_.TakeTick(); ++i) {
        view_.SetNow(ticks_.LastTickDueMs());  // what the tick shows was due then
        trial_->Tick();
        if (Ending()) {
            break;
        }
    }
    // Puts the view back to the time of the input, so that a picture shown by the action that
    // follows is not dated to the last tick.
    view_.SetNow(nowMs_);
}

template <typename Action>
void BrowserTrial::Run(Action action) {
    // The error text is kept and the end is only requested here; the caller closes the trial
    // afterwards through EndIfRequested.
    try {
        action();
    } catch (const RuntimeError& error) {
        error_ = error.message();
        endRequested_ = true;
    } catch (const std::exception& error) {
        error_ = error.what();
        endRequested_ = true;
    }
}

void BrowserTrial::EndIfRequested() {
    if (!Ending()) {
        return;
    }
    awaitingAnswer_ = false;
    // Set before Close, so the trial counts as ended even if closing throws. Act and Answer both
    // refuse an ended trial, which keeps Close from being called twice.
    ended_ = true;
    try {
        trial_->Close();
    } catch (const RuntimeError& error) {
        // A log kept elsewhere than in memory may fail to close: the first error stands.
        if (error_.empty()) {
            error_ = error.message();
        }
    }
}

template <typename Action>
void BrowserTrial::Act(PageInputKind kind, double nowMs, Action action, int notches,
                       Control control) {
    // Refused input leaves no trace: neither the time nor the record changes. While an answer is
    // awaited, Close is the one kind let through.
    if (ended_ || !opened_ || (awaitingAnswer_ && kind != PageInputKind::Close)) {
        return;
    }
    const int64_t ticksBefore = ticksDelivered_;
    SetTime(nowMs);
    // The line is begun before the ticks are polled, so draws taken by a tick or by the action
    // follow the input that caused them. lineEnd then shows whether any draw was added.
    const std::size_t mark = record_.Begin(kind, nowMs_, notches, control);
    const std::size_t lineEnd = record_.size();
    Run([&] {
        ticks_.Poll();
        // An owed tick may have ended the trial; the action is then skipped, though the input
        // stays in the record.
        if (!Ending()) {
            action();
        }
    });
    // A frame that delivered no tick changed nothing: the record leaves it out.
    if (kind == PageInputKind::Advance && ticksDelivered_ == ticksBefore &&
        record_.size() == lineEnd) {
        record_.Drop(mark);
    }
    EndIfRequested();
}

void BrowserTrial::Open(double nowMs) {
    if (opened_) {
        return;
    }
    // Has to be set before Act, which turns away every input until the trial is opened.
    opened_ = true;
    Act(PageInputKind::Open, nowMs, [this] { trial_->Open(settings_.active); });
}

void BrowserTrial::Advance(double nowMs) {
    // The action is empty because Act itself delivers the ticks owed.
    Act(PageInputKind::Advance, nowMs, [] {});
}

void BrowserTrial::Wheel(int notches, double nowMs) {
    Act(
        PageInputKind::Wheel, nowMs,
        [this, notches] {
            const int32_t rotation = notches > 0 ? kNotchRotation : -kNotchRotation;
            // A count of -3 makes three calls with rotation -120, all at the same time. A count of
            // 0 makes none but is still recorded.
            for (int i = 0; i < std::abs(notches) && !Ending(); ++i) {
                trial_->Wheel(rotation, 0, 0);
            }
        },
        notches);
}

void BrowserTrial::Click(Control control, double nowMs) {
    Act(
        PageInputKind::Click, nowMs,
        [this, control] {
            // Checked after the owed ticks have run, so a control that a tick has just hidden
            // takes no click.
            if (!view_.visible(control) || !view_.enabled(control)) {
                return;
            }
            if (control == Control::Hatch && settings_.answersFromHost) {
                awaitingAnswer_ = true;  // the query waits for the host's answer
                return;
            }
            trial_->Click(control);
        },
        0, control);
}

bool BrowserTrial::Answer(bool green) {
    if (!awaitingAnswer_ || ended_) {
        return false;
    }
    awaitingAnswer_ = false;
    hostAnswer_ = green;
    // No time is set and no ticks are polled, so the trial handles the click at the time it was
    // made.
    Run([this] { trial_->Click(Control::Hatch); });
    EndIfRequested();
    return true;
}

void BrowserTrial::Close(double nowMs) {
    // Only asks for the end; Act closes the trial once the action returns.
    Act(PageInputKind::Close, nowMs, [this] { endRequested_ = true; });
}

float BrowserTrial::stimulusValue() const {
    return trial_->stimulusValue();
}

float BrowserTrial::answerValue() const {
    return trial_->answerValue();
}

bool BrowserTrial::ticking() const {
    return trial_->ticking();
}

int32_t BrowserTrial::ticksToNextStop() const {
    return trial_->ticksToNextStop();
}

const std::string& BrowserTrial::valueText() const {
    return trial_->valueText();
}

int32_t BrowserTrial::tickCount() const {
    return trial_->tickCount();
}

TrialEnd BrowserTrial::trialEnd() const {
    return trial_->trialEnd();
}

std::vector<float> BrowserTrial::estimates() const {
    return trial_->estimateValues();
}

double BrowserTrial::nextDueMs() const {
    return ended_ ? -1.0 : ticks_.NextDueMs();
}

// The ports are the first base, so they exist before BrowserTrial refers to them and outlast its
// destructor, which still uses the ticks. It also means kind() is read before the settings are
// moved.
MemoryPageTrial::MemoryPageTrial(BrowserTrialSettings settings, OracleDraws draws)
    : MemoryPagePorts(WindowDesignOf(settings.kind())),
      BrowserTrial(std::move(settings),
                   PagePorts{pageView, pageTicks, pageClock, memoryLog, std::move(draws)}) {}

InputRecordPlay PlayInputRecord(BrowserTrialSettings settings, std::string_view record) {
    InputRecordReader reader(record);
    // The draws of the input being played; one it asks beyond them is marked, not invented.
    std::optional<PageInput> input;
    const PageInput* playing = nullptr;
    std::size_t taken = 0;
    bool overdrawn = false;
    MemoryPageTrial trial(std::move(settings), [&]() -> float {
        // The trial needs some number even when the record has none left, so a filler is returned
        // and the flag makes the check after this input throw.
        if (playing == nullptr || taken >= playing->draws.size()) {
            overdrawn = true;
            return 0.5f;
        }
        return playing->draws[taken++];
    });
    // Inputs are read one by one as they are played, so a bad line is reported only after those
    // before it have run.
    while ((input = reader.Next())) {
        playing = &*input;
        taken = 0;
        switch (input->kind) {
            case PageInputKind::Open:
                trial.Open(input->ms);
                break;
            case PageInputKind::Advance:
                trial.Advance(input->ms);
                break;
            case PageInputKind::Wheel:
                trial.Wheel(input->notches, input->ms);
                break;
            case PageInputKind::Click:
                trial.Click(input->control, input->ms);
                break;
            case PageInputKind::Close:
                trial.Close(input->ms);
                break;
        }
        // Checked after each input: if the record gives two draws and the trial takes one, the
        // message reads "takes 1 of the 2 draws".
        if (overdrawn || taken != input->draws.size()) {
            throw RuntimeError(
                ErrorKind::InvalidArgument,
                Cat("input record, line ", input->line, ": the input takes ",
                    overdrawn ? std::string("more oracle draws than") : Cat(taken, " of"), " the ",
                    input->draws.size(), " draw", input->draws.size() == 1 ? "" : "s",
                    " the record gives it."));
        }
    }
    // The trial records what it takes as the page's trial did: a record that is not its own
    // (a line the trial did not take, a number not written as the page writes it) is no page's.
    if (const int line = FirstDifferentLine(trial.inputRecord(), record); line != 0) {
        // A time written "16.0" is read as 16 and recorded as "16", so the texts differ at that
        // line. An advance that delivered no tick differs too, because the trial drops it.
        throw RuntimeError(ErrorKind::InvalidArgument,
                           Cat("input record, line ", line,
                               ": not as the trial records its inputs (an input it did not "
                               "take, or a number not written as it writes them)."));
    }
    // A record may stop before the trial ends; ended is then false and the log holds what was
    // written so far.
    InputRecordPlay play;
    play.log = trial.log();
    play.ended = trial.ended();
    play.end = trial.trialEnd();
    play.error = trial.error();
    play.estimates = trial.estimates();
    return play;
}

}  // namespace bl
