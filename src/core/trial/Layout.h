#pragma once

#include <QRect>

namespace bl {

// Twips, the unit of the screens' design: 1440 to the inch, 15 to a logical pixel.
inline constexpr float kTwipsPerPixel = 15.0f;

int TwipsToPixels(float twips);

// A design rectangle in twips, in logical pixels.
QRect TwipsRect(int left, int top, int width, int height);

// The left edges that a trial window sets as it opens, in twips, for a screen `screenWidth`
// twips wide: the picture and both button slots centred, the indicators side by side under
// the upper slot's left edge.
struct TrialLayout {
    float picture = 0;
    float hatch = 0;
    float continueButton = 0;
    float setBoundary = 0;
    float submit = 0;
    float start = 0;
    float green = 0;
    float red = 0;
};

TrialLayout LayOutTrialWindow(float screenWidth, float pictureWidth, float hatchWidth,
                              float continueWidth, float greenWidth);

}  // namespace bl
