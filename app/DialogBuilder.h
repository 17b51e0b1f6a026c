// Makes real widgets from a dialog template and places them in dialog units, so both dialogs
// keep the template's arrangement and proportions at whatever font the desktop uses.
#pragma once

#include <QFontMetrics>
#include <QIcon>
#include <QWidget>
#include <utility>
#include <vector>

#include "res/DialogTemplates.h"

class QDialog;

namespace marvane {

/// Pixels per dialog unit, across and down.
struct DialogUnits {
    double x = 0;
    double y = 0;
};

/// The font's own units: a quarter of its average letter width across, an eighth of its
/// height down.
DialogUnits BaseDialogUnits(const QFontMetrics& metrics);

/// The units for a template: the font's own, enlarged evenly where a control's text or frame
/// needs more room than its rectangle gives, so nothing is cut and the proportions hold.
/// required[i] is the least pixel size of item i (0 where it sets no bound).
DialogUnits FitDialogUnits(DialogUnits base, const res::DialogTemplate& tpl,
                           const std::vector<QSize>& required);

/// A rectangle in dialog units, in pixels.
QRect ToPixels(int x, int y, int cx, int cy, DialogUnits units);

/// The widgets of one template, addressed by control id like the items of a dialog.
class DialogItems {
public:
    QWidget* Item(int id) const;
    template <class T>
    T* Item(int id) const {
        return qobject_cast<T*>(Item(id));
    }
    /// Every item in template order, with the widget made for it.
    const std::vector<std::pair<const res::DialogItem*, QWidget*>>& All() const { return m_all; }
    DialogUnits Units() const { return m_units; }

private:
    friend DialogItems BuildDialog(QDialog&, const res::DialogTemplate&, const QIcon&);
    std::vector<std::pair<const res::DialogItem*, QWidget*>> m_all;
    DialogUnits m_units;
};

/// Creates the template's widgets as children of dialog, with captions, tab order, focus
/// rules and the default button, and gives the dialog its fixed size. icon fills Icon items.
/// Widgets with an id are named "item<id>", so they can be found from outside.
DialogItems BuildDialog(QDialog& dialog, const res::DialogTemplate& tpl, const QIcon& icon);

}  // namespace marvane
