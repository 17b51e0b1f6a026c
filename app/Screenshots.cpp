// Takes the pictures of the dialog for the documentation: at rest, during a run, after it,
// and the about box. Run it on a real display or under Xvfb:
//   marvane-screenshots SHOTS_FOLDER INPUT_SPEC OUTPUT_FOLDER LOG_FILE [SCREEN_NAME]
// With SCREEN_NAME the window fills the screen, as a user would make it on a small one, and
// the pictures are named app-dialog-SCREEN_NAME-rest.png and so on (no about box).
// with "Go on past files that cannot be opened" ticked, so that a damaged input among the
// files shows in the problems list.
// The settings live in a temporary folder, so the user's own are never touched.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/AboutDlg.h"
#include "app/MarvaneDlg.h"
#include "res/DialogTemplates.h"

namespace {

bool Save(QWidget& widget, const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name;
    if (widget.grab().save(path)) return true;
    std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 && args.size() != 6) {
        std::fprintf(stderr,
                     "usage: %s SHOTS_FOLDER INPUT_SPEC OUTPUT_FOLDER LOG_FILE [SCREEN_NAME]\n",
                     argv[0]);
        return 2;
    }
    const QString screenName = args.size() == 6 ? args[5] : QString();
    const auto name = [&screenName](const char* state) {
        return screenName.isEmpty()
                   ? QStringLiteral("app-dialog-%1.png").arg(QLatin1String(state))
                   : QStringLiteral("app-dialog-%1-%2.png").arg(screenName, QLatin1String(state));
    };
    const QString shots = args[1];
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, settingsDir.path());

    CMarvaneDlg dialog;
    auto field = [&](int id) {
        return dialog.findChild<QLineEdit*>(QStringLiteral("item%1").arg(id));
    };
    field(marvane::res::kIdInputSpec)->setText(args[2]);
    field(marvane::res::kIdOutputFolder)->setText(args[3]);
    field(marvane::res::kIdLogFile)->setText(args[4]);
    // Files that cannot be opened are passed over, so the problems list shows them.
    if (auto* keepGoing = dialog.findChild<QCheckBox*>(QStringLiteral("keepGoing")))
        keepGoing->setChecked(true);
    if (!screenName.isEmpty()) dialog.setGeometry(dialog.screen()->availableGeometry());
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) return 1;
    QTest::qWait(300);
    bool ok = Save(dialog, shots, name("rest"));

    // The running picture is taken once a third of the files are done.
    bool tookRunning = false;
    QObject::connect(field(marvane::res::kIdFilesProcessed), &QLineEdit::textChanged, &dialog,
                     [&](const QString& text) {
                         const int total = field(marvane::res::kIdInputFiles)->text().toInt();
                         if (!tookRunning && total > 0 && text.toInt() * 3 >= total) {
                             tookRunning = true;
                             ok &= Save(dialog, shots, name("running"));
                         }
                     });
    QObject::connect(&dialog, &CMarvaneDlg::runFinished, &app, &QApplication::quit);
    QTimer::singleShot(0, &dialog, &CMarvaneDlg::OnOK);
    app.exec();
    QTest::qWait(300);
    ok &= tookRunning && Save(dialog, shots, name("finished"));
    if (!screenName.isEmpty()) return ok ? 0 : 1;

    CAboutDlg about(&dialog);
    about.show();
    if (!QTest::qWaitForWindowExposed(&about)) return 1;
    QTest::qWait(300);
    ok &= Save(about, shots, QStringLiteral("app-about.png"));
    return ok ? 0 : 1;
}
