#include "liveview/LivePhotoPanel.h"

#include "platform/catalogue/Translation.h"
#include "platform/jpeg/Jpeg.h"
#include "reports/ImageBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace tarnwick {

namespace {
// Large enough for a face to be recognised on a control-room screen, small enough that a
// damaged or huge stored picture cannot take the memory.
constexpr qint64 maxPhotoBytes = 64LL * 1024 * 1024;
} // namespace

LivePhotoPanel::LivePhotoPanel(PhotoSource photos, QWidget *parent)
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
    // A plain widget paints its style sheet's frame only when told to.
    setAttribute(Qt::WA_StyledBackground, true);
    // Nothing shown yet: no frame colour that could be read as a verdict.
    setStyleSheet(QStringLiteral("#pnlLivePhoto { border: 6px solid palette(mid); }"));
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
    const QByteArray jpeg = m_known && m_photos ? m_photos(person.empId) : QByteArray();
    const QImage photo =
        jpeg.isEmpty() ? QImage()
                       : decodeJpeg(jpeg, m_image->size().expandedTo({320, 400}), maxPhotoBytes);
    // Always replaced, also by nothing: the previous person's face must never stand for this one.
    m_image->setImage(photo);
    m_image->setPlaceholderText(
        photo.isNull() ? (m_known ? Tr::tr("Nema fotografije") : Tr::tr("Nepoznata kartica"))
                       : QString());
    const QString who = m_known ? QStringLiteral("%1 %2").arg(person.lastName, person.firstName)
                                : Tr::tr("Nepoznata osoba, kartica %1").arg(person.mediaId);
    const QString where = person.doorName.isEmpty() ? person.termName : person.doorName;
    m_caption->setText(QStringLiteral("<b>%1</b><br>%2<br>%3")
                           .arg(who.toHtmlEscaped(), where.toHtmlEscaped(),
                                person.when.toString(QStringLiteral("dd.MM.yyyy. HH:mm:ss"))));
    setStyleSheet(QStringLiteral("#pnlLivePhoto { border: 6px solid %1; }")
                      .arg(m_known ? QStringLiteral("#1f9d3a") : QStringLiteral("#d01c1c")));
}

QString LivePhotoPanel::caption() const
{
    return m_caption->text();
}

bool LivePhotoPanel::hasPhoto() const
{
    return !m_image->isEmpty();
}

} // namespace tarnwick
