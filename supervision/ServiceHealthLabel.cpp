/*
 * Merges the health of several supervisors into one level and shows it as a coloured dot painted
 * left of a status-bar label's text. The constructor connects each supervisor's servicesChanged to
 * refresh. refresh takes the worst level, repaints only when that level changes, and rebuilds the
 * tooltip from the supervisors' trouble lines. paintEvent draws the dot in colour() over QLabel's
 * own painting, and a left press emits clicked().
 */
#include "supervision/ServiceHealthLabel.h"

#include "intake/ServiceSupervisor.h"
#include "platform/catalogue/Translation.h"

#include <QMouseEvent>
#include <QPainter>

namespace tarnwick {

ServiceHealthLabel::ServiceHealthLabel(QList<ServiceSupervisor *> supervisors, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("lblServices"));
    setCursor(Qt::PointingHandCursor);
    // The text is the word alone (as the catalogue has it); the coloured dot is painted left of
    // it.
    setText(Tr::tr("Servisi"));
    // The left margin of dotSpace pixels moves the text right so that the dot painted in
    // paintEvent does not cover it.
    setContentsMargins(dotSpace, 0, 0, 0);
    for (ServiceSupervisor *s : supervisors) {
        // Held as QPointer so that refresh skips a supervisor that has already been destroyed.
        m_supervisors << s;
        connect(s, &ServiceSupervisor::servicesChanged, this, &ServiceHealthLabel::refresh);
    }
    refresh();
}

void ServiceHealthLabel::refresh()
{
    // Starts at Good and only gets worse: Bad overrides anything and Warning only replaces Good,
    // so one Warning and one Bad supervisor give Bad in either order.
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
    // Called at every frame: the label is painted again only when its level changes.
    if (level != m_level) {
        m_level = level;
        update();
    }
    // Trouble lines come first. Without them, a count of zero means no service has reported yet;
    // any other count means all are active.
    const QString tip = !trouble.isEmpty() ? trouble.join(u'\n')
                        : count == 0       ? Tr::tr("Još se nijedan servis nije javio")
                                           : Tr::tr("Svi servisi su aktivni");
    // Setting the tooltip only when it differs spares work on each refresh.
    if (tip != toolTip())
        setToolTip(tip);
}

QColor ServiceHealthLabel::colour() const
{
    switch (m_level) {
    case Level::Bad:
        return QColor(0xd0, 0x00, 0x00);
    case Level::Warning:
        return QColor(0xe0, 0xa8, 0x00);
    case Level::Good:
        break;
    }
    return QColor(0x00, 0xa0, 0x00);
}

void ServiceHealthLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour());
    // The dot's diameter, for example: with dotSpace 16 and a label 20 pixels high, min(10, 16) =
    // 10, drawn at x 2 and y (20 - 10) / 2 = 5.
    const int d = qMin(dotSpace - 6, height() - 4);
    p.drawEllipse(QRect(2, (height() - d) / 2, d, d));
}

void ServiceHealthLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
    // Passing the press on keeps QLabel's own handling of it.
    QLabel::mousePressEvent(event);
}

} // namespace tarnwick
