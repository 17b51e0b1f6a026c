/*
 * Holds the layout of the main dialog and the about box as constant tables and hands each out by
 * reference. A template refers to its items through a span, which copies nothing and takes its
 * length from the array, so a row can be added without updating a count. Tables and templates have
 * static storage duration, so the references stay valid for the whole run.
 */
#include "res/DialogTemplates.h"

#include "marvane/Version.h"

namespace marvane::res {
namespace {

using K = ItemKind;

// After the rectangle come tabStop, readOnly and defaultButton, so Start's true, false, true makes
// it a tab stop and the default button. Each label ends 3 or 4 units before its field: 24 + 71 =
// 95, with the field at 99.
constexpr DialogItem kMainItems[] = {
    {kIdStart, K::ImageButton, "", 145, 243, 59, 24, true, false, true},
    {kIdExit, K::ImageButton, "", 222, 243, 59, 24, true},
    {0, K::Label, "Input file specification:", 24, 28, 71, 9},
    {0, K::Label, "Output directory:", 42, 46, 53, 9},
    {kIdInputSpec, K::Edit, "", 99, 26, 219, 12, true},
    {kIdOutputFolder, K::Edit, "", 99, 44, 219, 12, true},
    {0, K::Label, "Current file:", 66, 112, 37, 9},
    {kIdCurrentFile, K::Edit, "", 106, 110, 218, 12, true, true},
    {0, K::Label, "Files processed:", 212, 133, 51, 8},
    {kIdFilesProcessed, K::Edit, "", 267, 131, 57, 12, true, true},
    {kIdOverwrite, K::CheckBox, "Overwrite existing output files", 155, 215, 104, 10, true},
    {kIdBrowseInput, K::PushButton, "Browse", 327, 26, 39, 12},
    {kIdBrowseOutput, K::PushButton, "Browse", 327, 44, 39, 12},
    {kIdRecurse, K::CheckBox, "Process files in sub-folders", 155, 191, 96, 10, true},
    {kIdCreateSubFolders, K::CheckBox, "Create sub-folders for output files", 155, 203, 116, 10,
     true},
    {0, K::GroupBox, "Options", 145, 178, 136, 54},
    {0, K::Label, "Input files:", 70, 133, 33, 8},
    {kIdInputFiles, K::Edit, "", 106, 131, 57, 12, false, true},
    {0, K::GroupBox, "Progress", 58, 96, 279, 73},
    {kIdProgress, K::ProgressBar, "", 105, 152, 220, 9},
    {0, K::Label, "Log file:", 69, 64, 26, 9},
    {kIdLogFile, K::Edit, "", 99, 63, 219, 12},
    {0, K::GroupBox, "File specifications", 16, 12, 367, 72},
};

// The OK button is kept inside the box at the usual button size; at 89 x 39 units from
// x = 178 it would hang past the right edge (235) and be cut off.
constexpr DialogItem kAboutItems[] = {
    {0, K::Icon, "", 11, 17, 20, 20},
    {0, K::PlainLabel, "Marvane Version " MARVANE_VERSION, 40, 10, 119, 8},
    {kIdAboutOk, K::PushButton, "OK", 178, 7, 50, 14, true, false, true},
};

constexpr DialogTemplate kMain{"TIFF File Border Remover", 409, 278, kMainItems};
constexpr DialogTemplate kAbout{"About Marvane", 235, 55, kAboutItems};

}  // namespace

const DialogTemplate& MainDialogTemplate() { return kMain; }
const DialogTemplate& AboutDialogTemplate() { return kAbout; }

}  // namespace marvane::res
