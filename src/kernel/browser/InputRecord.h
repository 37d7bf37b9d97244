#pragma once

#include "kernel/trial/TrialView.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bl {

// The input record of a trial a page hosted: every input the page gave the trial, one line
// each, in the order given, with the oracle's draws each input took. Played again through the
// trial (PlayInputRecord) it gives the same log byte for byte, so a log handed in with its
// record is proven by it: study import requires the log the record makes.
//
// The text, LF after each line:
//   boundary-lab inputs 1   the first line: the format and its version
//   open MS                 the page showed the trial
//   advance MS              an animation frame that delivered ticks (frames that delivered
//                           none change nothing and are left out)
//   wheel MS N              N wheel notches over the picture, up positive (-1000000..1000000)
//   click MS CONTROL        a click on hatch, continue, setBoundary, submit or start (or
//                           green, red: the page forwards none of these)
//   close MS                the page went before the trial ended
//   draw R                  an oracle draw in [0, 1), taken by the input line above it
// MS is the page's clock as the trial took it: milliseconds since the page opened the trial,
// never less than the line before, written as the shortest decimal that reads back as the same
// double (12.5, 1033.3000000000002); R the shortest that reads back as the same single-precision
// number. An input the trial did not take (before it opened, after it ended) is not recorded.

inline constexpr std::string_view kInputRecordFirstLine = "boundary-lab inputs 1";
// More than any page's event carries: a record asking more is no page's.
inline constexpr int kMaxRecordNotches = 1'000'000;
// The page's clock never runs this long in a trial (48 hours): a later time is no page's, and
// playing it would deliver billions of ticks.
inline constexpr double kMaxRecordMs = 48.0 * 3600.0 * 1000.0;

enum class PageInputKind { Open, Advance, Wheel, Click, Close };

struct PageInput {
    PageInputKind kind = PageInputKind::Open;
    double ms = 0.0;
    int notches = 0;                   // a wheel input's
    Control control = Control::Hatch;  // a click's
    std::vector<float> draws;          // the oracle's draws the input took, in order
    int line = 0;                      // its line in the record, from 1
};

// Writes a record as a trial takes its inputs.
class InputRecordWriter {
  public:
    InputRecordWriter();

    // Starts an input's line; returns where it starts, for Drop.
    std::size_t Begin(PageInputKind kind, double ms, int notches = 0,
                      Control control = Control::Hatch);
    // A draw the input being recorded took.
    void Draw(float draw);
    // Takes back the input begun at `mark` and everything after it (a frame that delivered no
    // tick).
    void Drop(std::size_t mark) { text_.resize(mark); }
    std::size_t size() const { return text_.size(); }

    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// Reads a record an input at a time, each with the draws it took: a record as long as the page
// made it is played without being held as inputs whole. A line that is no input of this
// format, a time that goes back or is out of range, or a draw with no input before it is a
// RuntimeError naming the line ("input record, line 7: ..."); so is a first line that is not
// the format's, when the reader is made.
class InputRecordReader {
  public:
    explicit InputRecordReader(std::string_view text);
    // The next input, nullopt past the last.
    std::optional<PageInput> Next();

  private:
    std::optional<std::string_view> Line();
    [[noreturn]] void Fail(const std::string& why) const;

    std::string_view text_;
    std::size_t at_ = 0;
    int number_ = 0;     // of the line read last
    double last_ = 0.0;  // the time of the input read last
};

// The shortest decimal that reads back as `value` (a double; a float's as a float): the
// record's numbers.
std::string ShortestDecimal(double value);
std::string ShortestDecimal(float value);

// The first line (from 1, lines ended by LF) where two texts differ; 0 when they are the same.
int FirstDifferentLine(std::string_view a, std::string_view b);

// The controls by the names a page gives them: "hatch", "continue", "setBoundary", "submit",
// "start", "green", "red"; nullopt for any other.
std::optional<Control> ControlNamed(std::string_view name);
const char* ControlName(Control control);

}  // namespace bl
