// SIGTERM and SIGINT for the desktop program: a scheduler or a session that ends sends them, and
// a person may press Ctrl-C in the terminal that started it.
#pragma once

#include <functional>

class QObject;

namespace marvane {

/// From now on the first SIGTERM or SIGINT calls onStop on owner's thread (within a tenth of a
/// second), where it may stop a run after its current file, write its review and close; a
/// second one ends the program at once, as the system's default does.
void CallOnStopSignals(QObject* owner, std::function<void()> onStop);

}  // namespace marvane
