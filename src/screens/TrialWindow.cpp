#include "screens/TrialWindow.h"

#include "core/common/StartupTimes.h"
#include "core/trial/FilePaths.h"
#include "core/trial/Layout.h"
#include "screens/FatalErrors.h"
#include "screens/StimulusPicture.h"
#include "screens/WheelRouter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopeGuard>

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

// The indicator pictures live in a static library, whose resources must be registered by hand.
static void InitIndicatorResources() {
    Q_INIT_RESOURCE(indicators);
}

namespace bl {

TrialWindow::TrialWindow(TrialKind kind, TrialEnvironment environment, QScreen* screen,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      env_(std::move(environment)),
      screen_(screen ? screen : QGuiApplication::primaryScreen()),
      pictureDesignWidth_(WindowDesignOf(kind).pictureWidth),
      trial_(kind, *this, env_) {
    const WindowDesign& design = WindowDesignOf(kind);
    InitIndicatorResources();
    setWindowTitle(QLatin1String(design.caption));
    setModal(true);
    setAutoFillBackground(true);

    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("picture"));
    picture_->setGeometry(TwipsRect(design.pictureLeft, design.pictureTop, design.pictureWidth,
                                    design.pictureHeight));
    picture_->setFocusPolicy(Qt::TabFocus);

    for (const ControlDesign& d : design.controls) {
        QWidget* widget = nullptr;
        if (d.caption != nullptr) {
            auto* button = new QPushButton(QString::fromLatin1(d.caption), this);
            button->setAutoDefault(false);
            widget = button;
        } else {
            auto* label = new QLabel(this);
            label->setPixmap(QPixmap(d.control == Control::Green
                                         ? QStringLiteral(":/indicators/green.xpm")
                                         : QStringLiteral(":/indicators/red.xpm")));
            widget = label;
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            connect(button, &QPushButton::clicked, this,
                    [this, control = d.control] { trial_.Click(control); });
        }
        widget->setGeometry(TwipsRect(d.left, d.top, d.width, d.height));
        widget->setVisible(d.visible);
        widget->setEnabled(d.enabled);
        controls_.insert(d.control, widget);
        designs_.insert(d.control, d);
    }
    std::vector<QWidget*> focusOrder;
    for (Control control : design.tabOrder) {
        focusOrder.push_back(controls_.value(control));
    }
    focusOrder.insert(focusOrder.begin() + design.pictureTabPosition, picture_);
    for (std::size_t i = 1; i < focusOrder.size(); ++i) {
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
    }

    // The decodes ahead begin a moment after the repaint: by then the display server has
    // drawn the picture, which a decode beginning at once slowed (measured on Xvfb: paint to
    // screen 0.75 -> 0.70 ms, wheel to pixel 1.23 -> 0.97-1.13 x a plain window's).
    prefetchTimer_.setSingleShot(true);
    prefetchTimer_.setTimerType(Qt::PreciseTimer);
    prefetchTimer_.setInterval(kDecodeDelayMs);
    connect(&prefetchTimer_, &QTimer::timeout, this, [this] {
        if (prefetchAfterRepaint_) {
            pictures_.Prefetch(*std::exchange(prefetchAfterRepaint_, std::nullopt));
        }
    });

    auto* abort = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q), this);
    abort->setContext(Qt::WindowShortcut);
    connect(abort, &QShortcut::activated, this, [] { EndRunByExperimenter(); });
}

TrialWindow::~TrialWindow() = default;

void TrialWindow::Open(const TrialParameters& parameters) {
    parameters_ = parameters;
    HookAndLayOut(&trial_);
    trial_.Open(parameters);
}

TrialEnd TrialWindow::trialEnd() const {
    const TrialEnd end = trial_.trialEnd();
    return end == TrialEnd::Running ? TrialEnd::ClosedEarly : end;
}

TrialProgress TrialWindow::progress() const {
    TrialProgress p;
    p.estimates = trial_.estimateCount();
    p.block = p.estimates + 1;
    p.answers = trial_.answersShown();
    if (p.estimates > 0 && p.estimates <= EstimateTable::kSize) {
        p.lastEstimate = trial_.estimates().At(p.estimates - 1);
    }
    p.elapsedMs = trial_.elapsedMs();
    return p;
}

void TrialWindow::HookAndLayOut(WheelTarget* target) {
    // The window takes the whole geometry of its screen itself, so it covers the screen with
    // or without a window manager; a window manager is also asked for the full-screen state,
    // so that no panel stays above it.
    setGeometry(screen_->geometry());
    setWindowState(Qt::WindowFullScreen);
    wheelRouter_ = std::make_unique<WheelRouter>(this, target);
    if (windowHandle() != nullptr) {
        windowHandle()->setScreen(screen_);
    }

    const auto width = [this](Control c) { return static_cast<float>(designs_.value(c).width); };
    const float screenWidth = static_cast<float>(screen_->geometry().width()) * kTwipsPerPixel;
    const TrialLayout layout =
        LayOutTrialWindow(screenWidth, static_cast<float>(pictureDesignWidth_),
                          width(Control::Hatch), width(Control::Continue), width(Control::Green));
    const auto place = [](QWidget* widget, float left) {
        if (widget != nullptr) {
            widget->move(TwipsToPixels(left), widget->y());
        }
    };
    place(picture_, layout.picture);
    place(controls_.value(Control::Hatch), layout.hatch);
    place(controls_.value(Control::Continue), layout.continueButton);
    place(controls_.value(Control::SetBoundary), layout.setBoundary);
    place(controls_.value(Control::Submit), layout.submit);
    place(controls_.value(Control::Start), layout.start);
    place(controls_.value(Control::Green), layout.green);
    place(controls_.value(Control::Red), layout.red);
}

QPushButton* TrialWindow::Button(Control control) const {
    return qobject_cast<QPushButton*>(controls_.value(control));
}

QLabel* TrialWindow::Indicator(Control control) const {
    return qobject_cast<QLabel*>(controls_.value(control));
}

void TrialWindow::SetVisible(Control control, bool visible) {
    if (QWidget* widget = controls_.value(control)) {
        widget->setVisible(visible);
    }
}

void TrialWindow::SetEnabled(Control control, bool enabled) {
    if (QWidget* widget = controls_.value(control)) {
        widget->setEnabled(enabled);
    }
}

TrialWindow::Timing TrialWindow::timing() const {
    Timing t;
    t.ticks = ticks().ticksDelivered();
    t.longestTickGapMs = ticks().longestGapMs();
    t.wheelEvents = wheelRouter_ ? wheelRouter_->eventsRouted() : wheelEventsRouted_;
    t.picturesShown = static_cast<int>(showMs_.size());
    t.picturesReady = pictures_.hits();
    t.picturesFromDecodes = pictures_.takenFromDecodes();
    t.picturesReadAtShow = pictures_.readAtShowTime();
    if (!showMs_.empty()) {
        std::vector<double> sorted = showMs_;
        std::sort(sorted.begin(), sorted.end());
        t.medianShowMs = sorted[sorted.size() / 2];
        t.maxShowMs = sorted.back();
    }
    return t;
}

void TrialWindow::ShowPicture(const std::string& valueText) {
    LoadPicture(StimulusPicturePath(env_.PictureFolder(), QString::fromStdString(valueText)));
}

void TrialWindow::LoadPicture(const QString& path) {
    QElapsedTimer shown;
    shown.start();
    const auto measure = qScopeGuard([&] {
        showMs_.push_back(static_cast<double>(shown.nsecsElapsed()) / 1e6);
        shownAtNs_.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
    });
    const QPixmap picture = pictures_.Take(path);
    // A picture without transparency covers its box: its repaint need not paint the window's
    // background beneath first.
    picture_->setAttribute(Qt::WA_OpaquePaintEvent, !picture.hasAlphaChannel());
    picture_->setPixmap(picture);
    picture_->resize(picture.size());  // the box takes the picture's size, keeping left and top
}

bool TrialWindow::PointOverPicture(int32_t x, int32_t y) {
    return picture_->isVisible() && PointInWindow(picture_, x, y);
}

void TrialWindow::EndTrial() {
    // The last picture shown (a replayed row just before the end) reaches the screen before
    // the window goes: painted and flushed now. The log's "end" is written already.
    if (picture_->isVisible()) {
        picture_->repaint();
    }
    done(QDialog::Accepted);
}

namespace {

const QEvent::Type kPrefetchEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

void TrialWindow::PrefetchPictures(const std::vector<std::string>& valueTexts) {
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(valueTexts.size()));
    for (const std::string& text : valueTexts) {
        paths << StimulusPicturePath(env_.PictureFolder(), QString::fromStdString(text));
    }
    PrefetchPaths(paths);
}

void TrialWindow::PrefetchPaths(const QStringList& paths) {
    // When the picture just shown was not ready, the decodes ahead have fallen behind the
    // wheel (a flood of notches, a busy machine): they are asked for at once. Waiting for the
    // repaint would wait behind the notches queued, and each of them would find its picture
    // not ready either.
    if (pictures_.readAtShowTime() + pictures_.takenFromDecodes() != lastMisses_) {
        lastMisses_ = pictures_.readAtShowTime() + pictures_.takenFromDecodes();
        prefetchTimer_.stop();
        prefetchAfterRepaint_.reset();
        pictures_.Prefetch(paths);
        return;
    }
    // Setting the picture posted its repaint request at low priority; an event posted after
    // it at the same priority is handled after it, once the shown picture is painted and
    // flushed, and starts the short wait after which the decodes begin: they never compete
    // with that paint, nor with the display server drawing it.
    prefetchAfterRepaint_ = paths;
    if (!prefetchPosted_) {
        prefetchPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kPrefetchEvent), Qt::LowEventPriority);
    }
}

void TrialWindow::customEvent(QEvent* event) {
    if (event->type() != kPrefetchEvent) {
        QDialog::customEvent(event);
        return;
    }
    prefetchPosted_ = false;
    if (!prefetchTimer_.isActive()) {
        prefetchTimer_.start();
    }
}

void TrialWindow::RunModal(const std::function<void(TrialWindow&)>& shown) {
    QTimer::singleShot(0, this, [this, shown] {
        MarkStartup("trial window up");
        if (shown && !finished_) {
            shown(*this);
        }
    });
    if (!finished_) {
        exec();
    }
}

void TrialWindow::done(int result) {
    if (!finished_) {
        finished_ = true;
        wheelEventsRouted_ = wheelRouter_ ? wheelRouter_->eventsRouted() : 0;
        wheelRouter_.reset();
        trial_.Close();
    }
    QDialog::done(result);
}

void TrialWindow::closeEvent(QCloseEvent* event) {
    if (finished_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    std::fprintf(stderr,
                 "Boundary Lab: a request to close the trial window was ignored; Ctrl+Shift+Q "
                 "ends the run.\n");
    std::fflush(stderr);
}

void TrialWindow::keyPressEvent(QKeyEvent* event) {
    // Escape would reject the dialog; a subject's key press never ends a trial.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace bl
