#include "tools/rfxdump/signal_guard.h"

#include <pthread.h>
#include <signal.h>

#include <mutex>
#include <thread>
#include <utility>

#include "tools/rfxdump/temporary_files.h"

namespace zazid::rfxdump {
namespace {

constexpr int kSignalExitBase = 128;
constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};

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
    std::thread([signals] {
        int received = 0;
        while (sigwait(&signals, &received) != 0) {
        }
        SignalAction &action = Action();
        action.mutex.lock();  // held until the process ends: no action changes after it ran
        if (action.action) action.action(received);
        TemporaryFiles::Instance().RemoveAllAndExit(kSignalExitBase + received);
    }).detach();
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
