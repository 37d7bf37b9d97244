// The JavaScript interface of the trial kernel compiled to WebAssembly: a page makes a Trial
// from a script block's fields, forwards the subject's input with the page's clock, and reads
// back what to draw and the log. Every rule is the kernel's (BrowserTrial); this file only
// converts between JavaScript values and the kernel's.

#include "kernel/browser/BrowserTrial.h"
#include "kernel/browser/WheelNotches.h"
#include "kernel/common/NumberText.h"
#include "kernel/common/RuntimeError.h"
#include "kernel/trial/Boundary.h"
#include "kernel/trial/WindowDesign.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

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
// rules refuse is an error thrown as a JavaScript Error with the kernel's message.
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
        const val draws = settings["draws"];
        if (!draws.isUndefined() && !draws.isNull()) {
            const int count = draws["length"].as<int>();
            for (int i = 0; i < count; ++i) {
                block.draws.push_back(draws[i].as<float>());
            }
        }
        try {
            trial_ = std::make_unique<MemoryPageTrial>(SettingsOfBlock(block));
        } catch (const RuntimeError& error) {
            val::global("Error").new_(error.message()).throw_();
        }
    }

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

    // What the page draws and its data: { picture, picturesShown, screenChanges, pictureDueMs,
    // valueText, tickCount, controls: { hatch: { visible, enabled }, ... }, ended, trialEnd,
    // trialEndKey, error, logLines, nextDueMs }.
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
        return s;
    }
    // The few numbers the page reads after every input and frame, without the whole state.
    int picturesShown() const { return trial_->picturesShown(); }
    int screenChanges() const { return trial_->screenChanges(); }
    double nextDueMs() const { return trial_->nextDueMs(); }
    bool ended() const { return trial_->ended(); }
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
    emscripten::class_<PageWheel>("WheelNotches")
        .constructor<>()
        .function("notches", &PageWheel::notches);
    emscripten::function("valueText", &ValueTextOf);
    emscripten::function("pictureTexts", &PictureTexts);
}

}  // namespace bl
