#include "app/AboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "app/DialogBuilder.h"
#include "res/Artwork.h"
#include "res/DialogTemplates.h"
#include "tiffio/LibraryVersion.h"

QString LibraryVersionsText() {
    return QStringLiteral("Runs with libtiff %1 and Qt %2")
        .arg(QString::fromStdString(marvane::LibtiffVersion()), QString::fromLatin1(qVersion()));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    // A plain box: a title with its close button, nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const QIcon icon = marvane::res::AppIcon();
    setWindowIcon(icon);
    const marvane::DialogItems items =
        marvane::BuildDialog(*this, marvane::res::AboutDialogTemplate(), icon);
    // Under the version line and the OK button, in the space the template leaves there.
    const auto addLine = [&](const QString& text, int y, const char* name) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setGeometry(marvane::ToPixels(40, y, 188, 9, items.Units()));
    };
    addLine(QStringLiteral("Free software under the MIT licence"), 24, "licence");
    addLine(LibraryVersionsText(), 36, "libraries");
    auto* ok = items.Item<QPushButton>(marvane::res::kIdAboutOk);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}
