/*
 * Turns a Qt locale's decimal point and minus sign into UTF-8 strings, possibly several bytes
 * long.
 */
#include "core/common/NumberText.h"

namespace bl {

NumberFormat NumberFormatOf(const QLocale& locale) {
    NumberFormat format;
    format.decimalPoint = locale.decimalPoint().toStdString();
    format.negativeSign = locale.negativeSign().toStdString();
    return format;
}

}  // namespace bl
