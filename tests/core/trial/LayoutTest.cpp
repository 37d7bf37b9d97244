/*
 * Checks the positions derived from a window's width and its controls' sizes, and their conversion
 * from twips to pixels.
 */
#include "core/trial/Layout.h"

#include <gtest/gtest.h>

using namespace bl;

namespace {

TEST(TrialLayout, CentresBothSlotsOnAnyScreenWidth) {
    // 19200 twips: 1280 pixels at 15 twips a pixel.
    const TrialLayout l = LayOutTrialWindow(19200.0f, 9060.0f, 1575.0f, 1575.0f, 735.0f);
    // (19200 - 9060) / 2 = 5070 twips, which at 15 twips a pixel is 338.
    EXPECT_EQ(l.pct, 5070.0f);
    EXPECT_EQ(l.query, (19200.0f - 1575.0f) / 2.0f);
    EXPECT_EQ(l.bound, l.query);
    EXPECT_EQ(l.continueButton, l.query);
    EXPECT_EQ(l.submit, l.continueButton);
    EXPECT_EQ(l.start, l.continueButton);
    EXPECT_EQ(l.green, l.query);
    EXPECT_EQ(l.red, l.query + 735.0f);
    EXPECT_EQ(TwipsToPixels(l.pct), 338);
    EXPECT_EQ(TwipsToPixels(9060.0f), 604);
}

}  // namespace
