#pragma once

#include <QColor>
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

namespace Ui {
class TDlgSettingsTW;
}
class QAbstractButton;
class QFrame;
class QGridLayout;
class QLabel;
class QSpinBox;

namespace tarnwick {

class DataGrid;
class FormStorage;
class RegistryStore;
class Styles;
class TADOConnectionMSSQL;
class TableDataset;
class WavePlayer;

// What the settings dialog works on: all of it belongs to the main window.
struct SettingsDialogContext
{
    RegistryStore *store = nullptr;  // the dialog's own placement, under "DlgSettingsTW\"
    FormStorage *storForm = nullptr; // the main window's stored values
    Styles *styles = nullptr;        // the row styles whose colours the swatches edit
    WavePlayer *player = nullptr;    // plays the sound of a play button
    TADOConnectionMSSQL *connMain = nullptr;
    TableDataset *tblPorvik = nullptr; // the service list, edited inside a named transaction
    // Told after "Prihvati" when the listener port or the photo folder became another.
    std::function<void(int port)> listenerPortChanged;
    std::function<void(const QString &folder)> photoFolderChanged;
};

// The settings dialog: every setting of the main window on one of its pages (per class on "Boje",
// the intake on "Razno", the services on "Porvik", the limits on "Nadzor", the photos on
// "Fotografije"). Nothing reaches the main window before "Prihvati", and "Prihvati" is refused
// while an editor holds a value outside its range; the service list's changes are undone by
// every other way of closing.
class TDlgSettingsTW : public QDialog
{
    Q_OBJECT
public:
    TDlgSettingsTW(const SettingsDialogContext &context, QWidget *owner);
    ~TDlgSettingsTW() override;

    // The nesting count the named transaction was begun with (0 when it could not be begun).
    int openTransactionCount() const { return m_openTransactionCount; }
    bool transactionBegun() const { return m_transactionBegun; }
    DataGrid *gridPorvik() const { return m_gridPorvik; }

    // Swatch name, row style, label: the rows of page "Boje" in order.
    struct ColourRow
    {
        const char *swatch;
        const char *style;
        const char *suffix;
        const char *label;
    };
    static const QList<ColourRow> &colourRows();

    // Why "Prihvati" is refused now; empty when every editor holds an acceptable value.
    QString invalidReason() const;
    // What the dialog found out of range or of the wrong type among the stored values.
    QStringList storedValueNotices() const { return m_notices; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The property that pairs a play button with its WAV file editor.
    static constexpr const char *tagProperty = "Tag";

    void FormCreate();
    void OnColorClick(QFrame *swatch);
    void OnPreviewSound(QAbstractButton *button);
    void btnOKClick();
    void FormClose();
    void browseSoundFile(const QString &editorName);
    void browseImageFolder();
    void setUpServiceList();
    void setUpColourRows();
    // The console's editors of one alarm class (priority, sound, note, instruction) from column on.
    void addAlarmEditors(QGridLayout *grid, int row, int column, const QString &suffix,
                         QWidget *parent);
    void setUpSupervisionAlarm();
    void setUpNumberEditors();
    void setUpServicesByAddress();
    void loadDoors();
    void addSilenceRow(const QString &address, int minutes);
    void updateAcceptance();
    void navigate(const std::function<void()> &step);
    // The per-class editors named after their stored values, in the order of the dialog's
    // components.
    QList<QWidget *> valueControls() const;
    QString silenceLimitsText() const;
    // The services by address and the allowed senders, from and into the stored values.
    void loadServicesByAddress();
    void storeServicesByAddress();
    QString followedDoorsText() const;

    std::unique_ptr<Ui::TDlgSettingsTW> ui;
    SettingsDialogContext m_ctx;
    FormStorage *m_storage;
    DataGrid *m_gridPorvik = nullptr;
    QStringList m_soundEditors;
    QStringList m_classValueNames;
    // Whole-number editor and the stored value it edits.
    QList<std::pair<QSpinBox *, QString>> m_numberEditors;
    QStringList m_notices;
    int m_openTransactionCount = 0;
    bool m_transactionBegun = false;
    bool m_shown = false;
    bool m_closed = false;
};

// The colour a swatch shows.
QColor swatchColour(const QWidget *swatch);

} // namespace tarnwick
