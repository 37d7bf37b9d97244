#pragma once

#include "core/common/NumberText.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The lines of the active and passive trial logs, each in its exact text.
namespace bl::loglines {

QString Start();
QString Submit();
QString End();

// The six header lines of an active trial log: start, x, epsilon, Nq, Nmaxblock, delta.
QStringList ActiveHeader(float x, float epsilon, int16_t nq, int16_t nmaxblock, float delta,
                         const NumberFormat& format);

QString ActiveScroll(const QString& valueText, int32_t tickCount, int32_t elapsedMs);
// label: true for green ("0"), false for red ("1").
QString ActiveQuery(const QString& valueText, bool green, int32_t tickCount, int32_t elapsedMs);
QString ActiveBoundary(const QString& valueText, int32_t tickCount, int32_t elapsedMs);

QString PassiveNmaxblock(double nmaxblock);
QString PassiveDelta(float delta, const NumberFormat& format);
QString PassiveScroll(const QString& valueText, int32_t elapsedMs);
QString PassiveContinue(int32_t elapsedMs);
QString PassiveBoundary(const QString& valueText, int32_t elapsedMs);

}  // namespace bl::loglines
