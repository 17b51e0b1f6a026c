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
#include "app/SystemMenu.h"
#include "batch/plan/FileList.h"
#include "batch/text/RunSummary.h"
#include "controls/RolloverButton.h"
#include "dialog/FieldRules.h"
#include "dialog/Settings.h"
#include "dialog/StartRun.h"
#include "dialog/Text.h"
#include "dialog/Texts.h"
#include "res/Artwork.h"
#include "res/DialogTemplates.h"

namespace {

namespace res = marvane::res;
namespace dlg = marvane::dialog;

// Gives the bytes Qt uses for file names on this platform. FromPath is the way back, so a path
// should go through this pair in both directions.
std::string ToPath(const QString& text) { return QFile::encodeName(text).toStdString(); }

// Leaves a field that already shows text alone, so that a selection in it survives the
// snapshots that do not change it.
void ShowText(QLineEdit* field, const QString& text) {
    if (field->text() != text) field->setText(text);
}

QString ChooseFolder(QWidget* owner, const QString& title, const QString& startFolder) {
    const QString folder = QFileDialog::getExistingDirectory(
        owner, title.isEmpty() ? QString::fromUtf8(dlg::kAnyFolderTitle) : title, startFolder);
    return QDir::toNativeSeparators(folder);
}

QString ChooseCorrections(QWidget* owner, const QString& title, const QString& startFolder) {
    return QFileDialog::getOpenFileName(owner, title, startFolder,
                                        QStringLiteral("Corrections (*.json);;All files (*)"));
}

QString FromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// A sentence the run tells, as the window shows it.
QString Sentence(const std::string& words) { return FromPath(dlg::Sentence(words)); }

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

}  // namespace

CMarvaneDlg::CMarvaneDlg(QWidget* parent)
    : QDialog(parent),
      m_hIcon(res::AppIcon()),
      m_chooseFolder(ChooseFolder),
      m_chooseCorrections(ChooseCorrections),
      m_chooseLogFile(SaveFileChooser),
      m_runBatch([](const marvane::RunPlan& plan, marvane::RunListener& listener) {
          return plan.Run(listener);
      }),
      m_driver([this](dlg::RunEvent event) {
          // On the worker: shown on the dialog's thread, in the order the run told it.
          QMetaObject::invokeMethod(
              this, [this, event = std::move(event)] { OnRunEvent(event); }, Qt::QueuedConnection);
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

    OnInitDialog();
}

CMarvaneDlg::~CMarvaneDlg() {
    m_driver.StopAfterFile();
    m_driver.Join();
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
    const dlg::Options ticked = dlg::OptionsOf(settings.optionFlags);
    m_overwrite->setChecked(ticked.overwrite);
    m_recurse->setChecked(ticked.recurse);
    m_createSubFolders->setChecked(ticked.createSubFolders);
    m_keepGoing->setChecked(ticked.keepGoing);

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

    m_keepGoing = new QCheckBox(QString::fromUtf8(dlg::kKeepGoingText), this);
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
    m_openReport = new QPushButton(QString::fromUtf8(dlg::kOpenReportText), this);
    m_openReport->setObjectName(QStringLiteral("openReport"));
    m_openReport->setAutoDefault(false);
    m_openReport->setEnabled(false);
    connect(m_openReport, &QPushButton::clicked, this, &CMarvaneDlg::OnOpenReport);
    m_applyCorrections = new QPushButton(QString::fromUtf8(dlg::kApplyCorrectionsText), this);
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
    QStringList columns;
    for (const char* column : dlg::kProblemColumns) columns << QString::fromUtf8(column);
    m_problemsList->setHeaderLabels(columns);
    // The list's frame shows the keyboard's focus, which an empty list would not show at all.
    m_problemsList->setStyleSheet(
        QStringLiteral("QTreeWidget#problems:focus { border: 2px solid palette(highlight); }"));
    m_problemsHeading->setBuddy(m_problemsList);
    ShowProblemCount();

    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &CMarvaneDlg::ShowProgressDetail);

    m_inputSpec->setPlaceholderText(QString::fromUtf8(dlg::kInputSpecHint));
    m_inputSpec->setToolTip(QString::fromUtf8(dlg::kInputSpecHint) +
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
    // The page takes the view's width down to what its controls need without their margins,
    // so that the vertical scrollbar's width, when it shows, comes out of the margins rather
    // than off the right edge. The template's controls stay together, in the middle of a
    // wider window.
    const int pageWidth = std::max(unitsX(kLeastPageWidth), view.width());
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
    const dlg::ButtonHelp help =
        dlg::HelpFor(ToPath(m_inputSpec->text()), ToPath(m_outputFolder->text()),
                     ToPath(m_logFile->text()), OptionFlags(), m_running);
    const QString start = FromPath(help.start);
    const QString stop = FromPath(help.stop);
    const QString exit = FromPath(help.exit);
    m_startButton->SetHelpText(QStringLiteral("Start"), start);
    m_stopButton->SetHelpText(QStringLiteral("Stop"), stop);
    m_exitButton->SetHelpText(QStringLiteral("Exit"), exit);
    m_startButton->setToolTip(start);
    m_stopButton->setToolTip(stop);
    m_exitButton->setToolTip(exit);
}

uint32_t CMarvaneDlg::OptionFlags() const {
    return dlg::FlagsOf({m_overwrite->isChecked(), m_recurse->isChecked(),
                         m_createSubFolders->isChecked(), m_keepGoing->isChecked()});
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
    settings.optionFlags = OptionFlags();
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
    // No is the default button, so pressing Enter without reading changes nothing.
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
        return dialog_.Ask(QString::fromUtf8(dlg::kReplaceInputsQuestion),
                           QString::fromUtf8(dlg::kReplaceInputsCaption));
    }
    void Refused(marvane::RunRefusal refusal, const std::string& path,
                 const std::string& reason) override {
        const dlg::RefusalShown shown = dlg::ShownRefusal(refusal, path, reason);
        if (shown.refusesLog) dialog_.RefuseLog(logStoredBefore_);
        if (!shown.text.empty())
            dialog_.ShowMessage(QMessageBox::Critical, FromPath(shown.text),
                                FromPath(shown.caption));
    }

private:
    CMarvaneDlg& dialog_;
    QString logStoredBefore_;
};

void CMarvaneDlg::OnOK() {
    // Fields, buttons and Enter stay live during a run; a second run must not start inside it.
    if (m_running) return;

    dlg::StartFields fields;
    fields.inputSpec = ToPath(m_inputSpec->text());
    fields.outputFolder = ToPath(m_outputFolder->text());
    fields.logFile = ToPath(m_logFile->text());
    fields.optionFlags = OptionFlags();
    fields.correctionsFile = ToPath(m_correctionsFile);
    dlg::StartDecision decision = dlg::DecideStart(fields, m_borderSettings, m_resume);
    if (decision.refused) {
        ShowMessage(QMessageBox::Critical, FromPath(decision.refused->text),
                    FromPath(decision.refused->caption));
        (decision.refused->focus == dlg::Field::InputSpec ? m_inputSpec : m_outputFolder)
            ->setFocus();
        return;
    }

    m_refusedLog = QString();
    const QString logStoredBefore = m_storedLog;
    SaveSettings();
    m_logFilePath = FromPath(decision.logFilePath);
    marvane::RunRequest request = std::move(decision.request);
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
        m_chooseCorrections(this, QString::fromUtf8(dlg::kCorrectionsTitle), start);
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
    m_tracker.Begin();
    m_progress->setRange(0, dlg::kBarSteps);
    m_progress->setValue(0);
    m_clock.start();
    m_tick->start();
    ShowProgressDetail();
    // The run shows its counts only once its list is made, which takes a while in a large
    // tree; until then this field would still show the last run's count.
    m_filesProcessed->setText(QStringLiteral("0"));

    m_driver.Start(session, m_runBatch);
    Q_EMIT runStarted();
}

void CMarvaneDlg::OnRunEvent(const dlg::RunEvent& event) {
    switch (event.kind) {
        case dlg::RunEvent::Kind::Progress:
            OnProgress(event.snapshot);
            return;
        case dlg::RunEvent::Kind::Problem:
            OnProblem(event.problem);
            return;
        case dlg::RunEvent::Kind::Ended:
            OnRunEnded(event.result);
            return;
    }
}

void CMarvaneDlg::OnRunEnded(const marvane::RunResult& result) {
    m_driver.Join();
    m_running = false;
    m_tick->stop();
    LockWhileRunning(false);
    const marvane::RunEnd end = m_session->Finish(result, true);
    const marvane::RunOptions& options = m_session->Options();
    if (result.logFailed) {
        // Told once, after the run; the run itself went on.
        ShowMessage(QMessageBox::Warning,
                    Sentence(marvane::LogNotWrittenNotice(options.logFilePath)),
                    QString::fromUtf8(dlg::kLogProblemCaption));
    }
    std::string summary = dlg::SummaryText(end, m_problems.size());
    // How many pages to check, as the command line says it.
    const std::string reviewed = dlg::ReviewSentence(m_session->Review(), end);
    if (!reviewed.empty()) summary += "\n" + reviewed;
    m_summary->setText(FromPath(summary));
    if (!result.error.empty()) {
        m_currentFile->setText(QStringLiteral("(Finished)"));
        ShowMessage(QMessageBox::Critical, Sentence(marvane::StoppedEarlyNotice(result.error)),
                    QString::fromUtf8(dlg::kStoppedEarlyCaption));
    }
    const marvane::ReviewReport* review = m_session->Review();
    ShowProgressDetail();
    ShowReport(review && end.reviewWritten ? FromPath(review->IndexPath()) : QString(),
               FromPath(end.guardNotice));
    LayOutPage();
    m_resume.After(result, options, m_session ? &m_session->Plan() : nullptr);
    m_session.reset();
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

void CMarvaneDlg::ShowReport(const QString& reportPath, const QString& guardNotice) {
    m_reportIndex = reportPath;
    m_guardNotice->setText(guardNotice);
    m_guardNotice->setToolTip(guardNotice);
    m_openReport->setEnabled(!reportPath.isEmpty());
    if (!reportPath.isEmpty()) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(reportPath).absolutePath());
        m_reportFolder->setText(FromPath(dlg::ReportFolderLine(ToPath(folder))));
        m_openReport->setToolTip(QDir::toNativeSeparators(reportPath));
    }
}

QString CMarvaneDlg::GuardNotice() const { return m_guardNotice->text(); }

void CMarvaneDlg::OnOpenReport() {
    if (m_reportIndex.isEmpty()) return;
    if (!m_reportViewer) m_reportViewer = std::make_unique<marvane::DesktopReportViewer>();
    if (m_reportViewer->Open(m_reportIndex)) return;
    m_reportFolder->setText(
        FromPath(dlg::NoBrowserLine(ToPath(QDir::toNativeSeparators(m_reportIndex)))));
}

void CMarvaneDlg::OnProgress(const marvane::RunSnapshot& snapshot) {
    const dlg::ProgressTracker::Fields fields = m_tracker.Take(snapshot);
    ShowText(m_inputFiles, FromPath(fields.inputFiles));
    // Between files the field goes on showing the file begun last.
    if (!fields.currentFile.empty()) ShowText(m_currentFile, FromPath(fields.currentFile));
    ShowText(m_filesProcessed, FromPath(fields.filesProcessed));
    ShowProgressDetail();
}

void CMarvaneDlg::ShowProgressDetail() {
    m_progress->setRange(0, dlg::kBarSteps);
    m_progress->setValue(m_tracker.BarPosition());
    if (!m_clock.isValid()) return;
    m_progressDetail->setText(FromPath(m_tracker.Detail(m_clock.elapsed(), m_running)));
}

void CMarvaneDlg::OnProblem(const marvane::RunProblem& problem) {
    m_problems.push_back(problem);
    const QString file = QFile::decodeName(QByteArray::fromStdString(problem.file));
    const dlg::ProblemRow shown = dlg::RowFor(problem);
    auto* row = new QTreeWidgetItem(m_problemsList, {FromPath(shown.file), FromPath(shown.page),
                                                     QString::fromStdString(shown.reason),
                                                     QString::fromStdString(shown.detail)});
    row->setToolTip(0, file);
    row->setToolTip(2, QString::fromStdString(problem.reason));
    row->setToolTip(3, QString::fromStdString(problem.detail));
    ShowProblemCount();
}

void CMarvaneDlg::ShowProblemCount() {
    m_problemsHeading->setText(FromPath(dlg::ProblemsHeading(m_problems.size())));
}

void CMarvaneDlg::OnBrowseInput() {
    const QString folder =
        m_chooseFolder(this, QString::fromUtf8(dlg::kInputFolderTitle),
                       FromPath(dlg::InputFolderToBrowse(ToPath(m_inputSpec->text()))));
    if (folder.isEmpty()) return;
    m_inputSpec->setText(FromPath(dlg::InputSpecForFolder(ToPath(folder))));
}

void CMarvaneDlg::OnBrowseLog() {
    const QString typed = FromPath(dlg::TrimTrailingSpaces(ToPath(m_logFile->text())));
    // In the folder the field names, with its file name.
    QString start = typed;
    if (!typed.isEmpty() && !QFileInfo(typed).absoluteDir().exists()) start.clear();
    const QString file = m_chooseLogFile(this, QString::fromUtf8(dlg::kLogFileTitle), start);
    if (file.isEmpty()) return;
    m_logFile->setText(file);
}

void CMarvaneDlg::OnStop() {
    if (!m_running) return;
    // The run stops after the page in hand; the window stays for the next run.
    m_driver.StopAfterPage();
    m_stopButton->setEnabled(false);
    m_exitButton->setFocus();
}

void CMarvaneDlg::OnBrowseOutput() {
    const QString folder = m_chooseFolder(
        this, QString::fromUtf8(dlg::kOutputFolderTitle),
        FromPath(dlg::ExistingFolder(dlg::TrimTrailingSpaces(ToPath(m_outputFolder->text())))));
    if (folder.isEmpty()) return;
    m_outputFolder->setText(folder);
}

void CMarvaneDlg::OnExit() {
    if (m_running && !m_closeWhenStopped &&
        !Ask(QString::fromUtf8(dlg::kExitQuestion), QString::fromUtf8(dlg::kExitCaption))) {
        return;
    }
    SaveSettings();
    if (m_running) {
        // The run stops after its current file, so no output is left half-written; the
        // dialog closes when the worker has ended.
        m_driver.StopAfterFile();
        m_closeWhenStopped = true;
        setCursor(Qt::BusyCursor);
        return;
    }
    done(0);
}

// Escape and the title's close button arrive here, so they meet the same question and the same
// wait as Exit. While the dialog stays visible, Qt ignores the close.
void CMarvaneDlg::reject() { OnExit(); }

// Puts the earlier path back in the settings. Both members must be set before SaveSettings, which
// compares the field with m_refusedLog and falls back to m_storedLog. The field keeps its text, so
// the user can correct it.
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
    // The About command is answered here with a result of 0, and returning true keeps Qt from
    // handling it further. Other messages go on to QDialog.
    if (marvane::IsAboutSystemCommand(message)) {
        OnAbout();
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}
