#pragma once

#include "kernel/browser/InputRecord.h"
#include "kernel/browser/PagePorts.h"
#include "kernel/common/NumberText.h"
#include "kernel/hosted/HostedTrial.h"
#include "kernel/trial/WindowDesign.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bl {

// What a browser page's trial is made from: the settings of its script block (an active
// trial's five numbers, a passive trial's replay script as bytes), the number format of its
// value texts, and for a test the oracle's draws listed.
struct BrowserTrialSettings {
    bool passive = false;
    ActiveTrialSettings active;

    TrialKind kind() const { return passive ? TrialKind::Passive : TrialKind::Active; }
    std::string replay;      // the replay script's bytes (passive)
    std::string replayName;  // how messages name it
    NumberFormat format;
    std::vector<float> draws;  // the oracle's draws in order, unless the ports give theirs
    // An active trial's answers come from the page's host (a study server, which keeps x and
    // the draws): a click on Hatch! waits for Answer.
    bool answersFromHost = false;
};

// A trial's script block as a page is given it: the fields as texts, as the experiment script
// holds them, and the page's own settings.
struct PageBlock {
    std::string label;
    std::string condition;  // "Active" for an active trial, any other text a passive one
    std::string x, epsilon, Nq, Nmaxblock, delta;  // an active trial's
    std::string replay;                            // a passive trial's replay script, its bytes
    std::string replayName;
    std::string decimalPoint = ".";
    std::string negativeSign = "-";
    std::vector<float> draws;
    // Served by a study server: an active trial without x (its answers come from the server),
    // a replay without its first line (its x). The log the page keeps then says no true x
    // (its x line reads 0 in an active trial, "-" in a passive one).
    bool served = false;
};

// The trial's settings from its block by the experiment script's rules; a field they refuse
// is a RuntimeError naming the trial by its label ("trial \"Demo 1\" (Nq): \"0\" gives 0
// queries per block; ...").
BrowserTrialSettings SettingsOfBlock(const PageBlock& block);

// One trial as a browser page hosts it: the kernel's hosted trial on the ports its host hands
// it (PagePorts: a view that keeps the screen's state for the page to draw, ticks the page
// delivers from its clock, the clock, the log sink and the oracle's draws). The page forwards
// what the subject does and draws what it reads back; every rule is the hosted trial's. What
// the trial adds is the page's time and its input record.
//
// Every call takes the page's clock: milliseconds since the page opened the trial
// (performance.now() less the opening time); a time before the last one given counts as that
// one, as does a time that is no number. The ticks owed up to that
// time are delivered before the call acts, so the tick counts and clock readings the log
// holds are those of the moment of the event. A trial that has ended, by its stop rule, its
// replay's end, Close or an error, takes no more input.
class BrowserTrial {
  public:
    // The ports outlive the trial; the ticks deliver to it while it lives.
    BrowserTrial(BrowserTrialSettings settings, PagePorts ports);
    ~BrowserTrial();
    BrowserTrial(const BrowserTrial&) = delete;
    BrowserTrial& operator=(const BrowserTrial&) = delete;

    const WindowDesign& design() const;

    // The page shows the trial: an active trial starts (its log from its first line on), a
    // passive one waits for Start.
    void Open(double nowMs);
    // Delivers the ticks owed (the page calls it on the animation frame of a tick that is due,
    // nextDueMs).
    void Advance(double nowMs);
    // Wheel notches over the picture, positive up (WheelNotches turns browser events into
    // them): one wheel call of rotation 120 each.
    void Wheel(int notches, double nowMs);
    // A click on Hatch!, Continue, Set Boundary, Submit or Start; a control that is hidden or
    // disabled does nothing, as a hidden button takes no click.
    void Click(Control control, double nowMs);
    // The page goes (the subject left, the experimenter ended it): the trial finishes.
    void Close(double nowMs);
    // With answers from the host: after a click on Hatch! the trial takes no input but Close
    // until the host gives the answer (true for green), shown then as of the click's time.
    // False when no answer is awaited.
    bool Answer(bool green);
    bool awaitingAnswer() const { return awaitingAnswer_; }

    bool visible(Control control) const { return view_.visible(control); }
    bool enabled(Control control) const { return view_.enabled(control); }
    const BrowserTrialSettings& settings() const { return settings_; }
    bool passive() const { return settings_.passive; }
    // The value the subject's wheel has set, and the value the answer on show is for (the
    // trial's own, as a simulated participant reads them).
    float stimulusValue() const;
    float answerValue() const;
    // Whether the trial's ticks run, and for a passive trial how many ticks (milliseconds)
    // from the last delivered the replay next needs its subject (0 for an active trial).
    bool ticking() const;
    int32_t ticksToNextStop() const;
    // The value text whose picture the picture box shows, "" before the first.
    const std::string& pictureText() const { return view_.pictureText(); }
    // How many pictures have been shown.
    int picturesShown() const { return view_.picturesShown(); }
    // How many times what the page draws has changed (a picture shown, a control or an
    // indicator shown, hidden, enabled or disabled): the page draws a frame when it changes,
    // and only then.
    int screenChanges() const { return view_.screenChanges(); }
    // When the picture on show was due, in the page's milliseconds: the time of the event
    // that showed it, or of the tick that did (a replay's row, delivered with the ticks owed
    // when the page calls, is due at its tick): how late the page drew it is measured from
    // here.
    double pictureDueMs() const { return view_.pictureDueMs(); }
    // Pictures that may be shown next, by value text: the page may load them ahead.
    const std::vector<std::string>& picturesAhead() const { return view_.picturesAhead(); }
    const std::string& valueText() const;
    int32_t tickCount() const;

    bool ended() const { return ended_; }
    TrialEnd trialEnd() const;
    // The message of the error that ended the trial, "" when none did.
    const std::string& error() const { return error_; }
    // The estimates submitted so far, in order.
    std::vector<float> estimates() const;
    // Every input the trial took, as its input record (InputRecord.h).
    const std::string& inputRecord() const { return record_.text(); }
    // When the page must call Advance next at the latest for the replay to keep its pace, in
    // the page's milliseconds; a negative number when no tick is due on time.
    double nextDueMs() const;

  private:
    // Takes one input of the page at its time: records it, delivers the ticks owed, acts.
    template <typename Action>
    void Act(PageInputKind kind, double nowMs, Action action, int notches = 0,
             Control control = Control::Hatch);
    void SetTime(double nowMs);
    void DeliverTicks(int64_t ticks);
    // Whether the trial is to end: its rules asked, an error or the page's Close did.
    bool Ending() const { return endRequested_ || view_.endRequested(); }
    // The draws the oracle is handed: the ports', else the settings' listed, else the
    // program's own; each goes into the record under the input that took it.
    OracleDraws RecordedDraws(OracleDraws draws);
    // Runs the trial's part of an input: an error requests the trial's end.
    template <typename Action>
    void Run(Action action);
    // Ends the trial once it is to end (Ending): its log closed.
    void EndIfRequested();

    BrowserTrialSettings settings_;
    PageView& view_;
    PageTicks& ticks_;
    PageClock& clock_;
    ReplayBytes replay_;
    InputRecordWriter record_;
    std::unique_ptr<HostedTrial> trial_;
    int64_t ticksDelivered_ = 0;
    double nowMs_ = 0.0;
    bool opened_ = false;
    bool endRequested_ = false;
    bool ended_ = false;
    bool awaitingAnswer_ = false;
    bool hostAnswer_ = false;
    std::string error_;
};

// The page's trial on the page's own ports, its log in memory: the trial the page's bindings
// host, a record played again (PlayInputRecord) and the tests'.
class MemoryPageTrial : private MemoryPagePorts, public BrowserTrial {
  public:
    // `draws` empty: the settings' listed draws or, with none, the program's own.
    explicit MemoryPageTrial(BrowserTrialSettings settings, OracleDraws draws = {});

    // The log as a log file holds it: each line followed by CR LF.
    const std::string& log() const { return memoryLog.text(); }
    int logLines() const { return memoryLog.linesWritten(); }
};

// What a trial played from its input record came to.
struct InputRecordPlay {
    std::string log;  // as a log file holds it
    bool ended = false;
    TrialEnd end = TrialEnd::Running;
    std::string error;  // the error that ended the trial, "" when none did
    std::vector<float> estimates;
};

// Plays an input record (InputRecord.h) through a trial of `settings`, every draw the
// record's: the trial the page hosted, again. A record that is no record, or whose draws do
// not fit the inputs that take them (an input takes a draw the record does not give it, or
// leaves one), or that holds what the trial does not record (an input it did not take, a
// number not written as the trial writes it) is a RuntimeError naming the line.
InputRecordPlay PlayInputRecord(BrowserTrialSettings settings, std::string_view record);

}  // namespace bl
