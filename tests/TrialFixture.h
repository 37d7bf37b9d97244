#pragma once

#include "core/common/NumberText.h"
#include "core/trial/TrialEnvironment.h"

#include "DesktopTrials.h"
#include "TestSupport.h"
#include "kernel/FakeView.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdlib>
#include <deque>
#include <memory>

namespace bl::test {

// What the tests of both trial controllers share: an experiment folder of their own, a clock that
// moves only when told, oracle draws given in advance, a fake view and the trial under test.
template <typename Trial>
class TrialFixture : public ::testing::Test {
  protected:
    static constexpr int kNotch = 120;

    TrialFixture() { MakeTrial(NumberFormat::English()); }

    // A new trial under `format`, replacing the one under test.
    void MakeTrial(const NumberFormat& format) {
        TrialEnvironment environment{dir.path(),
                                     format,
                                     &clock,
                                     [this] {
                                         const float r = draws.empty() ? 0.5f : draws.front();
                                         if (!draws.empty()) {
                                             draws.pop_front();
                                         }
                                         return r;
                                     },
                                     {},
                                     {}};
        environment.inputs = &inputs;
        trial = std::make_unique<Trial>(view, std::move(environment));
    }
    static NumberFormat German() {
        return NumberFormatOf(QLocale(QLocale::German, QLocale::Germany));
    }

    // Wheel notches over the picture: away from the subject for positive counts.
    void Wheel(int notches) {
        for (int i = 0; i < std::abs(notches); ++i) {
            trial->MouseWheel(0, notches > 0 ? kNotch : -kNotch, 5, 5);
        }
    }
    QStringList LogLines(const char* name) const {
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(ReadFile(path).endsWith("\r\n")) << name << " does not end with a line end";
        return ReadLogLines(path);
    }
    // The picture of a value text, as the trial asks its view for it.
    static std::string Picture(const char* text) { return text; }

    QTemporaryDir dir;
    ManualCounter clock;
    std::deque<float> draws;  // 0.5 once they run out
    FakeView view;
    ProtectedInputs inputs;  // the run's, as a desktop run hands them to its trials
    std::unique_ptr<Trial> trial;
};

}  // namespace bl::test
