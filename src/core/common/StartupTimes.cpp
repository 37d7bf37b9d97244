#include "core/common/StartupTimes.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace bl {

namespace {

// The stages said so far, each said once: startup may reach one on several threads.
struct Reached {
    std::mutex lock;
    std::set<std::string> stages;
};

}  // namespace

void MarkStartup(const char* stage) {
    static const bool wanted = qEnvironmentVariableIsSet("BL_STARTUP_TIMES");
    static const QElapsedTimer since = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    if (!wanted) {
        return;
    }
    static Reached reached;
    const std::lock_guard<std::mutex> guard(reached.lock);
    if (reached.stages.insert(stage).second) {
        std::fprintf(stderr, "boundary-lab: startup %s at %.2f ms\n", stage,
                     static_cast<double>(since.nsecsElapsed()) / 1e6);
    }
}

}  // namespace bl
