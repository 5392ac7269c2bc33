// Runs the veltrin binary as a child process: the one fork/exec set-up that
// every end-to-end test goes through, and a whole run with bytes on its input.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct RunResult {
    int status = -1;  // exit status, or 128 + signal; -1 when it had to be killed at the deadline
    std::string out;
    std::string err;
};

// How the binary is run: its arguments and input, where, and under which
// limits. The one record for every way a test starts it: a whole run
// (run_veltrin), a child fed over time (reliability's Child), or a bare
// spawn with descriptors of the test's own.
struct RunRequest {
    // (Every member has an initializer, so a designated list may leave any out.)
    std::vector<std::string> args{};  // after the program name
    std::string input{};              // standard input bytes (a Child sends them as it starts)
    std::string directory{};          // working directory; empty: the current one
    std::vector<std::string> env{};   // extra NAME=value entries, over the neutral environment
    long file_size_limit = -1;        // RLIMIT_FSIZE in bytes, -1 for none
    bool unprivileged = false;        // as root: run as "nobody", so file permissions count
    long address_space_limit = -1;    // RLIMIT_AS in bytes, -1 for none
    double deadline_seconds = 60;     // then the child is killed and the run fails
};

// The path of the binary under test.
const char* veltrin_binary();

RunResult run_veltrin(const RunRequest& request);

// The descriptors that become the child's 0, 1 and 2; -1 keeps ours.
struct ChildStreams {
    int in = -1, out = -1, err = -1;
};

// Child exit statuses of a set-up that failed before the binary ran.
inline constexpr int kSpawnNoUser = 124;   // could not become the unprivileged user
inline constexpr int kSpawnNoChdir = 126;  // could not enter the working directory
inline constexpr int kSpawnNoExec = 127;   // could not start the binary

// Forks and starts the binary; `request.input` is the caller's to send. The
// child gets the default action for the termination signals whatever this
// process ignores or blocks (nohup, `&`), and an environment without the variables that choose a display, a colour
// depth, a locale or a recording, so a run does not depend on the desktop or
// the shell it was started from. -1 when fork fails.
pid_t spawn_veltrin(const RunRequest& request, ChildStreams streams);

// A deadline of the tests: `base` seconds, what an idle machine needs with
// room to spare, times VELTRIN_TEST_TIME_SCALE (default 3), one factor for
// every wait of every test on a busy or slow machine. The waits below take
// base seconds and scale them themselves.
double scaled_seconds(double base);

// Waits for `pid` at most `seconds` (scaled); then kills it. The exit status, 128 + the
// signal that ended it, or -1 after the kill at the deadline.
int wait_with_deadline(pid_t pid, double seconds);

// Empty when an unprivileged child can run here; otherwise why not, for a
// skip message. As root that needs the user "nobody", the right to switch to
// it, and a temporary folder it can enter.
const std::string& unprivileged_unavailable();

// A fresh empty directory under the build's temporary space, removed at exit.
std::string make_temp_dir();
