/*
 * Turns a dialog template into live Qt widgets and fixes the dialog's size to match. BuildDialog
 * goes over the items twice: the first pass creates each widget and records the least pixel size
 * it needs, the second places the widgets and sets focus and tab order. Between the two, one pair
 * of units is chosen for the whole template, which is why the passes cannot be merged. The
 * finished DialogItems keeps pointers into the template, so the template must outlive it.
 */
#include "app/DialogBuilder.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "controls/RolloverButton.h"
#include "res/Artwork.h"

namespace marvane {
namespace {

using res::ItemKind;

// MakeWidget draws the icon at this size and RequiredSize asks for the same room, so the two must
// agree.
constexpr int kIconPixels = 32;

// The dialog is the parent, so Qt deletes the widget with it. A new kind needs a case here and in
// RequiredSize, because BuildDialog uses the result without testing it for null.
QWidget* MakeWidget(const res::DialogItem& item, QDialog& dialog, const QIcon& icon) {
    const QString text = QString::fromUtf8(item.text);
    switch (item.kind) {
        case ItemKind::PushButton: {
            auto* button = new QPushButton(text, &dialog);
            button->setDefault(item.defaultButton);
            return button;
        }
        case ItemKind::ImageButton: {
            auto* button = new CRolloverButton(&dialog);
            button->setDefault(item.defaultButton);
            return button;
        }
        case ItemKind::Label:
        case ItemKind::PlainLabel: {
            auto* label = new QLabel(text, &dialog);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment((item.kind == ItemKind::Label ? Qt::AlignRight : Qt::AlignLeft) |
                                Qt::AlignVCenter);
            return label;
        }
        case ItemKind::Edit: {
            auto* edit = new QLineEdit(&dialog);
            if (item.readOnly) {
                edit->setReadOnly(true);
                // Read-only fields take the window's colour, as they do elsewhere on desktops,
                // so nobody tries to type into them.
                QPalette palette = edit->palette();
                palette.setColor(QPalette::Base, palette.color(QPalette::Window));
                edit->setPalette(palette);
            }
            return edit;
        }
        case ItemKind::CheckBox:
            return new QCheckBox(text, &dialog);
        case ItemKind::GroupBox:
            return new QGroupBox(text, &dialog);
        case ItemKind::ProgressBar: {
            auto* bar = new QProgressBar(&dialog);
            bar->setTextVisible(false);
            bar->setRange(0, 100);
            bar->setValue(0);
            return bar;
        }
        case ItemKind::Icon: {
            auto* label = new QLabel(&dialog);
            label->setPixmap(icon.pixmap(kIconPixels, kIconPixels));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
    }
    return nullptr;
}

QSize RequiredSize(const res::DialogItem& item, QWidget* widget) {
    const QFontMetrics fm = widget->fontMetrics();
    switch (item.kind) {
        case ItemKind::Label:
        case ItemKind::PlainLabel:
        case ItemKind::CheckBox:
            return widget->sizeHint();
        case ItemKind::GroupBox:
            return {widget->minimumSizeHint().width(), 0};
        // With a text 40 pixels wide and a font 16 high, a button asks for 40 + 32 = 72 by 16 + 6
        // = 22.
        case ItemKind::PushButton:
            // The style's preferred width is far wider than a dialog button needs.
            return {fm.horizontalAdvance(widget->property("text").toString()) + 2 * fm.height(),
                    fm.height() + 6};
        case ItemKind::ImageButton:
            return {res::kButtonImageWidth + 4, res::kButtonImageHeight + 4};
        // Long text scrolls inside the field, so its width sets no bound.
        case ItemKind::Edit:
            return {0, widget->minimumSizeHint().height()};
        case ItemKind::ProgressBar:
            return {0, 0};
        case ItemKind::Icon:
            return {kIconPixels, kIconPixels};
    }
    return {0, 0};
}

}  // namespace

DialogUnits BaseDialogUnits(const QFontMetrics& metrics) {
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The sample has 52 letters, so dividing by 26 gives twice the average width, and adding one
    // before halving rounds it. A sample 364 wide gives 14, then 7, so x is 1.75 pixels per unit.
    const int averageWidth = (alphabet / 26 + 1) / 2;
    return {averageWidth / 4.0, metrics.height() / 8.0};
}

DialogUnits FitDialogUnits(DialogUnits base, const res::DialogTemplate& tpl,
                           const std::vector<QSize>& required) {
    DialogUnits units = base;
    for (size_t i = 0; i < tpl.items.size() && i < required.size(); ++i) {
        const res::DialogItem& item = tpl.items[i];
        // An item 50 units wide that needs 120 pixels raises x to 2.4 for the whole dialog. A zero
        // extent is skipped, as it would divide by zero.
        if (item.cx > 0) units.x = std::max(units.x, double(required[i].width()) / item.cx);
        if (item.cy > 0) units.y = std::max(units.y, double(required[i].height()) / item.cy);
    }
    return units;
}

QRect ToPixels(int x, int y, int cx, int cy, DialogUnits units) {
    // Both edges are rounded, so neighbours that share an edge in units share it in pixels.
    const int left = int(std::lround(x * units.x));
    // At 1.5 pixels per unit, x 3 and cx 3 give edges 5 and 9; the neighbour at 6 also starts at
    // 9. Rounding the width alone would give 5 and overlap it by a pixel.
    const int top = int(std::lround(y * units.y));
    const int right = int(std::lround((x + cx) * units.x));
    const int bottom = int(std::lround((y + cy) * units.y));
    return {left, top, right - left, bottom - top};
}

QWidget* DialogItems::Item(int id) const {
    // Id 0 marks an item without an id, so it cannot be looked up.
    if (id == 0) return nullptr;
    for (const auto& [item, widget] : m_all)
        if (item->id == id) return widget;
    return nullptr;
}

DialogItems BuildDialog(QDialog& dialog, const res::DialogTemplate& tpl, const QIcon& icon) {
    DialogItems items;
    dialog.setWindowTitle(QString::fromUtf8(tpl.caption));

    // Runs parallel to tpl.items, one entry for each, as FitDialogUnits pairs them by index.
    std::vector<QSize> required;
    for (const res::DialogItem& item : tpl.items) {
        QWidget* widget = MakeWidget(item, dialog, icon);
        if (item.id != 0) widget->setObjectName(QStringLiteral("item%1").arg(item.id));
        items.m_all.emplace_back(&item, widget);
        required.push_back(RequiredSize(item, widget));
    }
    items.m_units = FitDialogUnits(BaseDialogUnits(dialog.fontMetrics()), tpl, required);

    QWidget* previousTabStop = nullptr;
    for (const auto& [item, widget] : items.m_all) {
        widget->setGeometry(ToPixels(item->x, item->y, item->cx, item->cy, items.m_units));
        if (item->kind == ItemKind::GroupBox) {
            // A group box only frames the controls drawn over it.
            widget->lower();
            widget->setFocusPolicy(Qt::NoFocus);
        } else if (item->tabStop) {
            widget->setFocusPolicy(Qt::StrongFocus);
            // Links each tab stop to the one before it, so Tab follows the template's order.
            if (previousTabStop) QWidget::setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        } else if (widget->focusPolicy() != Qt::NoFocus) {
            widget->setFocusPolicy(Qt::ClickFocus);
        }
    }
    dialog.setFixedSize(ToPixels(0, 0, tpl.cx, tpl.cy, items.m_units).size());
    return items;
}

}  // namespace marvane
