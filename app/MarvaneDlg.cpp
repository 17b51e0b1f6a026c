#include "app/MarvaneDlg.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "app/AboutDlg.h"
#include "app/FieldRules.h"
#include "app/SystemMenu.h"
#include "batch/plan/FileList.h"
#include "batch/text/RunSummary.h"
#include "controls/RolloverButton.h"
#include "res/Artwork.h"
#include "res/DialogTemplates.h"

namespace {

namespace res = marvane::res;

std::string ToPath(const QString& text) { return QFile::encodeName(text).toStdString(); }

// Leaves a field that already shows text alone, so that a selection in it survives the
// snapshots that do not change it.
void ShowText(QLineEdit* field, const QString& text) {
    if (field->text() != text) field->setText(text);
}

QString ChooseFolder(QWidget* owner, const QString& title, const QString& startFolder) {
    const QString folder = QFileDialog::getExistingDirectory(
        owner, title.isEmpty() ? QStringLiteral("Select a folder") : title, startFolder);
    return QDir::toNativeSeparators(folder);
}

QString ChooseCorrections(QWidget* owner, const QString& title, const QString& startFolder) {
    return QFileDialog::getOpenFileName(owner, title, startFolder,
                                        QStringLiteral("Corrections (*.json);;All files (*)"));
}

QString FromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The folder a folder chooser starts in: the one the field names, when it is there.
QString ExistingFolder(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

// A sentence the run tells, as the window shows it.
QString Sentence(const std::string& words) {
    return FromPath(marvane::NoticeSentence({words, {}}));
}

QString SummaryText(const marvane::RunEnd& end, size_t problems) {
    QStringList lines;
    for (const marvane::EndNotice& notice : end.notices)
        lines << FromPath(marvane::NoticeSentence(notice, marvane::kNoticeLinesNamed));
    QString summary = Sentence(end.summary);
    if (problems > 0) {
        summary += problems == 1 ? QStringLiteral(" 1 problem, listed below.")
                                 : QStringLiteral(" %1 problems, listed below.").arg(problems);
    }
    lines << summary;
    return lines.join(QLatin1Char('\n'));
}

// "1:05" or "2:03:09".
QString Duration(qint64 milliseconds) {
    const qint64 seconds = std::max<qint64>(0, milliseconds / 1000);
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, sec = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(sec, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
}

// The bar's steps: fine enough that the pages of one long file move it.
constexpr int kBarSteps = 1000;

// The image strip with a greyed copy of the image at rest as its disabled image, so that a
// locked button shows it is locked. Pixels of the key colour stay as they are. The strip is
// drawn at scale pixels a point; so is the result.
QPixmap WithDisabledImage(const QImage& strip, int scale, const QColor& key) {
    const int width = marvane::res::kButtonImageWidth * scale;
    const int height = marvane::res::kButtonImageHeight * scale;
    QImage full(3 * width, height, QImage::Format_RGB32);
    full.fill(key);
    for (int y = 0; y < height && y < strip.height(); ++y) {
        for (int x = 0; x < 2 * width && x < strip.width(); ++x) {
            const QRgb pixel = strip.pixel(x, y);
            full.setPixel(x, y, pixel);
            if (x < width && QColor(pixel).rgb() != key.rgb()) {
                const int grey = 128 + qGray(pixel) / 2;
                full.setPixel(2 * width + x, y, qRgb(grey, grey, grey));
            }
        }
    }
    QPixmap pixmap = QPixmap::fromImage(full);
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QString SaveFileChooser(QWidget* owner, const QString& title, const QString& startFile) {
    const QString file = QFileDialog::getSaveFileName(owner, title, startFile, QString(), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    return QDir::toNativeSeparators(file);
}

// Words of the fields for the buttons' help: a path, or what an empty field means.
QString Shown(const QString& text, const char* empty) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString::fromUtf8(empty)
                             : QStringLiteral("\u201c%1\u201d").arg(trimmed);
}

}  // namespace

CMarvaneDlg::CMarvaneDlg(QWidget* parent)
    : QDialog(parent),
      m_hIcon(res::AppIcon()),
      m_chooseFolder(ChooseFolder),
      m_chooseCorrections(ChooseCorrections),
      m_chooseLogFile(SaveFileChooser),
      m_runBatch([](const marvane::RunPlan& plan, marvane::RunListener& listener) {
          return plan.Run(listener);
      }) {
    // A title with its menu, minimise, maximise and close: the window takes any size, and what
    // does not fit scrolls.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    m_items = marvane::BuildDialog(*this, res::MainDialogTemplate(), m_hIcon);
    m_exitButton = m_items.Item<CRolloverButton>(res::kIdExit);
    m_startButton = m_items.Item<CRolloverButton>(res::kIdStart);
    m_exitButton->setAccessibleName(QStringLiteral("Exit"));
    m_startButton->setAccessibleName(QStringLiteral("Start"));
    m_stopButton = new CRolloverButton(this);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setAccessibleName(QStringLiteral("Stop"));
    m_stopButton->setAutoDefault(false);
    m_stopButton->setEnabled(false);
    // The buttons' pictures carry no text of their own: their keys are given here.
    m_startButton->setShortcut(QKeySequence(QStringLiteral("Alt+S")));
    m_stopButton->setShortcut(QKeySequence(QStringLiteral("Alt+T")));
    m_exitButton->setShortcut(QKeySequence(QStringLiteral("Alt+X")));

    connect(m_startButton, &QPushButton::clicked, this, &CMarvaneDlg::OnOK);
    connect(m_stopButton, &QPushButton::clicked, this, &CMarvaneDlg::OnStop);
    connect(m_exitButton, &QPushButton::clicked, this, &CMarvaneDlg::OnExit);
    connect(m_items.Item<QPushButton>(res::kIdBrowseInput), &QPushButton::clicked, this,
            &CMarvaneDlg::OnBrowseInput);
    connect(m_items.Item<QPushButton>(res::kIdBrowseOutput), &QPushButton::clicked, this,
            &CMarvaneDlg::OnBrowseOutput);
    // Where the window manager owns the system menu, F1 and the context menu are the ways in.
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
            &CMarvaneDlg::OnAbout);

    connect(&m_runProgress, &CRunProgress::updated, this, &CMarvaneDlg::OnProgress,
            Qt::QueuedConnection);
    connect(&m_runProgress, &CRunProgress::problem, this, &CMarvaneDlg::OnProblem,
            Qt::QueuedConnection);

    OnInitDialog();
}

CMarvaneDlg::~CMarvaneDlg() {
    if (m_worker.joinable()) {
        m_runProgress.RequestCancel();
        m_worker.join();
    }
    SaveSettings();
}

void CMarvaneDlg::OnInitDialog() {
    marvane::AddAboutToSystemMenu(*this);
    setWindowIcon(m_hIcon);

    m_inputSpec = m_items.Item<QLineEdit>(res::kIdInputSpec);
    m_outputFolder = m_items.Item<QLineEdit>(res::kIdOutputFolder);
    m_logFile = m_items.Item<QLineEdit>(res::kIdLogFile);
    m_currentFile = m_items.Item<QLineEdit>(res::kIdCurrentFile);
    m_filesProcessed = m_items.Item<QLineEdit>(res::kIdFilesProcessed);
    m_inputFiles = m_items.Item<QLineEdit>(res::kIdInputFiles);
    m_progress = m_items.Item<QProgressBar>(res::kIdProgress);
    m_overwrite = m_items.Item<QCheckBox>(res::kIdOverwrite);
    m_recurse = m_items.Item<QCheckBox>(res::kIdRecurse);
    m_createSubFolders = m_items.Item<QCheckBox>(res::kIdCreateSubFolders);

    ExtendLayout();

    const marvane::DialogSettings settings = m_settings.Load();
    m_inputSpec->setText(settings.inputFiles);
    m_outputFolder->setText(settings.outputFiles);
    m_logFile->setText(settings.logFile);
    m_storedLog = settings.logFile;
    m_overwrite->setChecked(settings.optionFlags & marvane::kOverwriteFlag);
    m_recurse->setChecked(settings.optionFlags & marvane::kRecurseFlag);
    m_createSubFolders->setChecked(settings.optionFlags & marvane::kCreateSubFoldersFlag);
    m_keepGoing->setChecked(settings.optionFlags & marvane::kKeepGoingFlag);

    // The pictures are drawn for the screen's pixels a point (2 for 1.5 too, shown smoothed).
    const QColor key = res::StripKeyColour();
    const int scale = std::clamp(int(std::ceil(devicePixelRatioF())), 1, 4);
    m_startButton->SetImageStrip(WithDisabledImage(res::PaintStartStrip(scale), scale, key),
                                 res::kButtonImageWidth, res::kButtonImageHeight, key);
    m_stopButton->SetImageStrip(WithDisabledImage(res::PaintStopStrip(scale), scale, key),
                                res::kButtonImageWidth, res::kButtonImageHeight, key);
    m_exitButton->SetImageStrip(WithDisabledImage(res::PaintExitStrip(scale), scale, key),
                                res::kButtonImageWidth, res::kButtonImageHeight, key);
    for (QLineEdit* field : {m_inputSpec, m_outputFolder, m_logFile})
        connect(field, &QLineEdit::textChanged, this, &CMarvaneDlg::UpdateHelp);
    for (QCheckBox* box : {m_overwrite, m_recurse, m_createSubFolders, m_keepGoing})
        connect(box, &QCheckBox::toggled, this, &CMarvaneDlg::UpdateHelp);
    UpdateHelp();

    m_borderSettings = marvane::BorderSettings{};
    ArrangeForKeyboard();
    m_inputSpec->setFocus();
}

void CMarvaneDlg::ExtendLayout() {
    // The template's items take a tighter arrangement, so that the window fits small screens
    // and large scale factors: the file specifications across the top, the progress and the
    // options side by side under them, the Start, Stop and Exit buttons under those and then,
    // across the window, the end of the run: the summary, the review report's notice and
    // button, and the problems list.
    const marvane::DialogUnits units = m_items.Units();
    const auto place = [&](QWidget* widget, const QRect& at) {
        widget->setGeometry(marvane::ToPixels(at.x(), at.y(), at.width(), at.height(), units));
    };
    struct Place {
        int id;
        const char* text;  ///< for the items without an id
        QRect at;          ///< in dialog units
    };
    static const Place kPlaces[] = {
        {0, "File specifications", {4, 4, 380, 72}},
        {0, "Input file specification:", {8, 18, 86, 9}},
        {res::kIdInputSpec, "", {98, 16, 226, 12}},
        {res::kIdBrowseInput, "", {330, 16, 48, 12}},
        {0, "Output directory:", {8, 36, 86, 9}},
        {res::kIdOutputFolder, "", {98, 34, 226, 12}},
        {res::kIdBrowseOutput, "", {330, 34, 48, 12}},
        {0, "Log file:", {8, 54, 86, 9}},
        {res::kIdLogFile, "", {98, 52, 226, 12}},
        {0, "Progress", {4, 80, 232, 80}},
        {0, "Current file:", {8, 94, 48, 9}},
        {res::kIdCurrentFile, "", {58, 92, 172, 12}},
        {0, "Input files:", {8, 112, 48, 9}},
        {res::kIdInputFiles, "", {58, 110, 46, 12}},
        {0, "Files processed:", {106, 112, 66, 9}},
        {res::kIdFilesProcessed, "", {174, 110, 56, 12}},
        {res::kIdProgress, "", {10, 128, 220, 9}},
        {0, "Options", {242, 80, 142, 80}},
        {res::kIdRecurse, "", {248, 93, 134, 10}},
        {res::kIdCreateSubFolders, "", {248, 107, 134, 10}},
        {res::kIdOverwrite, "", {248, 121, 134, 10}},
        {res::kIdStart, "", {99, 166, 59, 24}},
        {res::kIdExit, "", {231, 166, 59, 24}},
    };
    for (const auto& [item, widget] : m_items.All()) {
        for (const Place& where : kPlaces) {
            if (where.id == item->id && (where.id != 0 || qstrcmp(where.text, item->text) == 0))
                place(widget, where.at);
        }
    }
    place(m_stopButton, {165, 166, 59, 24});
    m_stopButton->raise();

    m_keepGoing = new QCheckBox(QStringLiteral("&Go on past files that cannot be opened"), this);
    m_keepGoing->setObjectName(QStringLiteral("keepGoing"));
    place(m_keepGoing, {248, 135, 134, 10});

    // The log file gets a Browse button as the other two fields have.
    m_browseLog = new QPushButton(QStringLiteral("Bro&wse"), this);
    m_browseLog->setObjectName(QStringLiteral("browseLog"));
    m_browseLog->setAutoDefault(false);
    place(m_browseLog, {330, 52, 48, 12});
    connect(m_browseLog, &QPushButton::clicked, this, &CMarvaneDlg::OnBrowseLog);

    m_progressDetail = new QLabel(this);
    m_progressDetail->setObjectName(QStringLiteral("progressDetail"));
    m_progressDetail->setTextFormat(Qt::PlainText);
    place(m_progressDetail, {10, 144, 220, 9});

    // The end of the run: these widen and the problems list grows with the window.
    const auto makeLabel = [&](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    m_summary = makeLabel("runSummary");
    // The report's folder with the button that opens it, lasting until the next run.
    m_reportFolder = makeLabel("reportFolder");
    m_reportFolder->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_openReport = new QPushButton(QStringLiteral("Ope&n report"), this);
    m_openReport->setObjectName(QStringLiteral("openReport"));
    m_openReport->setAutoDefault(false);
    m_openReport->setEnabled(false);
    connect(m_openReport, &QPushButton::clicked, this, &CMarvaneDlg::OnOpenReport);
    m_applyCorrections = new QPushButton(QStringLiteral("Apply corrections\u2026"), this);
    m_applyCorrections->setObjectName(QStringLiteral("applyCorrections"));
    m_applyCorrections->setAutoDefault(false);
    m_applyCorrections->setToolTip(
        QStringLiteral("Write again the pages a corrections file, saved from the review report, "
                       "corrects"));
    connect(m_applyCorrections, &QPushButton::clicked, this, &CMarvaneDlg::OnApplyCorrections);
    // The guard's notice sits in the window, so that it covers nothing.
    m_guardNotice = makeLabel("guardNotice");

    m_problemsHeading = makeLabel("problemsHeading");
    m_problemsList = new QTreeWidget(this);
    m_problemsList->setObjectName(QStringLiteral("problems"));
    m_problemsList->setRootIsDecorated(false);
    m_problemsList->setUniformRowHeights(true);
    m_problemsList->setAlternatingRowColors(true);
    m_problemsList->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Page"),
                                     QStringLiteral("Reason"), QStringLiteral("Library's words")});
    // The list's frame shows the keyboard's focus, which an empty list would not show at all.
    m_problemsList->setStyleSheet(
        QStringLiteral("QTreeWidget#problems:focus { border: 2px solid palette(highlight); }"));
    m_problemsHeading->setBuddy(m_problemsList);
    ShowProblemCount();

    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &CMarvaneDlg::ShowProgressDetail);

    m_inputSpec->setPlaceholderText(marvane::InputSpecHint());
    m_inputSpec->setToolTip(marvane::InputSpecHint() +
                            QStringLiteral(". Names match without regard to case, and a pattern "
                                           "ending in .tif takes .tiff files too."));
    GiveKeys();

    // Every control lives on one page inside a scroll area, so that a window smaller than the
    // page (a small screen, a large scale factor) scrolls instead of cutting anything off.
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("page"));
    const QObjectList kids = children();  // a copy: moving a widget changes the list
    for (QObject* child : kids) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            const QRect at = widget->geometry();
            widget->setParent(m_page);
            widget->setGeometry(at);
            widget->show();
        }
    }
    // The page's least size: its width, and at rest the height down to the problems list.
    m_minimumPage =
        marvane::ToPixels(0, 0, kPageWidth, 194 + 14 + 3 + 10 + kLeastProblemsHeight + 4, units)
            .size();
    m_units = units;
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes round the controls, not the area
    m_scroll->setWidget(m_page);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    for (QWidget* widget : m_page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        m_templatePlaces.emplace_back(widget, widget->geometry());

    // The template's fixed size goes: the window starts at the page's size where the screen
    // has room for it, and may be made smaller down to what any screen holds.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize start = m_minimumPage;
    if (const QScreen* shown = screen())
        start = start.boundedTo(shown->availableGeometry().size() - QSize(16, 64));
    setMinimumSize(QSize(kMinimumWidth, kMinimumHeight).boundedTo(start));
    resize(start);
    LayOutPage();
}

void CMarvaneDlg::LayOutPage() {
    if (!m_page) return;
    const auto unitsX = [&](int x) { return int(std::lround(x * m_units.x)); };
    const auto unitsY = [&](int y) { return int(std::lround(y * m_units.y)); };
    const QSize view = m_scroll->viewport()->size();
    const int pageWidth = std::max(m_minimumPage.width(), view.width());
    // The template's controls stay together, in the middle of a wider window.
    const int dx = (pageWidth - m_minimumPage.width()) / 2;
    const QList<QWidget*> growing = {m_summary,          m_reportFolder, m_openReport,
                                     m_applyCorrections, m_guardNotice,  m_problemsHeading,
                                     m_problemsList};
    for (const auto& [widget, at] : m_templatePlaces) {
        if (!growing.contains(widget)) widget->setGeometry(at.translated(dx, 0));
    }
    // Under the buttons, across the page, each text as tall as it needs: the summary, the
    // report's line, the guard's notice, and the problems list down to the page's bottom.
    const int left = unitsX(4);
    const int width = pageWidth - 2 * left;
    const int gap = unitsY(3);
    int y = unitsY(194);
    const auto stack = [&](QLabel* label) {
        const int height = label->text().isEmpty() ? 0 : label->heightForWidth(width);
        label->setGeometry(left, y, width, height);
        if (height > 0) y += height + gap;
    };
    stack(m_summary);
    const int buttonWidth = unitsX(67);
    const int rowHeight = unitsY(14);
    // The report's folder, then "Open report" and "Apply corrections..." at the right.
    m_reportFolder->setGeometry(left, y, width - 2 * (buttonWidth + unitsX(4)), rowHeight);
    m_openReport->setGeometry(left + width - 2 * buttonWidth - unitsX(4), y, buttonWidth,
                              rowHeight);
    m_applyCorrections->setGeometry(left + width - buttonWidth, y, buttonWidth, rowHeight);
    y += rowHeight + gap;
    stack(m_guardNotice);
    m_problemsHeading->setGeometry(left, y, width, unitsY(9));
    y += unitsY(10);
    const int listLeast = unitsY(kLeastProblemsHeight);
    const int pageHeight = std::max(y + listLeast + unitsY(4), view.height());
    m_page->resize(pageWidth, pageHeight);
    m_problemsList->setGeometry(left, y, width, pageHeight - y - unitsY(4));
    const int columnWidth = width / 16;
    m_problemsList->setColumnWidth(0, 5 * columnWidth);
    m_problemsList->setColumnWidth(1, columnWidth);
    m_problemsList->setColumnWidth(2, 7 * columnWidth);
}

void CMarvaneDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOutPage();
}

bool CMarvaneDlg::eventFilter(QObject* watched, QEvent* event) {
    // The page follows the view's size, which the scroll area sets after the window's own.
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        LayOutPage();
    return QDialog::eventFilter(watched, event);
}

void CMarvaneDlg::GiveKeys() {
    // Every field, button and option has a key with Alt: the letter underlined in its text.
    struct Key {
        const char* text;
        const char* withKey;
        int buddy;
    };
    static const Key kLabels[] = {
        {"Input file specification:", "&Input file specification:", res::kIdInputSpec},
        {"Output directory:", "&Output directory:", res::kIdOutputFolder},
        {"Log file:", "&Log file:", res::kIdLogFile},
        {"Current file:", "Current &file:", res::kIdCurrentFile},
        {"Files processed:", "Files processe&d:", res::kIdFilesProcessed},
        {"Input files:", "Inp&ut files:", res::kIdInputFiles},
    };
    for (const auto& [item, widget] : m_items.All()) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label || item->id != 0) continue;
        for (const Key& key : kLabels) {
            if (qstrcmp(item->text, key.text) != 0) continue;
            label->setText(QString::fromUtf8(key.withKey));
            label->setBuddy(m_items.Item(key.buddy));
        }
    }
    m_items.Item<QPushButton>(res::kIdBrowseInput)->setText(QStringLiteral("&Browse"));
    m_items.Item<QPushButton>(res::kIdBrowseOutput)->setText(QStringLiteral("B&rowse"));
    m_recurse->setText(QStringLiteral("&Process files in sub-folders"));
    m_createSubFolders->setText(QStringLiteral("&Create sub-folders for output files"));
    m_overwrite->setText(QStringLiteral("O&verwrite existing output files"));

    m_recurse->setToolTip(QStringLiteral(
        "Search every sub-folder of the input folder too, with the same pattern. An output "
        "folder inside it is left out, so that outputs are never taken for inputs."));
    m_createSubFolders->setToolTip(QStringLiteral(
        "Put each output into sub-folders of the output directory as its input lies below the "
        "input folder. Without it, files of the same name in different sub-folders share one "
        "output."));
    m_overwrite->setToolTip(QStringLiteral(
        "Replace outputs that exist. Without it they are skipped and counted as done before."));
    m_keepGoing->setToolTip(QStringLiteral(
        "Pass over a file that cannot be opened, or whose output cannot be created, and go on "
        "with the next; the run ends with the list of the files it went past. Without it the "
        "run stops at such a file."));
    m_items.Item(res::kIdBrowseInput)->setToolTip(QStringLiteral("Choose the input folder"));
    m_items.Item(res::kIdBrowseOutput)->setToolTip(QStringLiteral("Choose the output folder"));
    m_browseLog->setToolTip(QStringLiteral("Choose the log file"));
}

void CMarvaneDlg::UpdateHelp() {
    // What each button does, and what it will do with the fields as they are now.
    const QString input = Shown(m_inputSpec->text(), "(no input files given yet)");
    const QString output = Shown(m_outputFolder->text(), "(no output folder given yet)");
    const QString log = m_logFile->text().trimmed().isEmpty()
                            ? QStringLiteral("without a log")
                            : QStringLiteral("logging to %1").arg(Shown(m_logFile->text(), ""));
    QString start =
        QStringLiteral("Start (Alt+S, Enter) cleans the files %1%2 into %3, %4; ")
            .arg(input,
                 m_recurse->isChecked() ? QStringLiteral(" and those in its sub-folders")
                                        : QString(),
                 output, log);
    start += m_overwrite->isChecked()
                 ? QStringLiteral("outputs that exist are replaced.")
                 : QStringLiteral("files whose output exists are skipped as done before.");
    start += m_keepGoing->isChecked()
                 ? QStringLiteral(" A file that cannot be opened is passed over.")
                 : QStringLiteral(" The run stops at a file that cannot be opened.");
    const QString stop = QStringLiteral(
        "Stop (Alt+T) ends the run after the page in hand; the window stays. The file in hand "
        "gets no output. Start again goes on where the run stopped: the files done are left "
        "alone.");
    const QString exit = m_running ? QStringLiteral(
                                         "Exit (Alt+X, Escape) asks, then lets the run stop "
                                         "after the file in hand and closes the program.")
                                   : QStringLiteral(
                                         "Exit (Alt+X, Escape) stores the fields and options "
                                         "and closes the program.");
    m_startButton->SetHelpText(QStringLiteral("Start"), start);
    m_stopButton->SetHelpText(QStringLiteral("Stop"), stop);
    m_exitButton->SetHelpText(QStringLiteral("Exit"), exit);
    m_startButton->setToolTip(start);
    m_stopButton->setToolTip(stop);
    m_exitButton->setToolTip(exit);
}

void CMarvaneDlg::ArrangeForKeyboard() {
    // Reading order: the file specifications top down, each field before its Browse button,
    // then the options top down, then Start and Exit. Read-only fields take the focus only
    // from a click, to select and copy their text.
    const QList<QWidget*> order = {m_inputSpec,        m_items.Item(res::kIdBrowseInput),
                                   m_outputFolder,     m_items.Item(res::kIdBrowseOutput),
                                   m_logFile,          m_browseLog,
                                   m_recurse,          m_createSubFolders,
                                   m_overwrite,        m_keepGoing,
                                   m_startButton,      m_stopButton,
                                   m_exitButton,       m_openReport,
                                   m_applyCorrections, m_problemsList};
    QWidget* previous = nullptr;
    for (QWidget* widget : order) {
        widget->setFocusPolicy(Qt::StrongFocus);
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    for (QLineEdit* field : {m_currentFile, m_filesProcessed, m_inputFiles})
        field->setFocusPolicy(Qt::ClickFocus);
    // A right click on these buttons shows their help balloon, and nothing else.
    m_startButton->setContextMenuPolicy(Qt::PreventContextMenu);
    m_stopButton->setContextMenuPolicy(Qt::PreventContextMenu);
    m_exitButton->setContextMenuPolicy(Qt::PreventContextMenu);
    // Enter starts a run and nothing else: pressed on Exit it goes to Start, which is locked
    // during a run, so Enter alone never closes the dialog.
    m_exitButton->setAutoDefault(false);
}

void CMarvaneDlg::LockWhileRunning(bool running) {
    for (const int id : {res::kIdInputSpec, res::kIdBrowseInput, res::kIdOutputFolder,
                         res::kIdBrowseOutput, res::kIdLogFile, res::kIdRecurse,
                         res::kIdCreateSubFolders, res::kIdOverwrite, res::kIdStart})
        m_items.Item(id)->setEnabled(!running);
    m_keepGoing->setEnabled(!running);
    m_applyCorrections->setEnabled(!running);
    m_browseLog->setEnabled(!running);
    m_stopButton->setEnabled(running);
    UpdateHelp();
}

void CMarvaneDlg::SetMessageBoxFunction(MessageBoxFunction show) {
    m_showMessage = std::move(show);
}
void CMarvaneDlg::SetFolderChooser(FolderChooser choose) { m_chooseFolder = std::move(choose); }
void CMarvaneDlg::SetLogFileChooser(FolderChooser choose) { m_chooseLogFile = std::move(choose); }
void CMarvaneDlg::SetBatchRunner(BatchRunner run) { m_runBatch = std::move(run); }
void CMarvaneDlg::SetQuestionFunction(QuestionFunction ask) { m_ask = std::move(ask); }
void CMarvaneDlg::SetCorrectionsChooser(FolderChooser choose) {
    m_chooseCorrections = std::move(choose);
}
void CMarvaneDlg::SetReportViewer(std::unique_ptr<marvane::ReportViewer> viewer) {
    m_reportViewer = std::move(viewer);
}

bool CMarvaneDlg::SaveSettings() {
    marvane::DialogSettings settings;
    settings.inputFiles = m_inputSpec->text();
    settings.outputFiles = m_outputFolder->text();
    settings.logFile = m_logFile->text();
    if (!m_refusedLog.isNull() && settings.logFile == m_refusedLog) settings.logFile = m_storedLog;
    settings.optionFlags = (m_overwrite->isChecked() ? marvane::kOverwriteFlag : 0) |
                           (m_recurse->isChecked() ? marvane::kRecurseFlag : 0) |
                           (m_createSubFolders->isChecked() ? marvane::kCreateSubFoldersFlag : 0) |
                           (m_keepGoing->isChecked() ? marvane::kKeepGoingFlag : 0);
    m_storedLog = settings.logFile;
    return m_settings.Save(settings);
}

void CMarvaneDlg::ShowMessage(QMessageBox::Icon icon, const QString& text, const QString& caption) {
    if (m_showMessage) {
        m_showMessage(icon, text, caption);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
    box.exec();
}

bool CMarvaneDlg::Ask(const QString& text, const QString& caption) {
    if (m_ask) return m_ask(text, caption);
    return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// The dialog's answers before a run: the question whether to replace the inputs is put to the
// user, and what stops the start is shown in a message box.
class CMarvaneDlg::Answers : public marvane::RunSessionListener {
public:
    Answers(CMarvaneDlg& dialog, QString logStoredBefore)
        : dialog_(dialog), logStoredBefore_(std::move(logStoredBefore)) {}

    bool ReplaceInputs() override {
        return dialog_.Ask(
            QStringLiteral("The output folder is the input folder and Overwrite is ticked: "
                           "every scan will be replaced by its cleaned page. Continue?"),
            QStringLiteral("Replace the scans?"));
    }
    void Refused(marvane::RunRefusal refusal, const std::string& path,
                 const std::string& reason) override {
        using marvane::RunRefusal;
        switch (refusal) {
            case RunRefusal::InputFolder:
                dialog_.ShowMessage(QMessageBox::Critical, Sentence(reason),
                                    QStringLiteral("Input files"));
                return;
            case RunRefusal::LogUnusable:
            case RunRefusal::LogUncreatable:
                dialog_.RefuseLog(logStoredBefore_);
                dialog_.ShowMessage(QMessageBox::Critical,
                                    Sentence(marvane::RefusalNotice(refusal, path, reason)),
                                    QStringLiteral("Log file problem"));
                return;
            case RunRefusal::Corrections:
                dialog_.ShowMessage(QMessageBox::Critical,
                                    Sentence(marvane::RefusalNotice(refusal, path, reason)),
                                    QStringLiteral("Corrections"));
                return;
            case RunRefusal::ReplacesInputs:  // the user said no
            case RunRefusal::Review:          // the dialog's review is not required
                return;
        }
    }

private:
    CMarvaneDlg& dialog_;
    QString logStoredBefore_;
};

void CMarvaneDlg::OnOK() {
    // Fields, buttons and Enter stay live during a run; a second run must not start inside it.
    if (m_running) return;

    QString input = marvane::TrimTrailingSpaces(
        marvane::CutText(m_inputSpec->text(), marvane::kMaxFieldLength));
    QString output = marvane::TrimTrailingSpaces(
        marvane::CutText(m_outputFolder->text(), marvane::kMaxFieldLength));
    if (input.isEmpty() || output.isEmpty()) {
        const QString empty =
            input.isEmpty() && output.isEmpty()
                ? QStringLiteral("the input file specification and the output directory are")
            : input.isEmpty() ? QStringLiteral("the input file specification is")
                              : QStringLiteral("the output directory is");
        ShowMessage(QMessageBox::Critical,
                    QStringLiteral("You must specify input and output file specifications: %1 "
                                   "empty.")
                        .arg(empty),
                    QStringLiteral("Missing information"));
        (input.isEmpty() ? m_inputSpec : m_outputFolder)->setFocus();
        return;
    }

    m_refusedLog = QString();
    const QString logStoredBefore = m_storedLog;
    SaveSettings();
    input = marvane::InputSpecForTyped(input);
    output = marvane::WithTrailingSeparator(output);
    const QString logFilePath = marvane::TrimTrailingControls(
        marvane::CutText(m_logFile->text(), marvane::kMaxLogPathLength));

    marvane::RunOptions options;
    options.inputSpec = ToPath(input);
    options.outputFolder = ToPath(output);
    options.logFilePath = ToPath(logFilePath);
    options.recurse = m_recurse->isChecked();
    options.createSubFolders = m_createSubFolders->isChecked();
    // The files a corrections file names are written again, whatever Overwrite says.
    options.overwrite = m_overwrite->isChecked() || !m_correctionsFile.isEmpty();
    options.keepGoing = m_keepGoing->isChecked();
    options.jobs = 0;
    options.settings = m_borderSettings;
    options.pageProgress = true;
    options.exact = false;  // the dialog always uses the border model and keeps page content
    // After Stop, the same run started again goes on where it stopped, also with Overwrite.
    const std::string runKey = RunKey(options);
    if (runKey != m_stoppedRun) {
        m_stoppedRun.clear();
        m_doneBefore.clear();
    }
    m_logFilePath = logFilePath;
    marvane::RunRequest request;
    request.options = options;
    request.reviewFolder = ToPath(marvane::ReviewFolderFor(logFilePath, output));
    request.correctionsPath = ToPath(m_correctionsFile);
    request.overwriteWords = "Overwrite is off (tick it to replace them)";
    request.reviewPlace =
        logFilePath.isEmpty() ? "beside the output folder" : "beside the log file";
    request.doneBefore = m_doneBefore;
    auto session = std::make_shared<marvane::RunSession>(std::move(request));
    Answers answers(*this, logStoredBefore);
    if (!session->Prepare(answers)) return;
    StartRun(std::move(session));
}

void CMarvaneDlg::OnApplyCorrections() {
    if (m_running) return;
    const QString start =
        m_reportIndex.isEmpty() ? QString() : QFileInfo(m_reportIndex).absolutePath();
    const QString file =
        m_chooseCorrections(this, QStringLiteral("Choose the corrections to apply"), start);
    if (file.isEmpty()) return;
    m_correctionsFile = file;
    OnOK();
    m_correctionsFile.clear();
}

void CMarvaneDlg::OnStopRequest() {
    m_closeWhenStopped = true;
    OnExit();
}

void CMarvaneDlg::StartRun(std::shared_ptr<marvane::RunSession> session) {
    m_running = true;
    m_session = session;
    // Start is locked while the run goes; the focus waits on Exit.
    m_exitButton->setFocus();
    LockWhileRunning(true);
    m_summary->clear();
    m_guardNotice->clear();
    m_guardNotice->setToolTip(QString());
    m_reportFolder->clear();
    m_openReport->setEnabled(false);
    m_reportIndex.clear();
    m_problems.clear();
    m_problemsList->clear();
    ShowProblemCount();
    LayOutPage();
    m_runProgress.Reset();
    m_shown = marvane::RunSnapshot{};
    m_fileShown.clear();
    m_pagesAtFileStart = 0;
    m_progress->setRange(0, kBarSteps);
    m_progress->setValue(0);
    m_clock.start();
    m_tick->start();
    ShowProgressDetail();
    // The run shows its counts only once its list is made, which takes a while in a large
    // tree; until then this field would still show the last run's count.
    m_filesProcessed->setText(QStringLiteral("0"));

    m_worker = std::thread([this, session, run = m_runBatch] {
        const marvane::RunResult result = session->Run(m_runProgress, run);
        QMetaObject::invokeMethod(
            this, [this, result] { OnRunEnded(result); }, Qt::QueuedConnection);
    });
    Q_EMIT runStarted();
}

void CMarvaneDlg::OnRunEnded(const marvane::RunResult& result) {
    if (m_worker.joinable()) m_worker.join();
    m_running = false;
    m_tick->stop();
    LockWhileRunning(false);
    const marvane::RunEnd end = m_session->Finish(result, true);
    const marvane::RunOptions& options = m_session->Options();
    if (result.logFailed) {
        // Told once, after the run; the run itself went on.
        ShowMessage(QMessageBox::Warning,
                    Sentence(marvane::LogNotWrittenNotice(options.logFilePath)),
                    QStringLiteral("Log file problem"));
    }
    m_summary->setText(SummaryText(end, m_problems.size()));
    if (!result.error.empty()) {
        m_currentFile->setText(QStringLiteral("(Finished)"));
        ShowMessage(QMessageBox::Critical, Sentence(marvane::StoppedEarlyNotice(result.error)),
                    QStringLiteral("Marvane"));
    }
    const marvane::ReviewReport* review = m_session->Review();
    ShowProgressDetail();
    ShowReport(review && end.reviewWritten ? FromPath(review->IndexPath()) : QString(),
               FromPath(end.guardNotice));
    LayOutPage();
    RememberWhereItStopped(result, options);
    if (m_closeWhenStopped) {
        m_closeWhenStopped = false;
        unsetCursor();
        done(0);
    } else {
        // Enter after a run starts the next one; it never lands on Exit.
        m_startButton->setFocus();
    }
    Q_EMIT runFinished();
}

std::string CMarvaneDlg::RunKey(const marvane::RunOptions& options) {
    return options.inputSpec + '\n' + options.outputFolder + '\n' + char('0' + options.recurse) +
           char('0' + options.createSubFolders) + char('0' + options.overwrite) +
           char('0' + options.keepGoing);
}

void CMarvaneDlg::RememberWhereItStopped(const marvane::RunResult& result,
                                         const marvane::RunOptions& options) {
    const std::shared_ptr<marvane::RunSession> session = std::move(m_session);
    if (!result.cancelled || !session) {
        m_stoppedRun.clear();
        m_doneBefore.clear();
        return;
    }
    // The run goes through its list in order: every file up to the last one it was done with
    // is done, but for those it failed on, which the next run tries again.
    std::set<std::string> done(m_doneBefore.begin(), m_doneBefore.end());
    if (!result.lastFile.empty()) {
        for (const marvane::FileJob& file : session->Plan().Files()) {
            done.insert(file.input);
            if (file.input == result.lastFile) break;
        }
    }
    for (const marvane::PassedOver& failed : result.passedOver) done.erase(failed.input);
    if (result.stoppedOnFailure) done.erase(result.failedInput);
    m_doneBefore.assign(done.begin(), done.end());
    m_stoppedRun = RunKey(options);
}

void CMarvaneDlg::ShowReport(const QString& reportPath, const QString& guardNotice) {
    m_reportIndex = reportPath;
    m_guardNotice->setText(guardNotice);
    m_guardNotice->setToolTip(guardNotice);
    m_openReport->setEnabled(!reportPath.isEmpty());
    if (!reportPath.isEmpty()) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(reportPath).absolutePath());
        m_reportFolder->setText(QStringLiteral("Review report in %1").arg(folder));
        m_openReport->setToolTip(QDir::toNativeSeparators(reportPath));
    }
}

QString CMarvaneDlg::GuardNotice() const { return m_guardNotice->text(); }

void CMarvaneDlg::OnOpenReport() {
    if (m_reportIndex.isEmpty()) return;
    if (!m_reportViewer) m_reportViewer = std::make_unique<marvane::DesktopReportViewer>();
    if (m_reportViewer->Open(m_reportIndex)) return;
    m_reportFolder->setText(QStringLiteral("No browser could be started to show the report; "
                                           "open %1 in one.")
                                .arg(QDir::toNativeSeparators(m_reportIndex)));
}

void CMarvaneDlg::OnProgress(const marvane::RunSnapshot& snapshot) {
    ShowText(m_inputFiles, QString::number(snapshot.inputFileCount));
    // Between files the field goes on showing the file begun last.
    if (snapshot.finished)
        ShowText(m_currentFile, QStringLiteral("(Finished)"));
    else if (!snapshot.currentFile.empty())
        ShowText(m_currentFile, QFile::decodeName(QByteArray::fromStdString(snapshot.currentFile)));
    // Files done before (their outputs were there) are not counted as processed.
    ShowText(m_filesProcessed, QString::number(snapshot.filesProcessed - snapshot.filesDoneBefore));
    if (!snapshot.currentFile.empty() && snapshot.currentFile != m_fileShown) {
        m_fileShown = snapshot.currentFile;
        m_pagesAtFileStart = snapshot.pagesDone;
    }
    m_shown = snapshot;
    ShowProgressDetail();
}

void CMarvaneDlg::ShowProgressDetail() {
    const marvane::RunSnapshot& shown = m_shown;
    // The share done: by pages once every file's pages are counted; until then by files, with
    // the file in hand counted by its pages, so that the bar moves from the first file on.
    double done = 0;
    QString count;
    if (shown.pagesKnown && shown.pagesListed > 0) {
        done = double(shown.pagesDone) / shown.pagesListed;
        count = QStringLiteral("%1 of %2 pages").arg(shown.pagesDone).arg(shown.pagesListed);
    } else if (shown.inputFileCount > 0) {
        double inFile = 0;
        if (!shown.currentFile.empty() && shown.currentFilePages > 0) {
            inFile = double(shown.pagesDone - m_pagesAtFileStart) / shown.currentFilePages;
        }
        done = (shown.progressPosition + std::clamp(inFile, 0.0, 1.0)) / shown.inputFileCount;
        count =
            QStringLiteral("%1 of %2 files").arg(shown.progressPosition).arg(shown.inputFileCount);
    }
    done = std::clamp(done, 0.0, 1.0);
    m_progress->setRange(0, kBarSteps);
    m_progress->setValue(int(std::lround(done * kBarSteps)));

    if (!m_clock.isValid()) return;
    const qint64 elapsed = m_clock.elapsed();
    QStringList parts;
    if (!count.isEmpty()) parts << count;
    if (shown.filesDoneBefore > 0)
        parts << QStringLiteral("%1 done before").arg(shown.filesDoneBefore);
    parts << Duration(elapsed) + QStringLiteral(" elapsed");
    // Only once the pace is steady: at first, listing and counting pages weigh too much.
    const double left = marvane::SteadySecondsLeft(done, elapsed / 1000.0);
    if (m_running && left >= 0)
        parts << QStringLiteral("about %1 left").arg(Duration(qint64(left * 1000)));
    m_progressDetail->setText(parts.join(QStringLiteral(", ")));
}

void CMarvaneDlg::OnProblem(const marvane::RunProblem& problem) {
    m_problems.push_back(problem);
    const QString file = QFile::decodeName(QByteArray::fromStdString(problem.file));
    auto* row = new QTreeWidgetItem(
        m_problemsList,
        {QFileInfo(file).fileName(),
         problem.page < 0 ? QString() : QString::number(problem.page + 1),
         QString::fromStdString(problem.reason),
         QString::fromStdString(problem.detail).replace(QLatin1Char('\n'), QStringLiteral(" / "))});
    row->setToolTip(0, file);
    row->setToolTip(2, QString::fromStdString(problem.reason));
    row->setToolTip(3, QString::fromStdString(problem.detail));
    ShowProblemCount();
}

void CMarvaneDlg::ShowProblemCount() {
    m_problemsHeading->setText(
        m_problems.empty() ? QStringLiteral("Probl&ems: none")
                           : QStringLiteral("Probl&ems: %1 (file, page, reason, and the library's "
                                            "own words; hover for the whole text)")
                                 .arg(m_problems.size()));
}

void CMarvaneDlg::OnBrowseInput() {
    // A folder typed alone is the folder to open in, not the one above it.
    const QString spec =
        marvane::InputSpecForTyped(marvane::TrimTrailingSpaces(m_inputSpec->text()));
    const QString typed = FromPath(marvane::SplitSpec(ToPath(spec)).folder);
    const QString folder = m_chooseFolder(this, QStringLiteral("Select input file base folder"),
                                          ExistingFolder(typed));
    if (folder.isEmpty()) return;
    m_inputSpec->setText(marvane::InputSpecForFolder(folder));
}

void CMarvaneDlg::OnBrowseLog() {
    const QString typed = marvane::TrimTrailingSpaces(m_logFile->text());
    // In the folder the field names, with its file name.
    QString start = typed;
    if (!typed.isEmpty() && !QFileInfo(typed).absoluteDir().exists()) start.clear();
    const QString file = m_chooseLogFile(this, QStringLiteral("Select the log file"), start);
    if (file.isEmpty()) return;
    m_logFile->setText(file);
}

void CMarvaneDlg::OnStop() {
    if (!m_running) return;
    // The run stops after the page in hand; the window stays for the next run.
    m_runProgress.RequestStopAfterPage();
    m_stopButton->setEnabled(false);
    m_exitButton->setFocus();
}

void CMarvaneDlg::OnBrowseOutput() {
    const QString folder =
        m_chooseFolder(this, QStringLiteral("Select output file base folder"),
                       ExistingFolder(marvane::TrimTrailingSpaces(m_outputFolder->text())));
    if (folder.isEmpty()) return;
    m_outputFolder->setText(folder);
}

void CMarvaneDlg::OnExit() {
    if (m_running && !m_closeWhenStopped &&
        !Ask(QStringLiteral("A run is under way. Stop it after the current file and "
                            "close?"),
             QStringLiteral("Exit"))) {
        return;
    }
    SaveSettings();
    if (m_running) {
        // The run stops after its current file, so no output is left half-written; the
        // dialog closes when the worker has ended.
        m_runProgress.RequestCancel();
        m_closeWhenStopped = true;
        setCursor(Qt::BusyCursor);
        return;
    }
    done(0);
}

void CMarvaneDlg::reject() { OnExit(); }

void CMarvaneDlg::RefuseLog(const QString& storedBefore) {
    m_storedLog = storedBefore;
    m_refusedLog = m_logFile->text();
    SaveSettings();
}

void CMarvaneDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CMarvaneDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QString::fromUtf8(res::kAboutMenuText), this, &CMarvaneDlg::OnAbout);
    menu.exec(event->globalPos());
}

bool CMarvaneDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (marvane::IsAboutSystemCommand(message)) {
        OnAbout();
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}
