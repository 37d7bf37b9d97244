#pragma once

// The kernel's number texts, and what the desktop adds to them: the format of the user's
// regional settings and the conversions of Qt's texts.

#include "kernel/common/NumberText.h"

#include <QByteArrayView>
#include <QLocale>
#include <QString>

namespace bl {

// The decimal point and minus sign of a locale's regional settings.
NumberFormat NumberFormatOf(const QLocale& locale);

inline double LeadingNumber(QByteArrayView text) {
    return LeadingNumber(std::string_view(text.data(), static_cast<std::size_t>(text.size())));
}
inline double LeadingNumber(const std::string& text) {  // neither view is the better match
    return LeadingNumber(std::string_view(text));
}
inline float ToSingle(double value, const QString& where) {
    return ToSingle(value, where.toStdString());
}
inline int16_t FloorToInt16(double value, const QString& where) {
    return FloorToInt16(value, where.toStdString());
}
inline int16_t RoundToInt16(double value, const QString& where) {
    return RoundToInt16(value, where.toStdString());
}
inline int32_t RoundToInt32(double value, const QString& where) {
    return RoundToInt32(value, where.toStdString());
}

}  // namespace bl
