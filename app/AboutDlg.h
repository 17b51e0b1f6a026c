// The about box: the icon, the program's name and version, its licence, the versions of the
// libraries it runs with, and OK.
#pragma once

#include <QDialog>
#include <QString>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

/// "Runs with libtiff 4.5.0 and Qt 6.4.2": the libraries as loaded, not as built against.
QString LibraryVersionsText();
