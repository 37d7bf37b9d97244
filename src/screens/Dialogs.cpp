/*
 * Puts the run's modal dialogs on screen through Qt and answers which screen is meant by an index,
 * a name or a role. The dialog methods block until the person answers and return the result as a
 * plain value. Both findings dialogs share one window builder and differ in whether it offers a
 * start button. The screen functions ask Qt for the current screens at each call, so no list is
 * kept that could go stale when a monitor is plugged in or removed.
 */
#include "screens/Dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <memory>

namespace bl {

void SystemDialogs::ShowMessage(const QString& text, QScreen* screen) {
    QMessageBox box(QMessageBox::NoIcon, QLatin1String(kApplicationTitle), text, QMessageBox::Ok);
    // Without this Qt guesses the format, and text that looks like markup would be rendered
    // instead of shown as written.
    box.setTextFormat(Qt::PlainText);
    // The box needs its final size before it is centred, as the move below is computed from its
    // frame.
    box.adjustSize();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    // Still null when there is no screen at all; the box then opens wherever the window system
    // puts it.
    if (screen != nullptr) {
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->geometry().center());
        box.move(frame.topLeft());
    }
    box.exec();
}

QScreen* ScreenByIndexOrName(const QString& wanted) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    bool isNumber = false;
    const int index = wanted.toInt(&isNumber);
    // A number is taken as an index and never tried as a name: with two screens, "1" is the second
    // one, while "2" and "-1" give nullptr even if a screen bears that name.
    if (isNumber) {
        return index >= 0 && index < screens.size() ? screens[index] : nullptr;
    }
    for (QScreen* screen : screens) {
        if (screen->name() == wanted) {
            return screen;
        }
    }
    return nullptr;
}

QScreen* ExperimenterScreenFor(QScreen* trialScreen) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) {
        return nullptr;
    }
    QScreen* trial = trialScreen != nullptr ? trialScreen : QGuiApplication::primaryScreen();
    // With screens S0 (primary) and S1, trials on S1 give S0. Trials on S0 fall through to the
    // loop, which gives S1.
    if (QScreen* primary = QGuiApplication::primaryScreen(); primary != trial) {
        return primary;
    }
    for (QScreen* screen : screens) {
        if (screen != trial) {
            return screen;
        }
    }
    return nullptr;
}

void CentreOn(QWidget& window, QScreen* screen) {
    if (screen == nullptr) {
        return;
    }
    QRect frame = window.frameGeometry();
    // Uses the area left free by task bars and docks, unlike the message box, which is centred on
    // the whole screen.
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

QString SystemDialogs::AskScriptFileName(QWidget* parent, const QString& startFolder) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open"), startFolder,
                                        QStringLiteral("All Files (*)"));
}

}  // namespace bl

namespace bl {

// The caller owns the window and may delete it before the parent does; Qt then takes it off the
// parent's list of children, so it is not deleted twice.
QDialog* MakeFindingsWindow(const QString& summary, const QStringList& lines, bool canStart,
                            QWidget* parent) {
    auto* window = new QDialog(parent);
    window->setObjectName(QStringLiteral("findingsWindow"));
    window->setWindowTitle(QLatin1String(kApplicationTitle));
    window->setModal(true);
    auto* layout = new QVBoxLayout(window);
    auto* heading = new QLabel(summary, window);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto* text = new QPlainTextEdit(window);
    text->setObjectName(QStringLiteral("findingsText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(window);
    QPushButton* back =
        buttons->addButton(QLatin1String(kBackCaption), QDialogButtonBox::RejectRole);
    if (canStart) {
        buttons->addButton(QLatin1String(kStartAnywayCaption), QDialogButtonBox::AcceptRole);
    }
    // Enter goes back by default, so starting despite warnings takes a deliberate choice.
    back->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, window, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::reject);
    layout->addWidget(buttons);
    window->resize(900, 360);
    return window;
}

void SystemDialogs::ShowStartErrors(const QString& summary, const QStringList& lines,
                                    QWidget* parent) {
    std::unique_ptr<QDialog> window(MakeFindingsWindow(summary, lines, false, parent));
    window->exec();
}

bool SystemDialogs::AskStartDespiteWarnings(const QString& summary, const QStringList& lines,
                                            QWidget* parent) {
    std::unique_ptr<QDialog> window(MakeFindingsWindow(summary, lines, true, parent));
    // Escape and the title bar's close button reject the dialog as Back does, so they also count
    // as not starting.
    return window->exec() == QDialog::Accepted;
}

QString ScreenNames() {
    QStringList names;
    for (QScreen* screen : QGuiApplication::screens()) {
        names << screen->name();
    }
    return names.join(QStringLiteral(", "));
}

QScreen* SubjectScreenNamed(const QString& wanted) {
    if (wanted == QLatin1String(kNotPrimaryScreen)) {
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen != QGuiApplication::primaryScreen()) {
                return screen;
            }
        }
        // With a single screen the loop finds nothing, and the trials share the primary one.
        return QGuiApplication::primaryScreen();
    }
    return ScreenByIndexOrName(wanted);
}

// The screen must not be null, as it is read at once.
QString ScreenDescription(const QScreen* screen) {
    const QRect g = screen->geometry();
    // All the texts go into one arg call, which replaces the markers in a single pass, so a
    // percent sign and digit in a screen name is not taken for a marker.
    return QStringLiteral("%1: %2 x %3 at %4, %5%6")
        .arg(screen->name(), QString::number(g.width()), QString::number(g.height()),
             QString::number(g.x()), QString::number(g.y()),
             screen == QGuiApplication::primaryScreen() ? QStringLiteral(" (the primary screen)")
                                                        : QString());
}

}  // namespace bl
