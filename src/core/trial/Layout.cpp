#include "core/trial/Layout.h"

#include <cmath>

namespace bl {

int TwipsToPixels(float twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

QRect TwipsRect(int left, int top, int width, int height) {
    return {TwipsToPixels(static_cast<float>(left)), TwipsToPixels(static_cast<float>(top)),
            TwipsToPixels(static_cast<float>(width)), TwipsToPixels(static_cast<float>(height))};
}

TrialLayout LayOutTrialWindow(float screenWidth, float pictureWidth, float hatchWidth,
                              float continueWidth, float greenWidth) {
    TrialLayout l;
    l.picture = (screenWidth - pictureWidth) / 2.0f;
    l.hatch = (screenWidth - hatchWidth) / 2.0f;
    l.continueButton = (screenWidth - continueWidth) / 2.0f;
    l.setBoundary = l.hatch;
    l.submit = l.continueButton;
    l.start = l.continueButton;
    l.green = l.hatch;
    l.red = l.green + greenWidth;
    return l;
}

}  // namespace bl
