#include "supervision/ServiceHealthLabel.h"

#include "intake/ServiceSupervisor.h"
#include "platform/catalogue/Translation.h"

#include <QMouseEvent>

namespace tarnwick {

ServiceHealthLabel::ServiceHealthLabel(QList<ServiceSupervisor *> supervisors, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("lblServices"));
    setCursor(Qt::PointingHandCursor);
    for (ServiceSupervisor *s : supervisors) {
        m_supervisors << s;
        connect(s, &ServiceSupervisor::servicesChanged, this, &ServiceHealthLabel::refresh);
    }
    refresh();
}

void ServiceHealthLabel::refresh()
{
    Level level = Level::Good;
    QStringList trouble;
    int count = 0;
    for (const QPointer<ServiceSupervisor> &s : m_supervisors) {
        if (!s)
            continue;
        count += int(s->services().size());
        trouble << s->troubleLines();
        switch (s->health()) {
        case ServiceSupervisor::Health::Bad:
            level = Level::Bad;
            break;
        case ServiceSupervisor::Health::Warning:
            if (level == Level::Good)
                level = Level::Warning;
            break;
        case ServiceSupervisor::Health::Good:
            break;
        }
    }
    // Called at every frame: the label is laid out again only when it changes.
    const char *colour = level == Level::Bad       ? "#d00000"
                         : level == Level::Warning ? "#c89600"
                                                   : "#00a000";
    const QString text = QStringLiteral("<span style=\"color:%1\">&#9679;</span> %2")
                             .arg(QLatin1String(colour), Tr::tr("Servisi"));
    if (text != this->text() || level != m_level)
        setText(text);
    m_level = level;
    const QString tip = !trouble.isEmpty() ? trouble.join(u'\n')
                        : count == 0       ? Tr::tr("Još se nijedan servis nije javio")
                                           : Tr::tr("Svi servisi su aktivni");
    if (tip != toolTip())
        setToolTip(tip);
}

void ServiceHealthLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
    QLabel::mousePressEvent(event);
}

} // namespace tarnwick
