// The JavaScript interface of the trial kernel compiled to WebAssembly: a page makes a Trial
// from a script block's fields, forwards the subject's input with the page's clock, and reads
// back what to draw and the log. Every rule is the kernel's (BrowserTrial); this file only
// converts between JavaScript values and the kernel's.

#include "kernel/browser/BrowserTrial.h"
#include "kernel/browser/PageParticipant.h"
#include "kernel/browser/WheelNotches.h"
#include "kernel/common/NumberText.h"
#include "kernel/common/RuntimeError.h"
#include "kernel/trial/Boundary.h"
#include "kernel/trial/WindowDesign.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using emscripten::val;

namespace bl {

namespace {

std::string StringField(const val& object, const char* name, const char* otherwise = "") {
    const val field = object[name];
    if (field.isUndefined() || field.isNull()) {
        return otherwise;
    }
    return field.isString() ? field.as<std::string>() : field.call<std::string>("toString");
}

val ControlsOf(const BrowserTrial& trial) {
    val controls = val::object();
    for (Control control : {Control::Hatch, Control::Continue, Control::SetBoundary,
                            Control::Submit, Control::Start, Control::Green, Control::Red}) {
        val state = val::object();
        state.set("visible", trial.visible(control));
        state.set("enabled", trial.enabled(control));
        controls.set(ControlName(control), state);
    }
    return controls;
}

[[noreturn]] void ThrowError(const std::string& message) {
    val::global("Error").new_(message).throw_();
    __builtin_unreachable();
}

// A simulation's seed: a whole number from 0 to 2^53 (a JavaScript number holds it exactly).
uint64_t SeedOf(const val& seed, const char* what) {
    const double value = seed.isNumber() ? seed.as<double>() : -1.0;
    if (!(value >= 0.0 && value <= 9007199254740992.0 && std::floor(value) == value)) {
        ThrowError(
            std::string(what) + " is a whole number from 0 to 2^53, not " +
            (seed.isUndefined() ? std::string("missing") : seed.call<std::string>("toString")));
    }
    return static_cast<uint64_t>(value);
}

val Strings(const std::vector<std::string>& texts) {
    val array = val::array();
    for (const std::string& text : texts) {
        array.call<void>("push", text);
    }
    return array;
}

}  // namespace

// A trial of the page. Its settings object holds a script block's fields as the script has
// them (texts or numbers): condition ("Active" for an active trial, any other text a passive
// one), x, epsilon, Nq, Nmaxblock, delta (an active trial's), replay (a passive trial's replay
// script, its text) and replayName; and optionally decimalPoint and negativeSign (value texts'
// form, "." and "-" by default) and draws (the oracle's, for tests). A setting the block's
// rules refuse is an error thrown as a JavaScript Error with the kernel's message. A
// simulated trial's settings may give a seed (a whole number) in place of draws: the oracle then
// draws from it, as a simulated run's does. A trial served by a study server is given served:
// true, no x and a replay without its first line: its answers come from answer() (the server's).
class PageTrial {
  public:
    explicit PageTrial(val settings) {
        PageBlock block;
        block.label = StringField(settings, "label");
        block.condition = StringField(settings, "condition");
        block.x = StringField(settings, "x");
        block.epsilon = StringField(settings, "epsilon");
        block.Nq = StringField(settings, "Nq");
        block.Nmaxblock = StringField(settings, "Nmaxblock");
        block.delta = StringField(settings, "delta");
        block.replay = StringField(settings, "replay");
        block.replayName = StringField(settings, "replayName");
        block.decimalPoint = StringField(settings, "decimalPoint", ".");
        block.negativeSign = StringField(settings, "negativeSign", "-");
        block.served = settings["served"].isTrue();
        const val draws = settings["draws"];
        if (!draws.isUndefined() && !draws.isNull()) {
            const int count = draws["length"].as<int>();
            for (int i = 0; i < count; ++i) {
                block.draws.push_back(draws[i].as<float>());
            }
        }
        try {
            BrowserTrialSettings trialSettings = SettingsOfBlock(block);
            OracleDraws seeded;
            if (const val seed = settings["seed"];
                block.draws.empty() && !seed.isUndefined() && !seed.isNull()) {
                seeded = SeededDraws(SeedOf(seed, "the trial's seed"));
            }
            trial_ = std::make_unique<MemoryPageTrial>(std::move(trialSettings), std::move(seeded));
        } catch (const RuntimeError& error) {
            ThrowError(error.message());
        }
    }

    BrowserTrial& trial() { return *trial_; }

    void open(double nowMs) { trial_->Open(nowMs); }
    void advance(double nowMs) { trial_->Advance(nowMs); }
    void wheel(int notches, double nowMs) { trial_->Wheel(notches, nowMs); }
    // False for a name that is no control's.
    bool click(const std::string& name, double nowMs) {
        const std::optional<Control> control = ControlNamed(name);
        if (!control) {
            return false;
        }
        trial_->Click(*control, nowMs);
        return true;
    }
    void close(double nowMs) { trial_->Close(nowMs); }
    // The server's answer to the query the page clicked ("green" or "red"); false when none
    // was awaited or the name is no answer's.
    bool answer(const std::string& name) {
        if (name != "green" && name != "red") {
            return false;
        }
        return trial_->Answer(name == "green");
    }

    // What the page draws and its data: { picture, picturesShown, screenChanges, pictureDueMs,
    // valueText, tickCount, controls: { hatch: { visible, enabled }, ... }, ended, trialEnd,
    // trialEndKey, error, logLines, nextDueMs, awaitingAnswer }.
    val state() const {
        val s = val::object();
        s.set("picture", trial_->pictureText());
        s.set("picturesShown", trial_->picturesShown());
        s.set("screenChanges", trial_->screenChanges());
        s.set("pictureDueMs", trial_->pictureDueMs());
        s.set("valueText", trial_->valueText());
        s.set("tickCount", trial_->tickCount());
        s.set("controls", ControlsOf(*trial_));
        s.set("ended", trial_->ended());
        s.set("trialEnd", std::string(TrialEndText(trial_->trialEnd())));
        s.set("trialEndKey", std::string(TrialEndKey(trial_->trialEnd())));
        s.set("error", trial_->error());
        s.set("logLines", trial_->logLines());
        s.set("nextDueMs", trial_->nextDueMs());
        s.set("awaitingAnswer", trial_->awaitingAnswer());
        return s;
    }
    // The few numbers the page reads after every input and frame, without the whole state.
    int picturesShown() const { return trial_->picturesShown(); }
    int screenChanges() const { return trial_->screenChanges(); }
    double nextDueMs() const { return trial_->nextDueMs(); }
    bool ended() const { return trial_->ended(); }
    bool awaitingAnswer() const { return trial_->awaitingAnswer(); }
    std::string log() const { return trial_->log(); }
    // Every input the trial took, as its input record: the log's proof.
    std::string inputRecord() const { return trial_->inputRecord(); }
    val picturesAhead() const { return Strings(trial_->picturesAhead()); }
    val estimates() const {
        val array = val::array();
        for (const float estimate : trial_->estimates()) {
            array.call<void>("push", ValueText(estimate, NumberFormat::English()));
        }
        return array;
    }

    // The screen's design laid out for a screen `screenWidthPx` logical pixels wide, in
    // logical pixels of the design (the page scales them): { caption, width, picture: { left,
    // top, width, height }, controls: [ { name, caption, left, top, width, height } ] }.
    val design(double screenWidthPx) const {
        const WindowDesign& d = trial_->design();
        const TrialLayout layout =
            LayOutTrialWindow(d, static_cast<float>(screenWidthPx) * kTwipsPerPixel);
        const auto pixels = [](double twips) { return twips / kTwipsPerPixel; };
        val out = val::object();
        out.set("caption", std::string(d.caption));
        val picture = val::object();
        picture.set("left", pixels(layout.picture));
        picture.set("top", pixels(d.pictureTop));
        picture.set("width", pixels(d.pictureWidth));
        picture.set("height", pixels(d.pictureHeight));
        out.set("picture", picture);
        val controls = val::array();
        for (const ControlDesign& c : d.controls) {
            val control = val::object();
            control.set("name", std::string(ControlName(c.control)));
            control.set("caption",
                        c.caption != nullptr ? val(std::string(c.caption)) : val::null());
            control.set("left", pixels(layout.LeftOf(c.control)));
            control.set("top", pixels(c.top));
            control.set("width", pixels(c.width));
            control.set("height", pixels(c.height));
            controls.call<void>("push", control);
        }
        out.set("controls", controls);
        return out;
    }

  private:
    std::unique_ptr<MemoryPageTrial> trial_;
};

// The kernel's simulated participant on a page's trial. Its settings: learner ("bisection",
// "random" or "human"), spread (a human-like learner's, 0 to 16) and seed (a whole number: the
// participant's think times and choices; a trial given the same seed draws its oracle from it).
// `play` plays a whole trial on the trial's own clock at once; `startTrial` and `next` give
// the participant's actions one at a time, for a page that performs them itself:
// { kind: "wait" | "wheel" | "click", notches (1 up, -1 down), control, delayMs }.
class PageSimulatedParticipant {
  public:
    explicit PageSimulatedParticipant(val settings)
        : participant_(LearnerOf(settings),
                       SeedOf(settings["seed"], "the participant's seed") ^ 0x5DEECE66DULL) {}

    double play(PageTrial& trial, double startMs) {
        try {
            return PlayWithParticipant(trial.trial(), participant_, startMs);
        } catch (const RuntimeError& error) {
            ThrowError(error.message());
        }
    }
    void startTrial(PageTrial& trial) {
        participant_.StartTrial(ParticipantEpsilon(trial.trial().settings()));
    }
    val next(PageTrial& trial) {
        const ParticipantAction action = participant_.Next(ObservationOf(trial.trial()));
        val out = val::object();
        const bool wheel = action.kind == ParticipantAction::Kind::WheelUp ||
                           action.kind == ParticipantAction::Kind::WheelDown;
        out.set("kind", std::string(wheel                                           ? "wheel"
                                    : action.kind == ParticipantAction::Kind::Press ? "click"
                                                                                    : "wait"));
        out.set("notches", action.kind == ParticipantAction::Kind::WheelUp     ? 1
                           : action.kind == ParticipantAction::Kind::WheelDown ? -1
                                                                               : 0);
        out.set("control", std::string(ControlName(action.control)));
        out.set("delayMs", ActionWaitMs(trial.trial(), action));
        return out;
    }
    int answersSeen() const { return participant_.answersSeen(); }

  private:
    static LearnerSettings LearnerOf(const val& settings) {
        LearnerSettings learner;
        const std::string name = StringField(settings, "learner", "bisection");
        const std::optional<Learner> kind = LearnerOfName(name);
        if (!kind) {
            ThrowError("the simulated learner is bisection, random or human, not \"" + name + "\"");
        }
        learner.kind = *kind;
        const val spread = settings["spread"];
        if (*kind == Learner::HumanLike && !spread.isUndefined() && !spread.isNull()) {
            learner.spread = spread.isNumber() ? spread.as<double>() : -1.0;
            if (!(learner.spread >= 0.0 && learner.spread <= 16.0)) {
                ThrowError("the human-like learner's spread is a number from 0 to 16, not " +
                           spread.call<std::string>("toString"));
            }
        }
        return learner;
    }

    Participant participant_;
};

class PageWheel {
  public:
    int notches(int deltaMode, double deltaY, double timeMs) {
        return rule_.Notches(deltaMode, deltaY, timeMs);
    }

  private:
    WheelNotches rule_;
};

std::string ValueTextOf(double value) {
    return ValueText(value, NumberFormat::English());
}

// The value texts of every picture a trial can show, in a number format.
val PictureTexts(const std::string& decimalPoint, const std::string& negativeSign) {
    return Strings(StimulusPictureTexts(NumberFormat{decimalPoint, negativeSign}));
}

EMSCRIPTEN_BINDINGS(boundary_lab_kernel) {
    emscripten::class_<PageTrial>("Trial")
        .constructor<val>()
        .function("open", &PageTrial::open)
        .function("advance", &PageTrial::advance)
        .function("wheel", &PageTrial::wheel)
        .function("click", &PageTrial::click)
        .function("close", &PageTrial::close)
        .function("answer", &PageTrial::answer)
        .function("awaitingAnswer", &PageTrial::awaitingAnswer)
        .function("state", &PageTrial::state)
        .function("picturesShown", &PageTrial::picturesShown)
        .function("screenChanges", &PageTrial::screenChanges)
        .function("nextDueMs", &PageTrial::nextDueMs)
        .function("ended", &PageTrial::ended)
        .function("log", &PageTrial::log)
        .function("inputRecord", &PageTrial::inputRecord)
        .function("picturesAhead", &PageTrial::picturesAhead)
        .function("estimates", &PageTrial::estimates)
        .function("design", &PageTrial::design);
    emscripten::class_<PageSimulatedParticipant>("Participant")
        .constructor<val>()
        .function("play", &PageSimulatedParticipant::play)
        .function("startTrial", &PageSimulatedParticipant::startTrial)
        .function("next", &PageSimulatedParticipant::next)
        .function("answersSeen", &PageSimulatedParticipant::answersSeen);
    emscripten::class_<PageWheel>("WheelNotches")
        .constructor<>()
        .function("notches", &PageWheel::notches);
    emscripten::function("valueText", &ValueTextOf);
    emscripten::function("pictureTexts", &PictureTexts);
}

}  // namespace bl
