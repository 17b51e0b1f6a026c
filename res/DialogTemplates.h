// The dialog templates of the desktop program: every control with its id, text, tab stop and
// rectangle in dialog units (a quarter of the font's average character width across, an
// eighth of its height down), so the dialogs keep one arrangement whatever the desktop font.
#pragma once

#include <span>

namespace marvane::res {

enum class ItemKind {
    PushButton,
    ImageButton,  ///< a push button that paints itself from an image strip
    Label,        ///< static text; right-aligned because every label here ends at its field
    PlainLabel,   ///< static text, left-aligned
    Edit,
    CheckBox,
    GroupBox,
    ProgressBar,
    Icon,  ///< the application icon
};

struct DialogItem {
    int id;  ///< 0 for items the program never addresses
    ItemKind kind;
    const char* text;
    int x, y, cx, cy;
    bool tabStop = false;
    bool readOnly = false;
    bool defaultButton = false;
};

struct DialogTemplate {
    const char* caption;
    int cx, cy;
    std::span<const DialogItem> items;
};

// Control ids of the main dialog.
inline constexpr int kIdStart = 1;
inline constexpr int kIdExit = 2;
inline constexpr int kIdInputSpec = 1000;
inline constexpr int kIdOutputFolder = 1001;
inline constexpr int kIdCurrentFile = 1002;
inline constexpr int kIdFilesProcessed = 1003;
inline constexpr int kIdOverwrite = 1004;
inline constexpr int kIdBrowseInput = 1005;
inline constexpr int kIdBrowseOutput = 1006;
inline constexpr int kIdRecurse = 1007;
inline constexpr int kIdCreateSubFolders = 1008;
inline constexpr int kIdInputFiles = 1009;
inline constexpr int kIdProgress = 1010;
inline constexpr int kIdLogFile = 1011;
// Control ids of the about box.
inline constexpr int kIdAboutOk = 1;

/// "TIFF File Border Remover": the main dialog, in tab order.
const DialogTemplate& MainDialogTemplate();
/// "About Marvane".
const DialogTemplate& AboutDialogTemplate();

/// The about command's menu text.
inline constexpr const char* kAboutMenuText = "&About Marvane...";

}  // namespace marvane::res
