#include "screens/ExperimenterWindow.h"

#include "screens/Dialogs.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace bl {

ExperimenterWindow::ExperimenterWindow() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("experimenterWindow"));
    setWindowTitle(QStringLiteral("%1: experimenter").arg(QLatin1String(kApplicationTitle)));
    auto* layout = new QVBoxLayout(this);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(text_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    closeButton_ = new QPushButton(QStringLiteral("Close"), this);
    closeButton_->setEnabled(false);
    row->addWidget(closeButton_);
    layout->addLayout(row);
    connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);
    resize(1200, 420);
}

void ExperimenterWindow::showEvent(QShowEvent* event) {
    // The fixed-width font is looked up when the window is first shown, not when it is made:
    // on one screen it is made at the start of every run and shown only at its end.
    if (!fontSet_) {
        fontSet_ = true;
        text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }
    QWidget::showEvent(event);
}

void ExperimenterWindow::SetText(const QString& text) {
    if (text_->toPlainText() != text) {
        text_->setPlainText(text);
    }
}

QString ExperimenterWindow::text() const {
    return text_->toPlainText();
}

void ExperimenterWindow::SetRunEnded() {
    runEnded_ = true;
    closeButton_->setEnabled(true);
    closeButton_->setDefault(true);
}

void ExperimenterWindow::PlaceOn(QScreen* screen) {
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    resize(std::min(1200, area.width() - 40), std::min(420, area.height() - 80));
    move(area.topLeft() + QPoint(20, 40));
}

void ExperimenterWindow::closeEvent(QCloseEvent* event) {
    if (!runEnded_) {
        event->ignore();  // the run is still going on: this window tells how it goes
        return;
    }
    event->accept();
    Q_EMIT closed();
}

}  // namespace bl
