/*
 * Builds the text of a trial's log lines from values the caller passes in, keeping no state
 * between calls. Event lines and header lines alike begin with a word taken from the log format's
 * tables, and Join sets the fields behind it. The readers find a field by its position among
 * single spaces, so the order of the fields in each call is itself the format. No line end is
 * added here, as the sink supplies it.
 */
#include "kernel/logs/LogLines.h"

#include "kernel/logs/LogFormat.h"

#include <initializer_list>

namespace bl::loglines {

namespace {

// The fields of a line, a blank between each two.
std::string Join(std::initializer_list<std::string> fields) {
    std::string line;
    for (const std::string& field : fields) {
        // Compares addresses, not texts, so a field equal to the first still gets its blank, and
        // an empty field keeps the later ones in place.
        if (&field != fields.begin()) {
            line += ' ';
        }
        line += field;
    }
    return line;
}

std::string Int(int32_t value) {
    return std::to_string(value);
}

std::string Event(EventKind kind) {
    return EventName(kind);
}

std::string Key(HeaderKey key) {
    return HeaderKeyName(key);
}

}  // namespace

std::string Start() {
    return kStartLine;
}
std::string Submit() {
    return Event(EventKind::Submit);
}
std::string End() {
    return kEndLine;
}

// The order must follow HeaderKey, because HeaderLineIndex computes a line from the key: Nq is 2,
// plus 1 for "start", so it stands at index 3.
std::vector<std::string> ActiveHeader(float x, float epsilon, int16_t nq, int16_t nmaxblock,
                                      float delta, const NumberFormat& format) {
    return {Start(),
            Join({Key(HeaderKey::X), SingleText(x, format)}),
            Join({Key(HeaderKey::Epsilon), SingleText(epsilon, format)}),
            Join({Key(HeaderKey::Nq), Int(nq)}),
            Join({Key(HeaderKey::Nmaxblock), Int(nmaxblock)}),
            Join({Key(HeaderKey::Delta), SingleText(delta, format)})};
}

std::string ActiveScroll(const std::string& valueText, int32_t tickCount, int32_t elapsedMs) {
    return Join({Event(EventKind::Scroll), valueText, Int(tickCount), Int(elapsedMs)});
}

std::string ActiveQuery(const std::string& valueText, bool green, int32_t tickCount,
                        int32_t elapsedMs) {
    // A red answer at "0.5", tick 120, after 2000 ms becomes "query 0.5 1 120 2000".
    return Join(
        {Event(EventKind::Query), valueText, green ? "0" : "1", Int(tickCount), Int(elapsedMs)});
}

std::string ActiveBoundary(const std::string& valueText, int32_t tickCount, int32_t elapsedMs) {
    return Join({Event(EventKind::Boundary), valueText, Int(tickCount), Int(elapsedMs)});
}

std::string PassiveNmaxblock(double nmaxblock) {
    return Join({Key(HeaderKey::Nmaxblock), WholeText(nmaxblock)});
}

std::string PassiveDelta(float delta, const NumberFormat& format) {
    return Join({Key(HeaderKey::Delta), SingleText(delta, format)});
}

// Without a tick count, the third word is the time, where an active scroll has its tick.
std::string PassiveScroll(const std::string& valueText, int32_t elapsedMs) {
    return Join({Event(EventKind::Scroll), valueText, Int(elapsedMs)});
}

std::string PassiveContinue(int32_t elapsedMs) {
    return Join({Event(EventKind::Continue), Int(elapsedMs)});
}

std::string PassiveBoundary(const std::string& valueText, int32_t elapsedMs) {
    return Join({Event(EventKind::Boundary), valueText, Int(elapsedMs)});
}

}  // namespace bl::loglines
