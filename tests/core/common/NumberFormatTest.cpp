#include "core/common/NumberText.h"

#include <gtest/gtest.h>

using namespace bl;

namespace {

TEST(NumberFormat, TakesSeparatorAndSignFromTheLocale) {
    const NumberFormat de = NumberFormatOf(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.decimalPoint, ",");
    EXPECT_EQ(ValueText(-1.25, de), "-1,25");
    const NumberFormat us = NumberFormatOf(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.decimalPoint, ".");
    // A sign of more than one byte in UTF-8 (U+2212 MINUS SIGN) is written whole.
    const NumberFormat minus{",", "\u2212"};
    EXPECT_EQ(QString::fromStdString(ValueText(-0.5, minus)), QStringLiteral("\u22120,50"));
}

}  // namespace
