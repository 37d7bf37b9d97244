/*
 * Converts design measures in twips to whole logical pixels, each rounded on its own to the
 * nearest, halves away from zero.
 */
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

}  // namespace bl
