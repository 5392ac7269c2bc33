// Holding the termination signals back while something must finish whole.
#pragma once

#include <csignal>

namespace veltrin {

// Keeps Ctrl+C, SIGTERM and SIGHUP waiting while it lives, so a signal never
// ends the process halfway through a block; they arrive when it goes.
class SignalHold {
public:
    SignalHold() {
        sigset_t hold;
        sigemptyset(&hold);
        sigaddset(&hold, SIGINT);
        sigaddset(&hold, SIGTERM);
        sigaddset(&hold, SIGHUP);
        sigprocmask(SIG_BLOCK, &hold, &previous_);
    }
    ~SignalHold() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t previous_;
};

}  // namespace veltrin
