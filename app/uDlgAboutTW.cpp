/*
 * The About dialog shows the program's version text at a fixed size. Its placement lives in a
 * FormStorage under "DlgAboutTW\\": it is restored on the first showing and saved whenever the
 * dialog closes.
 */
#include "app/uDlgAboutTW.h"

#include "ui_uDlgAboutTW.h"

#include "app/VersionText.h"
#include "i18n/ComponentTranslation.h"
#include "platform/core/Error.h"
#include "platform/dialogs/DialogPlacement.h"
#include "platform/dialogs/MessageBoxes.h"
#include "settings/FormStorage.h"

#include <QScreen>

namespace tarnwick {

TDlgAboutTW::TDlgAboutTW(RegistryStore *store, QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TDlgAboutTW>()),
      m_storage(new FormStorage(store, QStringLiteral("DlgAboutTW\\"), this, false, this))
{
    ui->setupUi(this);
    i18n::translateComponent(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->lblVersion->setText(VersionText());
    ui->btnClose->setDefault(true);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(264, 118);
}

TDlgAboutTW::~TDlgAboutTW() = default;

void TDlgAboutTW::showEvent(QShowEvent *event)
{
    // m_shown makes this happen once per dialog, not on every show.
    if (!m_shown) {
        m_shown = true;
        // Centred over the main window unless a stored placement says otherwise.
        centreOverParent(this);
        // The restore comes after centring, so a stored placement overrides it.
        m_storage->restore();
        setWindowState(Qt::WindowNoState);
    }
    QDialog::showEvent(event);
}

void TDlgAboutTW::done(int result)
{
    // A failing save is shown as an error box and the dialog still closes.
    MessageBoxes::runShowingErrors([this] { m_storage->save(); });
    QDialog::done(result);
}

} // namespace tarnwick
