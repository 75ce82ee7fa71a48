/*
 * A pale frame, hidden at first, holding a wrapping label and a button whose click is passed on as
 * chooseDatabase. databaseLost shows it and databaseBack hides it; each acts and traces only on a
 * change of visibility, so repeated reports of the same state are silent.
 */
#include "problems/DatabaseLossBar.h"

#include "platform/catalogue/Translation.h"
#include "platform/core/Trace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tarnwick {

DatabaseLossBar::DatabaseLossBar(QWidget *parent)
    : QFrame(parent), m_text(new QLabel(this)), m_button(new QPushButton(this))
{
    setObjectName(QStringLiteral("barDatabaseLost"));
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet(QStringLiteral("#barDatabaseLost { background: #fff3c4; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    m_text->setObjectName(QStringLiteral("lblDatabaseLost"));
    m_text->setWordWrap(true);
    m_text->setText(Tr::tr("Nema veze sa bazom podataka: registracije se prikazuju bez podataka "
                           "o osobi i vratima. Izaberite Fajl → Baza podataka..."));
    layout->addWidget(m_text, 1);
    m_button->setObjectName(QStringLiteral("btnDatabaseLost"));
    m_button->setText(Tr::tr("Baza podataka..."));
    // Clicking the button leaves keyboard focus where it was.
    m_button->setFocusPolicy(Qt::NoFocus);
    connect(m_button, &QPushButton::clicked, this, &DatabaseLossBar::chooseDatabase);
    layout->addWidget(m_button);
    hide();
}

void DatabaseLossBar::databaseLost(const QString &details)
{
    // A further loss while the bar is shown neither traces again nor replaces the tooltip, so the
    // first reason stays.
    if (!isHidden())
        return;
    trace(QStringLiteral("Veza sa bazom podataka izgubljena: %1").arg(details));
    m_text->setToolTip(details);
    show();
}

void DatabaseLossBar::databaseBack()
{
    if (isHidden())
        return;
    trace(QStringLiteral("Veza sa bazom podataka ponovo postoji"));
    hide();
}

QString DatabaseLossBar::text() const
{
    return m_text->text();
}

} // namespace tarnwick
