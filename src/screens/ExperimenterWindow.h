#pragma once

#include <QWidget>

class QCloseEvent;
class QPlainTextEdit;
class QPushButton;
class QScreen;

namespace bl {

// The experimenter's status window: the run as it goes (the trial under way, how each trial
// ended, every file written), in plain text. While the run goes on it ignores close requests;
// once the run has ended, Close (or the title bar) closes it, and `closed` is emitted.
class ExperimenterWindow : public QWidget {
    Q_OBJECT

  public:
    ExperimenterWindow();

    // Shows `text`; the same text again changes nothing on screen.
    void SetText(const QString& text);
    QString text() const;
    // The run has ended: Close is offered.
    void SetRunEnded();
    bool runEnded() const { return runEnded_; }
    // Puts the window at the top-left quarter of `screen`.
    void PlaceOn(QScreen* screen);
    QPushButton* closeButton() const { return closeButton_; }

  Q_SIGNALS:
    void closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QPlainTextEdit* text_;
    QPushButton* closeButton_;
    bool runEnded_ = false;
    bool fontSet_ = false;
};

}  // namespace bl
