#include "tools/rfxdump/signal_guard.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <utility>

#include "tools/rfxdump/temporary_files.h"

namespace zazid::rfxdump {
namespace {

constexpr int kSignalExitBase = 128;
constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The thread that waits for the guarded signals.
pthread_t guardThread;

// A write to a pipe whose reader is gone (standard output or standard error
// closed early, as by `| head`) raises SIGPIPE in the writing thread itself,
// where sigwait cannot take it: the handler passes it on to the thread that
// waits, which removes the temporary files like for any other signal and
// ends the process. The writing thread waits for that end, holding no lock
// the clean-up takes, so that nothing it does after the write (a rename
// into place, the end of the run with another status) goes first.
// pthread_kill and pause may be called in a signal handler.
void PassOnBrokenPipe(int) {
    pthread_kill(guardThread, SIGPIPE);
    for (;;) pause();
}

// The action of OnSignal, held by its mutex while it runs.
struct SignalAction {
    std::mutex mutex;
    std::function<void(int)> action;
};

SignalAction &Action() {
    static SignalAction action;
    return action;
}

}  // namespace

void GuardAgainstSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : kGuardedSignals) sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A thread of its own, so the clean-up may take locks like any code.
    std::thread guard([signals] {
        int received = 0;
        while (sigwait(&signals, &received) != 0) {
        }
        SignalAction &action = Action();
        action.mutex.lock();  // held until the process ends: no action changes after it ran
        // A broken pipe runs no action: the thread whose write raised it
        // waits in PassOnBrokenPipe and may hold a lock the action takes
        // (the reporter's, while it writes a message), and what the action
        // would say may have nowhere to go.
        if (action.action && received != SIGPIPE) action.action(received);
        TemporaryFiles::Instance().RemoveAllAndExit(kSignalExitBase + received);
    });
    guardThread = guard.native_handle();
    guard.detach();
    // Every other thread takes SIGPIPE where its write raises it, and hands
    // it on; unless it was ignored when rfxdump started, and a write to a
    // closed pipe is then a write error like any other.
    struct sigaction before = {};
    sigaction(SIGPIPE, nullptr, &before);
    if (before.sa_handler != SIG_IGN) {
        struct sigaction passOn = {};
        passOn.sa_handler = PassOnBrokenPipe;
        sigemptyset(&passOn.sa_mask);
        sigaction(SIGPIPE, &passOn, nullptr);
    }
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &brokenPipe, nullptr);
}

void OnSignal(std::function<void(int signal)> action) {
    SignalAction &held = Action();
    std::lock_guard lock(held.mutex);
    held.action = std::move(action);
}

std::string SignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(signal);
    }
}

}  // namespace zazid::rfxdump
