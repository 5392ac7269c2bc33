// The binary as a child whose standard input the test feeds over time, and
// which the test may signal; standard output and error go to files.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <sys/types.h>
#include <vector>

#include "support/run_binary.h"

class Child {
public:
    // Starts the binary as `request` says and sends its input, if any; the
    // input stays open for more.
    explicit Child(const RunRequest& request);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // Writes key bytes; false once the child no longer reads them.
    bool send(const std::string& bytes);
    void close_input();
    // Waits until the child has taken every byte sent and waits in read()
    // on its standard input for more: all keys so far are carried out.
    bool wait_idle(double seconds);
    void signal(int signal_number);
    // Waits for the end, at most `seconds` (or the request's deadline), then
    // kills it. The exit status, 128 + the signal that ended it, or -1 when
    // it had to be killed.
    int wait(double seconds);
    int wait() { return wait(deadline_); }
    std::string out() const;
    std::string err() const;
    // The state of the child for a failure message: running or its status, and its standard error.
    std::string describe() const;

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int probe_ = -1;  // our copy of the pipe's read end, to see what is unread
    int status_ = -1;
    bool waited_ = false;
    double deadline_ = 60;
    std::string out_path_, err_path_;
};

// The binary in a pseudo-terminal with the terminal display, as a user at a
// terminal runs it: keys typed into the terminal, the screen read back.
// Standard error goes to a file of its own.
class TerminalChild {
public:
    explicit TerminalChild(const RunRequest& request, int columns = 100, int rows = 40);
    ~TerminalChild();
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;
    // Empty when a pseudo-terminal can be had here; otherwise why not, for a skip.
    static std::string unavailable();

    pid_t pid() const { return pid_; }
    bool send(const std::string& keys);
    // Waits until the screen shows `text` after what an earlier wait_for
    // matched, at most `seconds`; the match is then passed.
    bool wait_for(const std::string& text, double seconds);
    void signal(int signal_number);
    int wait(double seconds);
    std::string screen() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    int master_ = -1;
    int status_ = -1;
    bool waited_ = false;
    std::size_t seen_ = 0;
    std::string err_path_;
    mutable std::mutex lock_;
    std::string screen_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// The palette block of a picture named "P": all its output holds before the
// first export.
inline constexpr std::size_t kPaletteBytesOfP = 199 + 2;

// The process state letter from /proc/PID/stat: 'S' while it sleeps, 'T'
// once stopped, '?' when there is no such process.
char process_state(pid_t pid);

// The size of the file at `path`, -1 when there is none.
long file_size(const std::string& path);
// Waits until the file at `path` holds more than `bytes` bytes, at most
// `seconds`. Its size then, or -1 on time out.
long wait_file_past(const std::string& path, long bytes, double seconds);

// Makes this process the reaper of its orphaned descendants (helpers that a
// killed child leaves behind), so wait_for_descendants can wait for them.
void adopt_orphans();
// Waits until no descendant is left, at most `seconds`; false on time out.
bool wait_for_descendants(double seconds);

// The process writing a block for the run `run` (its one child while it
// lives), waited for at most `seconds`; 0 when none showed.
pid_t writer_of(pid_t run, double seconds);
// The same writer, once it is writing a block: it lives for the whole run
// and waits between blocks (on a futex), where a kill tears nothing. 0 when
// it was not seen writing within `seconds`.
pid_t busy_writer_of(pid_t run, double seconds);

// The writer of `run`, stopped (SIGSTOP) while it writes a block, once it
// has let go of the run's name lock, its first act: one stopped before that
// would hold the output's name as a live run does. With `output`, stopped
// only where the run's journal beside it says a block is under way that the
// file does not hold whole yet. Waits at most `seconds`; 0 when none could be.
pid_t stop_writer(pid_t run, double seconds, const std::string& output = {});
// Empty when the kernel lists a process's children in /proc; otherwise the skip reason.
std::string children_unlisted();
