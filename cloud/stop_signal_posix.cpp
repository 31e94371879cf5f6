#include "stop_signal.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>

namespace brewnest::cloud {

namespace {

// One waiting thread takes the signals, so `stop` runs outside any signal handler.
sigset_t stop_signals;
std::thread waiter;
std::atomic<bool> signalled { false };

} // namespace

StopSignal::StopSignal(std::function<void()> stop)
{
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    waiter = std::thread([stop = std::move(stop)] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        if (!signalled.exchange(true))
            stop();
    });
}

StopSignal::~StopSignal()
{
    // Ended for another reason: wake the waiter without running `stop` again.
    if (!signalled.exchange(true))
        pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
}

} // namespace brewnest::cloud
