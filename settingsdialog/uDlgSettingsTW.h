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

// The settings dialog: row colours and the photo folder on the pages shown, and, passed through
// unchanged apart from the limits of the two numbers, the sound files, alert switches, listener
// port, list size and the service list on hidden controls. Nothing reaches the main window
// before "Prihvati"; the service list's changes are undone by every other way of closing.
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
    };
    static const QList<ColourRow> &colourRows();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void OnColorClick(QFrame *swatch);
    void OnPreviewSound(QAbstractButton *button);
    void btnOKClick();
    void FormClose();
    void browseSoundFile(const QString &editorName);
    void browseImageFolder();
    void setUpServiceList();
    void navigate(const std::function<void()> &step);
    // The WAV file editors and check boxes in the order of the dialog's components.
    QList<QWidget *> valueControls() const;

    std::unique_ptr<Ui::TDlgSettingsTW> ui;
    SettingsDialogContext m_ctx;
    FormStorage *m_storage;
    DataGrid *m_gridPorvik = nullptr;
    QStringList m_soundEditors;
    int m_openTransactionCount = 0;
    bool m_transactionBegun = false;
    bool m_shown = false;
    bool m_closed = false;
};

// The colour a swatch shows.
QColor swatchColour(const QWidget *swatch);

} // namespace tarnwick
