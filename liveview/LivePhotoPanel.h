#pragma once

#include <QColor>
#include <QDateTime>
#include <QImage>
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
// the newest card read at a followed door; without it, the focused row's.
//
// The name, the frame and the verdict change at once; the photo is asked for and comes later
// (showPhoto), with "Učitavanje fotografije…" meanwhile, so that neither the database nor the
// decoding holds the window up. A person without a photo gets a clear placeholder, never the
// previous person's photo, and an answer for anyone but the person shown now is ignored.
class LivePhotoPanel : public QWidget
{
    Q_OBJECT
public:
    // Asks for the photo of a person, decoded to cover size; the answer is expected at
    // showPhoto() with the same number (a source without photos may leave it out).
    using PhotoRequest =
        std::function<void(quint64 number, const QString &empId, const QSize &size)>;
    explicit LivePhotoPanel(PhotoRequest photos, QWidget *parent = nullptr);

    // Doors followed by their identifier; empty follows every door.
    void setFollowedDoors(const QSet<QString> &doorIds) { m_doors = doorIds; }
    bool isFollowing() const;
    void setFollowing(bool follow);

    // A new card read arrived: shown while following, when its door is followed.
    void offerNewest(const PersonAtDoor &person);
    // The operator focused a row: shown while not following.
    void offerFocused(const PersonAtDoor &person);
    void showPerson(const PersonAtDoor &person);
    // The answer to a request (null: the person has no photo, or it could not be read).
    void showPhoto(quint64 number, const QImage &photo);

    // What is shown, for the tests and the screen reader alike.
    QString caption() const;
    bool showsKnownPerson() const { return m_known; }
    bool hasPhoto() const;
    QString placeholder() const;
    // The number of the newest request; answers with any other are ignored.
    quint64 requestNumber() const { return m_request; }

Q_SIGNALS:
    void followingChanged(bool following);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int frameWidth = 6; // inside the layout's margins

    enum class Frame
    {
        None,
        Known,
        Unknown
    };
    void setFrame(Frame frame);
    QColor frameColour() const;

    PhotoRequest m_photos;
    QSet<QString> m_doors;
    ImageBox *m_image;
    QLabel *m_caption;
    QCheckBox *m_follow;
    bool m_known = false;
    Frame m_frame = Frame::None;
    quint64 m_request = 0;
    QString m_asked;   // whose photo the newest request is for
    QString m_photoOf; // whose photo is shown
};

} // namespace tarnwick
