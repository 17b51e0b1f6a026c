// The desktop program: make sure the settings store exists, run the dialog, end with it.
#include <QApplication>
#include <cstdio>

#include "app/MarvaneDlg.h"
#include "app/SettingsStore.h"
#include "app/StopSignals.h"
#include "app/Usage.h"
#include "res/Artwork.h"

int main(int argc, char** argv) {
    if (const auto info = marvane::InfoRequested(argc, argv)) {
        std::fputs(info->c_str(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    app.setWindowIcon(marvane::res::AppIcon());

    // A store that cannot be created only means the defaults show and saving fails quietly.
    marvane::SettingsStore().EnsureSettingsKey();

    CMarvaneDlg dialog;
    // Ended from outside, a run stops after its current file and writes its review.
    marvane::CallOnStopSignals(&dialog, [&dialog] { dialog.OnStopRequest(); });
    dialog.exec();
    return 0;
}
