/*
 * Builds trial log lines as fields separated by single spaces. Header numbers are turned into text
 * here, while the event lines take their value as text the caller has already formatted. Lines
 * carry no line end.
 */
#include "core/logs/LogLines.h"

namespace bl::loglines {

namespace {

// A flag marks the first field, rather than a test for an empty line, so an empty field still
// keeps its separator and the later fields keep their positions.
QString Join(std::initializer_list<QString> fields) {
    QString line;
    bool first = true;
    for (const QString& field : fields) {
        if (!first) {
            line += QLatin1Char(' ');
        }
        line += field;
        first = false;
    }
    return line;
}

QString Int(int32_t value) {
    return QString::number(value);
}

}  // namespace

QString Start() {
    return QStringLiteral("start");
}
QString Submit() {
    return QStringLiteral("submit");
}
QString End() {
    return QStringLiteral("end");
}

// The single values follow `format`; the two integers do not depend on it.
QStringList ActiveHeader(float x, float epsilon, int16_t nq, int16_t nmaxblock, float delta,
                         const NumberFormat& format) {
    return {Start(),
            Join({QStringLiteral("x"), QString::fromStdString(SingleText(x, format))}),
            Join({QStringLiteral("epsilon"), QString::fromStdString(SingleText(epsilon, format))}),
            Join({QStringLiteral("Nq"), Int(nq)}),
            Join({QStringLiteral("Nmaxblock"), Int(nmaxblock)}),
            Join({QStringLiteral("delta"), QString::fromStdString(SingleText(delta, format))})};
}

QString ActiveScroll(const QString& valueText, int32_t tickCount, int32_t elapsedMs) {
    return Join({QStringLiteral("scroll"), valueText, Int(tickCount), Int(elapsedMs)});
}

// The answer stands between the value and the times: value "0.5", green, tick count 1200 and 300
// ms elapsed give "query 0.5 0 1200 300".
QString ActiveQuery(const QString& valueText, bool green, int32_t tickCount, int32_t elapsedMs) {
    return Join({QStringLiteral("query"), valueText,
                 green ? QStringLiteral("0") : QStringLiteral("1"), Int(tickCount),
                 Int(elapsedMs)});
}

QString ActiveBoundary(const QString& valueText, int32_t tickCount, int32_t elapsedMs) {
    return Join({QStringLiteral("boundary"), valueText, Int(tickCount), Int(elapsedMs)});
}

// Takes a double and no number format, unlike the active header's int16_t.
QString PassiveNmaxblock(double nmaxblock) {
    return Join({QStringLiteral("Nmaxblock"), QString::fromStdString(WholeText(nmaxblock))});
}

QString PassiveDelta(float delta, const NumberFormat& format) {
    return Join({QStringLiteral("delta"), QString::fromStdString(SingleText(delta, format))});
}

// Passive lines carry no tick count, so the elapsed time is the third word here but the fourth in
// an active scroll line.
QString PassiveScroll(const QString& valueText, int32_t elapsedMs) {
    return Join({QStringLiteral("scroll"), valueText, Int(elapsedMs)});
}

QString PassiveContinue(int32_t elapsedMs) {
    return Join({QStringLiteral("continue"), Int(elapsedMs)});
}

QString PassiveBoundary(const QString& valueText, int32_t elapsedMs) {
    return Join({QStringLiteral("boundary"), valueText, Int(elapsedMs)});
}

}  // namespace bl::loglines
