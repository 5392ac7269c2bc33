// Holding the termination signals back while something must finish whole.
#pragma once

#ifdef _WIN32
namespace veltrin {
// Windows: a Ctrl+C, Ctrl+Break or console close that comes while a hold
// lives is answered when the last hold goes (sys/process_windows.cpp).
void begin_signal_hold();
void end_signal_hold();
}  // namespace veltrin
#else
#include <csignal>
#endif

namespace veltrin {

// Keeps Ctrl+C, SIGTERM and SIGHUP waiting while it lives, so a signal never
// ends the process halfway through a block; they arrive when it goes.
class SignalHold {
public:
#ifdef _WIN32
    SignalHold() { begin_signal_hold(); }
    ~SignalHold() { end_signal_hold(); }
#else
    SignalHold() {
        sigset_t hold;
        sigemptyset(&hold);
        sigaddset(&hold, SIGINT);
        sigaddset(&hold, SIGTERM);
        sigaddset(&hold, SIGHUP);
        sigprocmask(SIG_BLOCK, &hold, &previous_);
    }
    ~SignalHold() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
#endif
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
#ifndef _WIN32
    sigset_t previous_;
#endif
};

}  // namespace veltrin
