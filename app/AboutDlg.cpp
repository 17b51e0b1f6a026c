#include "app/AboutDlg.h"

#include <QPushButton>

#include "app/DialogBuilder.h"
#include "res/Artwork.h"
#include "res/DialogTemplates.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const QIcon icon = marvane::res::AppIcon();
    setWindowIcon(icon);
    const marvane::DialogItems items =
        marvane::BuildDialog(*this, marvane::res::AboutDialogTemplate(), icon);
    auto* ok = items.Item<QPushButton>(marvane::res::kIdAboutOk);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}
