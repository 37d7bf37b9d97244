#pragma once

#include "kernel/common/NumberText.h"

#include <cstdint>
#include <string>
#include <vector>

// The lines of the active and passive trial logs, each in its exact text (UTF-8), spelled
// with the names of the log format (LogFormat.h): its event words and header keys.
namespace bl::loglines {

std::string Start();
std::string Submit();
std::string End();

// The six header lines of an active trial log: start, x, epsilon, Nq, Nmaxblock, delta.
std::vector<std::string> ActiveHeader(float x, float epsilon, int16_t nq, int16_t nmaxblock,
                                      float delta, const NumberFormat& format);

std::string ActiveScroll(const std::string& valueText, int32_t tickCount, int32_t elapsedMs);
// label: true for green ("0"), false for red ("1").
std::string ActiveQuery(const std::string& valueText, bool green, int32_t tickCount,
                        int32_t elapsedMs);
std::string ActiveBoundary(const std::string& valueText, int32_t tickCount, int32_t elapsedMs);

std::string PassiveNmaxblock(double nmaxblock);
std::string PassiveDelta(float delta, const NumberFormat& format);
std::string PassiveScroll(const std::string& valueText, int32_t elapsedMs);
std::string PassiveContinue(int32_t elapsedMs);
std::string PassiveBoundary(const std::string& valueText, int32_t elapsedMs);

}  // namespace bl::loglines
