/*
 * Reports on stderr how long after its first call the program first reached each stage, if the
 * environment asks for it.
 */
#include "core/common/StartupTimes.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace bl {

void MarkStartup(const char* stage) {
    static const bool wanted = qEnvironmentVariableIsSet("BL_STARTUP_TIMES");
    static QElapsedTimer since = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    if (!wanted) {
        return;
    }
    static std::mutex lock;
    static std::set<std::string> reached;
    // Held over the insert and the print, so two threads reaching one stage together still print
    // it once.
    const std::lock_guard<std::mutex> guard(lock);
    if (reached.insert(stage).second) {
        std::fprintf(stderr, "boundary-lab: startup %s at %.2f ms\n", stage,
                     static_cast<double>(since.nsecsElapsed()) / 1e6);
    }
}

}  // namespace bl
