#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;

namespace tarnwick {

class ImageBox;

// One card read as the photo check needs it.
struct PersonAtDoor
{
    QString empId; // empty: the card is nobody's
    QString lastName;
    QString firstName;
    QString mediaId;
    QString doorId;
    QString doorName;
    QString termName;
    QDateTime when;
};

// Photo verification: the holder's photo large, with the name, door and time under it, framed
// green for a known person and red for a card nobody holds, so that the operator can compare
// the face at the door with the photo at a glance. With "Prati" (follow, on by default) it shows
// the newest card read at a followed door; without it, the focused row's. A person without a
// photo gets a clear placeholder, never the previous person's photo.
class LivePhotoPanel : public QWidget
{
    Q_OBJECT
public:
    using PhotoSource = std::function<QByteArray(const QString &empId)>;
    explicit LivePhotoPanel(PhotoSource photos, QWidget *parent = nullptr);

    // Doors followed by their identifier; empty follows every door.
    void setFollowedDoors(const QSet<QString> &doorIds) { m_doors = doorIds; }
    bool isFollowing() const;
    void setFollowing(bool follow);

    // A new card read arrived: shown while following, when its door is followed.
    void offerNewest(const PersonAtDoor &person);
    // The operator focused a row: shown while not following.
    void offerFocused(const PersonAtDoor &person);
    void showPerson(const PersonAtDoor &person);

    // What is shown, for the tests and the screen reader alike.
    QString caption() const;
    bool showsKnownPerson() const { return m_known; }
    bool hasPhoto() const;

Q_SIGNALS:
    void followingChanged(bool following);

private:
    PhotoSource m_photos;
    QSet<QString> m_doors;
    ImageBox *m_image;
    QLabel *m_caption;
    QCheckBox *m_follow;
    bool m_known = false;
};

} // namespace tarnwick
