/*
 * Builds the start window, where a script path is typed or picked, and starts the experiment with
 * it. Start hands the path and the window itself to RunExperiment. The other methods move the
 * window out of the way and back, show trials and messages, and end the program, using the
 * environment and trial screen kept from the constructor.
 */
#include "experiment/FrmWelcome.h"

#include "active/FrmActive.h"
#include "experiment/Dialogs.h"
#include "experiment/Fatal.h"
#include "passive/FrmPassive.h"
#include "trial/Layout.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <memory>

namespace bl {

FrmWelcome::FrmWelcome(TrialEnvironment environment, QScreen* trialScreen)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint),
      env_(std::move(environment)),
      trialScreen_(trialScreen) {
    setWindowTitle(QStringLiteral("Subject Testing"));
    setFixedSize(TwipsToPixels(5220), TwipsToPixels(1635));

    label1_ = new QLabel(QStringLiteral("File Path"), this);
    label1_->setGeometry(TwipsRect(120, 120, 855, 255));
    text1_ = new QLineEdit(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setGeometry(TwipsRect(120, 480, 4935, 285));
    cmdOpen_ = new QPushButton(QStringLiteral("Open"), this);
    cmdOpen_->setGeometry(TwipsRect(3000, 960, 735, 495));
    cmdStart_ = new QPushButton(QStringLiteral("Start"), this);
    cmdStart_->setGeometry(TwipsRect(3840, 960, 1215, 495));

    connect(cmdOpen_, &QPushButton::clicked, this, &FrmWelcome::OpenClicked);
    connect(cmdStart_, &QPushButton::clicked, this, &FrmWelcome::StartClicked);
}

void FrmWelcome::OpenClicked() {
    const QString path = AskScriptFileName(this);
    // An empty answer leaves the path already in the box.
    if (!path.isEmpty()) {
        text1_->setText(path);
    }
}

void FrmWelcome::StartClicked() {
    RunExperiment(text1_->text(), *this);
}

void FrmWelcome::MoveStartScreenAway() {
    // Saved before the move for RestoreStartScreen. A second call without a restore between them
    // would save the moved position instead.
    placeBeforeRun_ = pos();
    QScreen* own = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const QRect area = own->geometry();
    // The top left corner goes just past the bottom right of the window's own screen: to (1920,
    // 1080) on a 1920 by 1080 screen at the origin.
    move(area.x() + area.width(), area.y() + area.height());
}

void FrmWelcome::RestoreStartScreen() {
    move(placeBeforeRun_);
}

void FrmWelcome::ShowTrialScreen(bool active) {
    // Each trial gets a new window; it is gone once its modal loop has returned.
    const auto run = [this](auto form) {
        form->Load(CurrentTrialParameters());
        form->RunModal();
    };
    if (active) {
        run(std::make_unique<FrmActive>(env_, trialScreen_, this));
    } else {
        run(std::make_unique<FrmPassive>(env_, trialScreen_, this));
    }
}

void FrmWelcome::ShowMessage(const QString& text) {
    ShowMessageBox(text, trialScreen_);
}

void FrmWelcome::ShowNoTrials(const QString& text) {
    if (!ErrorWindowEnabled()) {
        // The two-argument form of arg fills both places in one pass, so a "%2" inside the text is
        // not replaced by the path.
        EndWithMessage(QStringLiteral("%1 (%2)").arg(text, text1_->text()), kExitRunTimeError);
    }
    ShowMessage(text);
}

void FrmWelcome::EndProgram() {
    // A handler, when set, takes over the ending entirely: the window is not closed and the
    // application is not told to quit here.
    if (endHandler_) {
        endHandler_();
        return;
    }
    close();
    QApplication::quit();
}

}  // namespace bl
