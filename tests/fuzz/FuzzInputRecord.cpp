// Fuzz target: any bytes as a page's input record, played through an active trial and through
// a passive one, as study import plays what a page hands in. Only run-time errors may come out
// of it.

#include "kernel/browser/BrowserTrial.h"
#include "kernel/common/RuntimeError.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view record(reinterpret_cast<const char*>(data), size);
    bl::BrowserTrialSettings active;
    active.active = {0.25f, 0.1f, 1, 2, 0.5f};
    bl::BrowserTrialSettings passive;
    passive.passive = true;
    passive.replay =
        "x 0.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n"
        "scroll 0.05 3 30\r\nquery 0.05 0 5 50\r\nboundary 0.05 6 60\r\nsubmit\r\nend\r\n";
    passive.replayName = "replay.txt";
    for (const bl::BrowserTrialSettings& settings : {active, passive}) {
        try {
            bl::PlayInputRecord(settings, record);
        } catch (const bl::RuntimeError&) {
            // A record that is no page's ends in a run-time error naming its line.
        }
    }
    return 0;
}
