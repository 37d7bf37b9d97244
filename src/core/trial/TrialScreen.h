#pragma once

#include "kernel/trial/TrialView.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace bl {

// A trial's screen on the desktop: the kernel's view, with the stimulus pictures as files of
// the picture folder. The trial windows implement it, the simulation and the tests fake it.
class TrialScreen {
  public:
    virtual ~TrialScreen() = default;

    virtual void SetVisible(Control control, bool visible) = 0;
    virtual void SetEnabled(Control control, bool enabled) = 0;
    // Loads the picture file into the picture box; throws when it cannot be loaded.
    virtual void LoadPicture(const QString& path) = 0;
    // The guarded hit test of a wheel call: the picture box is visible and the screen point
    // lies in its window rectangle, edges included.
    virtual bool PointOverPicture(int32_t x, int32_t y) = 0;
    // Whether LoadPicture does anything with its path: a simulation that checks no pictures
    // is not given one to build.
    virtual bool LoadsPictures() const { return true; }
    // Pictures that may be shown next: a window may decode them ahead. A view that does not
    // (a simulation's) says so, and is not given their paths.
    virtual bool DecodesAhead() const { return false; }
    virtual void PrefetchPictures(const QStringList& /*paths*/) {}
    // Closes the trial's window; the window then calls the controller's Finish.
    virtual void EndTrial() = 0;
};

// A screen that shows nothing and finds the pointer over the picture: for reading a replay
// script as a trial would, without a window.
class NullTrialScreen : public TrialScreen {
  public:
    void SetVisible(Control, bool) override {}
    void SetEnabled(Control, bool) override {}
    void LoadPicture(const QString&) override {}
    bool PointOverPicture(int32_t, int32_t) override { return true; }
    void EndTrial() override {}
};

// The kernel's view of a desktop screen: a value text's picture is the file
// StimulusPicturePath(pictureFolder, valueText).
class PictureFilesView : public TrialView {
  public:
    PictureFilesView(TrialScreen& screen, QString pictureFolder)
        : screen_(screen), pictureFolder_(std::move(pictureFolder)) {}

    void SetVisible(Control control, bool visible) override {
        screen_.SetVisible(control, visible);
    }
    void SetEnabled(Control control, bool enabled) override {
        screen_.SetEnabled(control, enabled);
    }
    void ShowPicture(const std::string& valueText) override;
    bool PointOverPicture(int32_t x, int32_t y) override { return screen_.PointOverPicture(x, y); }
    bool ShowsPictures() const override { return screen_.LoadsPictures(); }
    bool DecodesAhead() const override { return screen_.DecodesAhead(); }
    void PrefetchPictures(const std::vector<std::string>& valueTexts) override;
    void EndTrial() override { screen_.EndTrial(); }

  private:
    TrialScreen& screen_;
    QString pictureFolder_;
};

}  // namespace bl
