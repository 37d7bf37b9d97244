#include "screens/Dialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace bl {

void SystemDialogs::ShowMessage(const QString& text, QScreen* screen) {
    QMessageBox box(QMessageBox::NoIcon, QLatin1String(kApplicationTitle), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.adjustSize();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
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

QString SystemDialogs::AskScriptFileName(QWidget* parent, const QString& startFolder) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open"), startFolder,
                                        QStringLiteral("All Files (*)"));
}

}  // namespace bl
