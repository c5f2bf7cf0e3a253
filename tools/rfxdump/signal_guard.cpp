#include "tools/rfxdump/signal_guard.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

#include "tools/rfxdump/temporary_files.h"

namespace zazid::rfxdump {
namespace {

constexpr int kSignalExitBase = 128;
constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};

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
        TemporaryFiles::Instance().RemoveAllAndExit(kSignalExitBase + received);
    }).detach();
}

}  // namespace zazid::rfxdump
