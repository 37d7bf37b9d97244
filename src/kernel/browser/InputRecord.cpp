/*
 * Writes a trial's inputs as lines of text and reads them back under strict rules. After a fixed
 * first line, each input has its own line of kind, time and any argument, followed by one line for
 * each oracle draw it took. The writer only appends, while the reader checks the first line when
 * it is made and then returns one input with its draws per call, throwing at the first line it
 * refuses. Numbers are written in a short form that reads back to the same value, which lets two
 * records be compared as text by FirstDifferentLine.
 */
#include "kernel/browser/InputRecord.h"

#include "kernel/common/Decimal.h"
#include "kernel/common/Excerpt.h"
#include "kernel/common/RuntimeError.h"
#include "kernel/common/Text.h"

#include <cmath>

namespace bl {

namespace {

const char* KindWord(PageInputKind kind) {
    switch (kind) {
        case PageInputKind::Open:
            return "open";
        case PageInputKind::Advance:
            return "advance";
        case PageInputKind::Wheel:
            return "wheel";
        case PageInputKind::Click:
            return "click";
        case PageInputKind::Close:
            return "close";
    }
    return "";
}

// Searches through KindWord, so reading and writing share one set of words. The match is exact and
// case-sensitive.
std::optional<PageInputKind> KindOfWord(std::string_view word) {
    for (PageInputKind kind : {PageInputKind::Open, PageInputKind::Advance, PageInputKind::Wheel,
                               PageInputKind::Click, PageInputKind::Close}) {
        if (word == KindWord(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

// Fixed notation first (times read best as 1033.25), the general one where a fixed text
// would need more than a few dozen digits.
template <typename Number>
std::string Shortest(Number value) {
    // Parsed as a double, then narrowed to the number's own type: for a float, "0.1" is enough
    // because it narrows to the same single.
    const auto readsBack = [value](const std::string& text) {
        const ParsedDecimal parsed = ParseDecimal(text);
        return !parsed.outOfRange && static_cast<Number>(parsed.value) == value;
    };
    // Takes the first count of decimals that reads back: 1033.25 fails with none and with one, and
    // passes with two.
    for (int decimals = 0; decimals <= 40; ++decimals) {
        std::string text = PrintDecimal(value, DecimalNotation::Fixed, decimals);
        if (readsBack(text)) {
            return text;
        }
    }
    // Reached by values such as 1e-45f, which is still all zeros at 40 decimals.
    for (int digits = 1; digits < 17; ++digits) {
        std::string text = PrintDecimal(value, DecimalNotation::General, digits);
        if (readsBack(text)) {
            return text;
        }
    }
    // Needs no check, as 17 significant digits identify any finite double.
    return PrintDecimal(value, DecimalNotation::General, 17);
}

// Splits at every single space, so doubled or trailing spaces give empty words: "open 0 " yields
// "open", "0" and "". An empty line yields one empty word, so callers may use words[0] without a
// check. The words are views into the line's text.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at <= line.size()) {
        const std::size_t space = line.find(' ', at);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// digits[.digits][e[+|-]digits], with a leading minus where `signedNumber`.
bool IsDecimalWord(std::string_view word, bool signedNumber) {
    std::size_t at = 0;
    if (signedNumber && at < word.size() && word[at] == '-') {
        ++at;
    }
    // Moves past a run of digits and tells whether there was at least one, which is why ".5", "5."
    // and "1e" are all refused.
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < word.size() && word[at] >= '0' && word[at] <= '9') {
            ++at;
        }
        return at > start;
    };
    if (!digits()) {
        return false;
    }
    if (at < word.size() && word[at] == '.') {
        ++at;
        if (!digits()) {
            return false;
        }
    }
    if (at < word.size() && (word[at] == 'e' || word[at] == 'E')) {
        ++at;
        if (at < word.size() && (word[at] == '+' || word[at] == '-')) {
            ++at;
        }
        if (!digits()) {
            return false;
        }
    }
    // The whole word must be used up: "12ms" stops after the 2 and is refused.
    return at == word.size();
}

}  // namespace

std::string ShortestDecimal(double value) {
    return Shortest(value);
}

// Kept apart from the double form: widened to a double, 0.1f would need many more digits to read
// back.
std::string ShortestDecimal(float value) {
    return Shortest(value);
}

InputRecordWriter::InputRecordWriter() : text_(kInputRecordFirstLine) {
    text_ += '\n';
}

// Returns the position where the new line starts, which BrowserTrial hands to Drop to take the
// line off again. A wheel input reads like "wheel 1033.25 -3"; notches and control are ignored for
// the kinds that have no use for them.
std::size_t InputRecordWriter::Begin(PageInputKind kind, double ms, int notches, Control control) {
    const std::size_t mark = text_.size();
    text_ += KindWord(kind);
    text_ += ' ';
    text_ += ShortestDecimal(ms);
    if (kind == PageInputKind::Wheel) {
        text_ += ' ';
        text_ += std::to_string(notches);
    } else if (kind == PageInputKind::Click) {
        text_ += ' ';
        text_ += ControlName(control);
    }
    text_ += '\n';
    return mark;
}

// Carries no mark of its input; the draw belongs to the input line above it, so Begin must come
// first.
void InputRecordWriter::Draw(float draw) {
    text_ += "draw ";
    text_ += ShortestDecimal(draw);
    text_ += '\n';
}

InputRecordReader::InputRecordReader(std::string_view text) : text_(text) {
    const std::optional<std::string_view> first = Line();
    if (!first) {
        // Line counts a line only when there is one, so for an empty text the number is set by
        // hand for the message.
        number_ = 1;
        Fail(Cat("the record is empty: its first line is \"", kInputRecordFirstLine, "\"."));
    }
    // The comparison is exact, so a first line ended by CR LF is refused for its CR.
    if (*first != kInputRecordFirstLine) {
        Fail(Cat("\"", Excerpt(*first), "\" is not \"", kInputRecordFirstLine, "\"."));
    }
}

// Always throws, so the code after a call to it may rely on the condition just checked. The line
// named is the one Line read last.
void InputRecordReader::Fail(const std::string& why) const {
    throw RuntimeError(ErrorKind::InvalidArgument, Cat("input record, line ", number_, ": ", why));
}

// Gives the next line without its LF, or nothing at the end of the text. The line is counted
// before its ending is checked, so a cut-off last line is reported under its own number.
std::optional<std::string_view> InputRecordReader::Line() {
    if (at_ >= text_.size()) {
        return std::nullopt;
    }
    ++number_;
    const std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) {
        Fail("the line is not ended by LF (is the record cut off?)");
    }
    const std::string_view line = text_.substr(at_, end - at_);
    at_ = end + 1;
    return line;
}

std::optional<PageInput> InputRecordReader::Next() {
    const std::optional<std::string_view> line = Line();
    if (!line) {
        return std::nullopt;
    }
    const std::vector<std::string_view> words = Words(*line);
    const std::string_view word = words[0];
    if (word == "draw") {
        Fail("a draw before any input.");  // every later draw is read with its input
    }
    const std::optional<PageInputKind> kind = KindOfWord(word);
    if (!kind) {
        Fail(
            Cat("\"", Excerpt(word), "\" is no input (open, advance, wheel, click, close, draw)."));
    }
    // The count includes the kind itself: wheel and click have a time and one argument, the others
    // just a time.
    const std::size_t wanted =
        (*kind == PageInputKind::Wheel || *kind == PageInputKind::Click) ? 3 : 2;
    if (words.size() != wanted) {
        Fail(Cat("\"", Excerpt(*line), "\" does not hold ", wanted - 1, " word",
                 wanted == 2 ? "" : "s", " after \"", word, "\"."));
    }
    PageInput input;
    input.kind = *kind;
    input.line = number_;
    if (!IsDecimalWord(words[1], false)) {
        Fail(Cat("\"", Excerpt(words[1]), "\" is not a time in milliseconds."));
    }
    const ParsedDecimal ms = ParseDecimal(words[1]);
    if (ms.outOfRange || !(ms.value <= kMaxRecordMs)) {
        Fail(Cat("the time ", Excerpt(words[1]), " ms is past the 48 hours a trial can last."));
    }
    // Equal times are accepted, since several inputs may fall in the same millisecond.
    if (ms.value < last_) {
        Fail(Cat("the time ", Excerpt(words[1]),
                 " ms goes back (the line before: ", ShortestDecimal(last_), " ms)."));
    }
    last_ = input.ms = ms.value;
    if (*kind == PageInputKind::Wheel) {
        const std::string_view n = words[2];
        // The order of these tests matters. The first two leave only digits with an optional
        // minus, and the limit of 8 characters keeps the value within a long, so std::stol cannot
        // throw when it is reached.
        if (!IsDecimalWord(n, true) || n.find_first_of(".eE") != std::string_view::npos ||
            n.size() > 8 || std::abs(std::stol(std::string(n))) > kMaxRecordNotches) {
            Fail(Cat("\"", Excerpt(n), "\" is not a count of wheel notches (-", kMaxRecordNotches,
                     " to ", kMaxRecordNotches, ")."));
        }
        input.notches = static_cast<int>(std::stol(std::string(n)));
    } else if (*kind == PageInputKind::Click) {
        const std::optional<Control> control = ControlNamed(words[2]);
        if (!control) {
            Fail(Cat("\"", Excerpt(words[2]),
                     "\" is no control (hatch, continue, setBoundary, submit, start, green, "
                     "red)."));
        }
        input.control = *control;
    }
    // The draws the input took follow it.
    for (;;) {
        // Finding the end of the draws means reading one line too far. Position and line number
        // are both put back, so the next call reads that line again and messages still name the
        // right one.
        const std::size_t at = at_;
        const int number = number_;
        const std::optional<std::string_view> next = Line();
        if (!next || next->substr(0, next->find(' ')) != "draw") {
            at_ = at;
            number_ = number;
            break;
        }
        const std::vector<std::string_view> draw = Words(*next);
        if (draw.size() != 2 || !IsDecimalWord(draw[1], false)) {
            Fail(Cat("\"", Excerpt(*next), "\" is not \"draw R\"."));
        }
        const ParsedDecimal parsed = ParseDecimal(draw[1]);
        const float value = static_cast<float>(parsed.value);
        // The range is tested on the single, not on the text's value: 0.99999999 rounds to 1.0f
        // and is refused.
        if (parsed.outOfRange || !(value >= 0.0f && value < 1.0f)) {
            Fail(Cat("the draw ", Excerpt(draw[1]), " is not in [0, 1)."));
        }
        input.draws.push_back(value);
    }
    return input;
}

// Returns 0 for equal texts, otherwise the line, counted from 1, of the first difference. "a\nb\n"
// against "a\nc\n" gives 2.
int FirstDifferentLine(std::string_view a, std::string_view b) {
    int line = 1;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            return line;
        }
        line += a[i] == '\n' ? 1 : 0;
    }
    // One text is the start of the other here, so the difference lies where the shorter one stops:
    // "a\n" against "a\nb\n" gives 2.
    return a.size() == b.size() ? 0 : line;
}

// Compares with the words ControlName writes, so a control recorded by the writer is found again;
// case counts, as in "setBoundary".
std::optional<Control> ControlNamed(std::string_view name) {
    for (Control control : {Control::Hatch, Control::Continue, Control::SetBoundary,
                            Control::Submit, Control::Start, Control::Green, Control::Red}) {
        if (name == ControlName(control)) {
            return control;
        }
    }
    return std::nullopt;
}

const char* ControlName(Control control) {
    switch (control) {
        case Control::Hatch:
            return "hatch";
        case Control::Continue:
            return "continue";
        case Control::SetBoundary:
            return "setBoundary";
        case Control::Submit:
            return "submit";
        case Control::Start:
            return "start";
        case Control::Green:
            return "green";
        case Control::Red:
            return "red";
    }
    return "";
}

}  // namespace bl
