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
    const auto readsBack = [value](const std::string& text) {
        const ParsedDecimal parsed = ParseDecimal(text);
        return !parsed.outOfRange && static_cast<Number>(parsed.value) == value;
    };
    for (int decimals = 0; decimals <= 40; ++decimals) {
        std::string text = PrintDecimal(value, DecimalNotation::Fixed, decimals);
        if (readsBack(text)) {
            return text;
        }
    }
    for (int digits = 1; digits < 17; ++digits) {
        std::string text = PrintDecimal(value, DecimalNotation::General, digits);
        if (readsBack(text)) {
            return text;
        }
    }
    return PrintDecimal(value, DecimalNotation::General, 17);
}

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
    return at == word.size();
}

}  // namespace

std::string ShortestDecimal(double value) {
    return Shortest(value);
}

std::string ShortestDecimal(float value) {
    return Shortest(value);
}

InputRecordWriter::InputRecordWriter() : text_(kInputRecordFirstLine) {
    text_ += '\n';
}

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

void InputRecordWriter::Draw(float draw) {
    text_ += "draw ";
    text_ += ShortestDecimal(draw);
    text_ += '\n';
}

std::vector<PageInput> ReadInputRecord(std::string_view text) {
    std::vector<PageInput> inputs;
    int number = 0;
    std::size_t at = 0;
    double last = 0.0;
    const auto fail = [&number](const std::string& why) {
        throw RuntimeError(ErrorKind::InvalidArgument,
                           Cat("input record, line ", number, ": ", why));
    };
    while (at < text.size()) {
        ++number;
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            fail("the line is not ended by LF (is the record cut off?)");
        }
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (number == 1) {
            if (line != kInputRecordFirstLine) {
                fail(Cat("\"", Excerpt(line), "\" is not \"", kInputRecordFirstLine, "\"."));
            }
            continue;
        }
        const std::vector<std::string_view> words = Words(line);
        const std::string_view word = words[0];
        if (word == "draw") {
            if (inputs.empty()) {
                fail("a draw before any input.");
            }
            if (words.size() != 2 || !IsDecimalWord(words[1], false)) {
                fail(Cat("\"", Excerpt(line), "\" is not \"draw R\"."));
            }
            const ParsedDecimal parsed = ParseDecimal(words[1]);
            const float draw = static_cast<float>(parsed.value);
            if (parsed.outOfRange || !(draw >= 0.0f && draw < 1.0f)) {
                fail(Cat("the draw ", Excerpt(words[1]), " is not in [0, 1)."));
            }
            inputs.back().draws.push_back(draw);
            continue;
        }
        const std::optional<PageInputKind> kind = KindOfWord(word);
        if (!kind) {
            fail(Cat("\"", Excerpt(word),
                     "\" is no input (open, advance, wheel, click, close, "
                     "draw)."));
        }
        const std::size_t wanted =
            (*kind == PageInputKind::Wheel || *kind == PageInputKind::Click) ? 3 : 2;
        if (words.size() != wanted) {
            fail(Cat("\"", Excerpt(line), "\" does not hold ", wanted - 1, " word",
                     wanted == 2 ? "" : "s", " after \"", word, "\"."));
        }
        PageInput input;
        input.kind = *kind;
        input.line = number;
        if (!IsDecimalWord(words[1], false)) {
            fail(Cat("\"", Excerpt(words[1]), "\" is not a time in milliseconds."));
        }
        const ParsedDecimal ms = ParseDecimal(words[1]);
        if (ms.outOfRange || !(ms.value <= kMaxRecordMs)) {
            fail(Cat("the time ", Excerpt(words[1]),
                     " ms is past the 48 hours a trial can "
                     "last."));
        }
        if (ms.value < last) {
            fail(Cat("the time ", Excerpt(words[1]),
                     " ms goes back (the line before: ", ShortestDecimal(last), " ms)."));
        }
        last = input.ms = ms.value;
        if (*kind == PageInputKind::Wheel) {
            const std::string_view n = words[2];
            if (!IsDecimalWord(n, true) || n.find_first_of(".eE") != std::string_view::npos ||
                n.size() > 8 || std::abs(std::stol(std::string(n))) > kMaxRecordNotches) {
                fail(Cat("\"", Excerpt(n), "\" is not a count of wheel notches (-",
                         kMaxRecordNotches, " to ", kMaxRecordNotches, ")."));
            }
            input.notches = static_cast<int>(std::stol(std::string(n)));
        } else if (*kind == PageInputKind::Click) {
            const std::optional<Control> control = ControlNamed(words[2]);
            if (!control) {
                fail(Cat("\"", Excerpt(words[2]),
                         "\" is no control (hatch, continue, "
                         "setBoundary, submit, start, green, red)."));
            }
            input.control = *control;
        }
        inputs.push_back(std::move(input));
    }
    if (number == 0) {
        ++number;
        fail(Cat("the record is empty: its first line is \"", kInputRecordFirstLine, "\"."));
    }
    return inputs;
}

int FirstDifferentLine(std::string_view a, std::string_view b) {
    int line = 1;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            return line;
        }
        line += a[i] == '\n' ? 1 : 0;
    }
    return a.size() == b.size() ? 0 : line;
}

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
