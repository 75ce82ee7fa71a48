#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace tarnwick {

// The small dialog of an acknowledgement (or of a further note): the class's instruction text
// and a one-line note. Where the settings require a note, OK with an empty one says so and keeps
// the dialog open. Enter is OK, Escape cancels.
class AckDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Purpose
    {
        Acknowledge,
        Note,
    };

    AckDialog(Purpose purpose, const QString &instruction, bool noteRequired,
              QWidget *parent = nullptr);

    QString note() const;

    void accept() override;

private:
    QLineEdit *m_note;
    QLabel *m_required;
    bool m_noteRequired;
};

} // namespace tarnwick
