#pragma once

#include <QLabel>
#include <QPointer>

namespace tarnwick {

class SoundHealth;

// The status bar's "Zvuk ne radi" while sounds do not play, with the reason in its tooltip
// (the missing or unreadable file, or no sound device, and the sound library's own words);
// hidden while they play.
class SoundStatusLabel : public QLabel
{
    Q_OBJECT
public:
    explicit SoundStatusLabel(SoundHealth *health, QWidget *parent = nullptr);

    // The reason as the tooltip says it, in the interface's language; empty while sound works.
    static QString reasonText(const SoundHealth &health);

private:
    void refresh();
    QPointer<SoundHealth> m_health;
};

} // namespace tarnwick
