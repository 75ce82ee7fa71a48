/*
 * Builds a dialog with a bold instruction line, a one-line note of at most 500 characters, a red
 * warning that starts hidden, and OK and Cancel buttons. OK runs the overridden accept(), which
 * checks the note before the dialog closes. note() gives the trimmed text for the caller to read
 * afterwards.
 */
#include "alarms/AckDialog.h"

#include "platform/catalogue/Translation.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnwick {

AckDialog::AckDialog(Purpose purpose, const QString &instruction, bool noteRequired,
                     QWidget *parent)
    : QDialog(parent), m_noteRequired(noteRequired)
{
    setObjectName(QStringLiteral("dlgAckAlarm"));
    // Only the purpose picks the title; the instruction and the note rule come from the caller.
    setWindowTitle(purpose == Purpose::Acknowledge ? Tr::tr("Potvrda alarma")
                                                   : Tr::tr("Napomena uz alarm"));
    auto *layout = new QVBoxLayout(this);

    auto *lblInstruction = new QLabel(instruction, this);
    lblInstruction->setObjectName(QStringLiteral("lblInstruction"));
    lblInstruction->setWordWrap(true);
    QFont bold = lblInstruction->font();
    bold.setBold(true);
    lblInstruction->setFont(bold);
    // An empty instruction hides the label, so the dialog then starts with the note.
    lblInstruction->setVisible(!instruction.isEmpty());
    layout->addWidget(lblInstruction);

    auto *lblNote =
        new QLabel(noteRequired ? Tr::tr("Napomena (obavezna):") : Tr::tr("Napomena:"), this);
    layout->addWidget(lblNote);
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("edtNote"));
    m_note->setMaxLength(500);
    lblNote->setBuddy(m_note);
    layout->addWidget(m_note);

    m_required = new QLabel(Tr::tr("Za ovu klasu alarma napomena je obavezna."), this);
    m_required->setObjectName(QStringLiteral("lblNoteRequired"));
    m_required->setStyleSheet(QStringLiteral("color: red"));
    m_required->hide();
    layout->addWidget(m_required);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Tr::tr("U redu"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Tr::tr("Otkaži"));
    // accepted is routed to the overridden accept(), so every OK passes the note check before the
    // dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &AckDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AckDialog::reject);
    layout->addWidget(buttons);
    m_note->setFocus();
}

QString AckDialog::note() const
{
    // The text is trimmed here, so a note of spaces counts as empty both for the check and for the
    // caller.
    return m_note->text().trimmed();
}

void AckDialog::accept()
{
    // With a note required, "   " is refused: the warning appears, focus returns to the field and
    // the dialog stays open. Without the rule, any note closes it, an empty one too.
    if (m_noteRequired && note().isEmpty()) {
        m_required->show();
        m_note->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace tarnwick
