#include "core/common/StartupTimes.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdio>

namespace bl {

void MarkStartup(const char* stage) {
    static const bool wanted = qEnvironmentVariableIsSet("BL_STARTUP_TIMES");
    static QElapsedTimer since = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    if (wanted) {
        std::fprintf(stderr, "boundary-lab: startup %s at %.2f ms\n", stage,
                     static_cast<double>(since.nsecsElapsed()) / 1e6);
    }
}

}  // namespace bl
