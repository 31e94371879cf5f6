#include "stop_signal.h"

#include <windows.h>

#include <atomic>

namespace brewnest::cloud {

namespace {

std::function<void()> stop_request;
std::atomic<bool> stopped { false };

// Runs on a thread of its own that Windows starts for the console event.
BOOL WINAPI on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (!stopped.exchange(true))
            stop_request();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

StopSignal::StopSignal(std::function<void()> stop)
{
    stop_request = std::move(stop);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopSignal::~StopSignal()
{
    stopped = true;
    SetConsoleCtrlHandler(on_console_event, FALSE);
}

} // namespace brewnest::cloud
