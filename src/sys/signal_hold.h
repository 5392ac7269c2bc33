// Holding the termination signals back while something must finish whole.
#pragma once

namespace veltrin {

// Each system's hold (sys/process.cpp, sys/process_windows.cpp): Ctrl+C,
// SIGTERM and SIGHUP (on Windows Ctrl+Break and a console close too) that
// come while a hold lives are answered when the last hold goes. Holds nest.
void begin_signal_hold();
void end_signal_hold();

// Keeps those signals waiting while it lives, so a signal never ends the
// process halfway through a block; they arrive when it goes.
class SignalHold {
public:
    SignalHold() { begin_signal_hold(); }
    ~SignalHold() { end_signal_hold(); }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
};

}  // namespace veltrin
