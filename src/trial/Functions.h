#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace bl {

// The third argument of Min3 and Max3 with this bit pattern (-999 as a single) is absent.
inline constexpr float kAbsentValue = -999.0f;

float Min3(float a, float b, float c);
float Max3(float a, float b, float c);

// One wheel call's step of the stimulus value: banded by the size of the rotation, guarded
// at +-7.99 and clamped to [-8, 8]. Both trial screens pass scale 10.
float StepValue(int32_t rotation, float value, int16_t scale);

// The parts of a stimulus picture's name that each trial screen holds.
inline constexpr const char* kPictureFolder = "\\images\\w_";
inline constexpr const char* kPictureExt = ".jpg";

// A file name from a script, appended to the program's folder with nothing in between.
// Names written for the original platform use "\" as the separator; on a platform whose
// separator is "/" every "\" is taken as a separator.
QString ProgramFilePath(const QString& programFolder, const QByteArray& name);

// programFolder + "\images\w_" + text + ".jpg", with the platform's separators.
QString StimulusPicturePath(const QString& programFolder, const QString& valueText);

}  // namespace bl
