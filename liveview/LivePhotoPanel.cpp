#include "liveview/LivePhotoPanel.h"

#include "platform/catalogue/Translation.h"
#include "reports/ImageBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tarnwick {

LivePhotoPanel::LivePhotoPanel(PhotoRequest photos, QWidget *parent)
    : QWidget(parent), m_photos(std::move(photos))
{
    setObjectName(QStringLiteral("pnlLivePhoto"));
    m_image = new ImageBox(this);
    m_image->setObjectName(QStringLiteral("imgLivePhoto"));
    m_image->setMinimumSize(160, 200);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("lblLivePhoto"));
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont f = m_caption->font();
    f.setPointSizeF(f.pointSizeF() * 1.2);
    m_caption->setFont(f);
    m_follow = new QCheckBox(Tr::tr("Prati"), this);
    m_follow->setObjectName(QStringLiteral("chkFollowPhoto"));
    m_follow->setChecked(true);
    m_follow->setToolTip(Tr::tr("Prikazuje fotografiju uz najnovije očitavanje kartice"));
    connect(m_follow, &QCheckBox::toggled, this, &LivePhotoPanel::followingChanged);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_follow);
    layout->addWidget(m_image, 1);
    layout->addWidget(m_caption);
    setAutoFillBackground(true);
    m_image->setPlaceholderText(Tr::tr("Nema očitavanja"));
}

bool LivePhotoPanel::isFollowing() const
{
    return m_follow->isChecked();
}

void LivePhotoPanel::setFollowing(bool follow)
{
    m_follow->setChecked(follow);
}

void LivePhotoPanel::offerNewest(const PersonAtDoor &person)
{
    if (isFollowing() && (m_doors.isEmpty() || m_doors.contains(person.doorId)))
        showPerson(person);
}

void LivePhotoPanel::offerFocused(const PersonAtDoor &person)
{
    if (!isFollowing())
        showPerson(person);
}

void LivePhotoPanel::showPerson(const PersonAtDoor &person)
{
    m_known = !person.empId.trimmed().isEmpty();
    // Every answer still on its way is for someone shown before.
    const quint64 number = ++m_request;
    // The same person again (the operator moving over their rows) keeps the photo shown.
    const bool samePhoto = m_known && person.empId == m_photoOf && hasPhoto();
    if (!samePhoto) {
        // Cleared at once, also when the new photo comes later: the previous person's face
        // must never stand for this one.
        m_image->setImage({});
        m_photoOf.clear();
        m_asked = m_known ? person.empId : QString();
        m_image->setPlaceholderText(!m_known   ? Tr::tr("Nepoznata kartica")
                                    : m_photos ? Tr::tr("Učitavanje fotografije…")
                                               : Tr::tr("Nema fotografije"));
    }
    const QString who = m_known ? QStringLiteral("%1 %2").arg(person.lastName, person.firstName)
                                : Tr::tr("Nepoznata osoba, kartica %1").arg(person.mediaId);
    const QString where = person.doorName.isEmpty() ? person.termName : person.doorName;
    m_caption->setText(QStringLiteral("<b>%1</b><br>%2<br>%3")
                           .arg(who.toHtmlEscaped(), where.toHtmlEscaped(),
                                person.when.toString(QStringLiteral("dd.MM.yyyy. HH:mm:ss"))));
    setFrame(m_known ? Frame::Known : Frame::Unknown);
    // Last: a source may answer before it returns.
    if (!samePhoto && m_known && m_photos)
        m_photos(number, person.empId, m_image->size().expandedTo({320, 400}));
}

void LivePhotoPanel::showPhoto(quint64 number, const QImage &photo)
{
    if (number != m_request || m_asked.isEmpty())
        return;
    m_image->setImage(photo);
    m_image->setPlaceholderText(photo.isNull() ? Tr::tr("Nema fotografije") : QString());
    m_photoOf = photo.isNull() ? QString() : m_asked;
}

void LivePhotoPanel::setFrame(Frame frame)
{
    if (frame == m_frame)
        return;
    m_frame = frame;
    // Painted, not a style sheet: a new style sheet polishes the whole panel again at once, which
    // at hundreds of card reads a second was a large part of the window's time.
    update(QRegion(rect()).subtracted(
        rect().adjusted(frameWidth, frameWidth, -frameWidth, -frameWidth)));
}

QColor LivePhotoPanel::frameColour() const
{
    switch (m_frame) {
    case Frame::Known:
        return QColor(0x1f, 0x9d, 0x3a);
    case Frame::Unknown:
        return QColor(0xd0, 0x1c, 0x1c);
    case Frame::None:
        break;
    }
    // Nothing shown yet: no colour that could be read as a verdict.
    return palette().color(QPalette::Mid);
}

void LivePhotoPanel::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    const QColor colour = frameColour();
    const int w = width(), h = height();
    painter.fillRect(0, 0, w, frameWidth, colour);
    painter.fillRect(0, h - frameWidth, w, frameWidth, colour);
    painter.fillRect(0, 0, frameWidth, h, colour);
    painter.fillRect(w - frameWidth, 0, frameWidth, h, colour);
}

QString LivePhotoPanel::caption() const
{
    return m_caption->text();
}

bool LivePhotoPanel::hasPhoto() const
{
    return !m_image->isEmpty();
}

QString LivePhotoPanel::placeholder() const
{
    return m_image->placeholderText();
}

} // namespace tarnwick
