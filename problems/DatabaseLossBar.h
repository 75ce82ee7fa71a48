#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace tarnwick {

// One bar across the top of the main window while registrations arrive and the database is not
// there to look them up: it says what this means and what to do, and goes when the connection is
// back. Never a box: registrations keep arriving, and each would bring one.
class DatabaseLossBar : public QFrame
{
    Q_OBJECT
public:
    explicit DatabaseLossBar(QWidget *parent);

    // Shown (once; a further loss while shown changes nothing) with the library's text in the
    // tooltip.
    void databaseLost(const QString &details);
    void databaseBack();
    QString text() const;

Q_SIGNALS:
    // The operator chose the button that opens "Baza podataka...".
    void chooseDatabase();

private:
    QLabel *m_text;
    QPushButton *m_button;
};

} // namespace tarnwick
