/*
 * Shows a short red warning in the status bar while the SoundHealth object reports a problem, and
 * hides itself otherwise. The constructor connects the health's changed signal to refresh and
 * calls refresh once, so the label matches the current state from the start. reasonText builds the
 * tooltip's longer explanation from the problem kind, the file name and the optional detail.
 */
#include "monitor/SoundStatusLabel.h"

#include "platform/catalogue/Translation.h"
#include "platform/sound/SoundHealth.h"

namespace tarnwick {

SoundStatusLabel::SoundStatusLabel(SoundHealth *health, QWidget *parent)
    : QLabel(parent), m_health(health)
{
    setObjectName(QStringLiteral("lblSound"));
    setStyleSheet(QStringLiteral("QLabel { color: #b00000; font-weight: bold; }"));
    connect(health, &SoundHealth::changed, this, &SoundStatusLabel::refresh);
    refresh();
}

QString SoundStatusLabel::reasonText(const SoundHealth &health)
{
    using P = SoundHealth::Problem;
    QString text;
    switch (health.problem()) {
    case P::None:
        // Returning here means no detail is ever appended while sound works.
        return {};
    case P::NoSoundSystem:
        text = Tr::tr("Zvučni sistem nije moguće pokrenuti.");
        break;
    case P::FileMissing:
        text = Tr::tr("Zvučni fajl %1 ne postoji. Izaberite drugi u podešavanjima.")
                   .arg(health.file());
        break;
    case P::FileUnreadable:
        text = Tr::tr("Zvučni fajl %1 nije moguće pročitati. Proverite prava pristupa.")
                   .arg(health.file());
        break;
    case P::DeviceUnavailable:
        text =
            Tr::tr("Nema zvučnog uređaja ili je zauzet: zvuk %1 nije pušten.").arg(health.file());
        break;
    case P::PlaybackFailed:
        text = Tr::tr("Zvučni fajl %1 nije moguće pustiti (nije ispravan WAV fajl?).")
                   .arg(health.file());
        break;
    }
    // Whatever the message, a non-empty detail is appended in parentheses, e.g. "… nije moguće
    // pročitati. … (detail)".
    if (!health.detail().isEmpty())
        text += QStringLiteral(" (") + health.detail() + QLatin1Char(')');
    return text;
}

void SoundStatusLabel::refresh()
{
    // m_health is a QPointer, so once the health object is destroyed the label treats it as no
    // problem and hides.
    if (!m_health || m_health->problem() == SoundHealth::Problem::None) {
        setText(QString());
        setToolTip(QString());
        hide();
        return;
    }
    setText(Tr::tr("Zvuk ne radi"));
    setToolTip(reasonText(*m_health));
    show();
}

} // namespace tarnwick
