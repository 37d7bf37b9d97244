/*
 * Asks who is to run and which session, and offers Run only for a choice the study allows. It
 * proposes the next participant for the session until someone types an id, and from then on leaves
 * that id alone when the session changes. Each edit of the id or session leads to Update, which
 * rebuilds the condition text and the state of Run from the fields. The caller reads the chosen
 * id, session and experimenter through the getters.
 */
#include "screens/ParticipantWindow.h"

#include "core/study/StudyRun.h"
#include "screens/Dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace bl {

ParticipantWindow::ParticipantWindow(QString studyFolder,
                                     std::vector<StudyParticipant> participants, bool rerun,
                                     QWidget* parent)
    : QDialog(parent),
      studyFolder_(std::move(studyFolder)),
      participants_(std::move(participants)),
      rerun_(rerun) {
    setObjectName(QStringLiteral("participantWindow"));
    setWindowTitle(QStringLiteral("%1: participant").arg(QLatin1String(kApplicationTitle)));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    id_ = new QLineEdit(this);
    session_ = new QSpinBox(this);
    // Reads the member, as the parameter of that name has been moved from. The range is set before
    // the signals are connected, so any change of value it causes does not reach the handlers
    // below.
    session_->setRange(1, ReadStudySettings(studyFolder_).sessions);
    experimenter_ = new QLineEdit(this);
    condition_ = new QLabel(this);
    condition_->setTextFormat(Qt::PlainText);
    condition_->setWordWrap(true);
    // Room for the longest message (why a participant may not run, naming a file) from the
    // start, so that a message never is cut and the buttons below never move.
    condition_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    condition_->setMinimumHeight(condition_->fontMetrics().lineSpacing() * 8);
    condition_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    trialScreen_ = new QLabel(this);
    trialScreen_->setTextFormat(Qt::PlainText);
    trialScreen_->setWordWrap(true);
    form->addRow(QStringLiteral("Participant"), id_);
    form->addRow(QStringLiteral("Session"), session_);
    form->addRow(QStringLiteral("Experimenter"), experimenter_);
    form->addRow(QStringLiteral("Trial screen"), trialScreen_);
    form->addRow(QStringLiteral("Condition"), condition_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    run_ = buttons->addButton(QStringLiteral("Run"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    run_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Tells typing from an offer: text set by OfferNextToRun leaves idChosen_ as it was. Emptying
    // the field by hand clears idChosen_, so the next change of session offers an id again.
    connect(id_, &QLineEdit::textChanged, this, [this] {
        if (!offering_) {
            idChosen_ = !chosenId().isEmpty();
        }
        Update();
    });
    connect(session_, &QSpinBox::valueChanged, this, [this] {
        if (!idChosen_) {
            OfferNextToRun();
        }
        Update();
    });
    layout->addWidget(buttons);
    resize(640, sizeHint().height());
    OfferNextToRun();
    // Needed even after the offer: an empty offer leaves the field's text unchanged, so no signal
    // comes and the message that nobody may run would not appear.
    Update();
}

void ParticipantWindow::OfferNextToRun() {
    // The line edit emits textChanged inside setText, so the flag has to be up around that call;
    // otherwise the offer would count as a typed id and stop later offers.
    offering_ = true;
    id_->setText(NextToRun(studyFolder_, participants_, session()));
    offering_ = false;
}

void ParticipantWindow::SetTrialScreen(const QString& description) {
    trialScreen_->setText(description);
}

QString ParticipantWindow::chosenId() const {
    return id_->text().trimmed();
}

int ParticipantWindow::session() const {
    return session_->value();
}

QString ParticipantWindow::experimenter() const {
    return experimenter_->text().trimmed();
}

// Describes the participant if the id is in the list, then adds on a new line the reason they may
// not run. An unknown id has no description, so a reason stands alone.
void ParticipantWindow::Update() {
    const QString id = chosenId();
    const QString why = WhyNotRun(studyFolder_, participants_, id, rerun_, session());
    QString text;
    for (const StudyParticipant& p : participants_) {
        if (p.id == id) {
            text = QLatin1String(StudyConditionName(p.condition));
            if (!p.partner.isEmpty()) {
                text += QStringLiteral(", watching %1").arg(p.partner);
            }
            text += QStringLiteral("; %1 trial(s), x %2, epsilon %3")
                        .arg(QString::number(p.trials), QString::number(p.x),
                             QString::number(p.epsilon));
        }
    }
    // An empty field alone is not enough for this message: if someone could still run and the id
    // was merely erased, the reason from WhyNotRun is used instead.
    if (id.isEmpty() && NextToRun(studyFolder_, participants_, session()).isEmpty()) {
        text =
            session() <= 1
                ? QStringLiteral("Nobody may run now: every participant is done, begun or waiting.")
                : QStringLiteral(
                      "Nobody may run session %1 now: each participant's session "
                      "%1 has run, or waits for their session %2 or their "
                      "partner's.")
                      .arg(QString::number(session()), QString::number(session() - 1));
    } else if (!why.isEmpty()) {
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + why;
    }
    condition_->setText(text);
    // An empty id blocks Run by itself, whatever WhyNotRun answers for it.
    run_->setEnabled(!id.isEmpty() && why.isEmpty());
}

}  // namespace bl
