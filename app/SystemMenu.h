// The about command in the window's system menu, where the platform lets a program add one.
#pragma once

class QWidget;

namespace marvane {

/// Command number of "&About Marvane..." in the system menu.
inline constexpr unsigned kAboutBoxCommand = 0x10;

/// Appends a separator and the about command to window's system menu. Does nothing where the
/// window manager owns that menu; there the dialog offers the command in its context menu.
void AddAboutToSystemMenu(QWidget& window);

/// True when a native message (as given to QWidget::nativeEvent) is the about command.
bool IsAboutSystemCommand(const void* message);

}  // namespace marvane
