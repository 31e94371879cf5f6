#pragma once
// One QGuiApplication for tests that paint text or make pixmaps (header only, so the
// support library itself needs no Qt Gui). Uses the offscreen platform unless one is set.

#include <QGuiApplication>

namespace brewnest::testing {

inline void ensure_gui_app()
{
    if (QGuiApplication::instance() != nullptr)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tillowave-tests";
    static char *argv[] = { name, nullptr };
    static QGuiApplication app(argc, argv);
}

} // namespace brewnest::testing
