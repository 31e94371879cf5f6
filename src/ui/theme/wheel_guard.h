#pragma once
// Combo boxes and spin boxes inside a scroll area take the mouse wheel only once they have the
// focus; until then the wheel scrolls the area, so rolling down a settings page never changes
// a choice the pointer happens to pass over.

class QApplication;

namespace brewnest {

// Installed once on the application where its look is set up, before any window is built.
void install_wheel_guard(QApplication &app);

} // namespace brewnest
