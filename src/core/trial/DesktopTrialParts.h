#pragma once

#include "core/trial/TickSource.h"
#include "core/trial/TrialEnvironment.h"
#include "core/trial/TrialScreen.h"

#include <utility>

namespace bl {

// What a desktop trial hands its kernel controller, made before it: the screen seen through
// the picture files, and the tick source. A desktop trial inherits it first, so that both
// exist when the controller is constructed on them.
struct DesktopTrialParts {
    DesktopTrialParts(TrialScreen& screen, const TrialEnvironment& environment)
        : pictures(screen, environment.PictureFolder()) {}

    PictureFilesView pictures;
    TickSource tickSource;
};

}  // namespace bl
