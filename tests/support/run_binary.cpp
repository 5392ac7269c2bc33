// Child-process runs of the binary for end-to-end tests.
#include "support/run_binary.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts the binary in a child process, moves bytes through its standard streams and turns its end
// into one status number. run_veltrin makes the pipes, lets spawn_veltrin fork and exec, polls
// until both outputs close or time runs out, and leaves the reaping to wait_with_deadline. The
// user for unprivileged runs is looked up once and kept; that lookup copies the binary into a
// temporary folder and forks a probe to test the switch. Temporary folders are noted in a shared
// list and removed when the test process exits normally.
extern char** environ;

const char* veltrin_binary() { return VELTRIN_BINARY; }

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Variables that would let the desktop, the terminal or the shell a test was
// started from change what a run shows or writes.
bool inherited_choice(std::string_view entry) {
    // Without a '=' find gives npos, and substr then takes the whole entry as the name.
    const std::string_view name = entry.substr(0, entry.find('='));
    for (std::string_view prefix : {"VELTRIN_", "LC_"})
        if (name.starts_with(prefix)) return true;
    for (std::string_view dropped : {"LANG", "LANGUAGE", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "COLORTERM"})
        if (name == dropped) return true;
    return false;
}

std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!inherited_choice(*entry)) entries.emplace_back(*entry);
    for (const std::string& added : extra) {
        // The '=' is part of the prefix, so adding "TERM=x" replaces TERM but leaves TERMINFO
        // alone. When `extra` names a variable twice, the later entry wins.
        const std::string prefix = added.substr(0, added.find('=') + 1);
        std::erase_if(entries, [&](const std::string& e) { return e.starts_with(prefix); });
        entries.push_back(added);
    }
    return entries;
}

// The list points into the given strings without copying them, so they must stay alive and
// unchanged until execve. An empty `first` is left out, which is how the environment list is made;
// the closing null is what execve needs to find the end.
std::vector<char*> pointers(const std::string& first, const std::vector<std::string>& rest) {
    std::vector<char*> list;
    if (!first.empty()) list.push_back(const_cast<char*>(first.c_str()));
    for (const std::string& s : rest) list.push_back(const_cast<char*>(s.c_str()));
    list.push_back(nullptr);
    return list;
}

// The user an unprivileged child becomes, and a copy of the binary it can
// run: the build folder may sit in a home that only its owner can enter.
struct Unprivileged {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string binary;
    std::string unavailable;  // empty: usable
};

// Tries the switch in a throwaway child, as a process that has given up root cannot take it back.
// The exit status names the step that failed: 1 the switch, 2 the binary, 3 the folder.
int probe_switch(const Unprivileged& user, const std::string& folder) {
    pid_t probe = fork();
    if (probe == 0) {
        // Groups go before the user: after setuid the process no longer has the right to change
        // them.
        if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(1);
        if (access(user.binary.c_str(), X_OK) != 0) _exit(2);
        if (access(folder.c_str(), W_OK | X_OK) != 0) _exit(3);
        _exit(0);
    }
    return probe < 0 ? -1 : wait_with_deadline(probe, 10);
}

Unprivileged find_unprivileged() {
    Unprivileged user;
    if (geteuid() != 0) return user;  // already an ordinary user: permissions count for us
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        user.unavailable = "there is no user 'nobody' to run the binary without root's rights";
        return user;
    }
    // Copied at once, because getpwnam returns storage that a later lookup may overwrite.
    user.uid = nobody->pw_uid;
    user.gid = nobody->pw_gid;
    const fs::path folder = make_temp_dir();
    std::error_code error;
    // The error of this call is overwritten by copy_file; a folder left closed shows up in the
    // probe instead.
    fs::permissions(folder, fs::perms::all, error);
    const fs::path copy = folder / "veltrin";
    fs::copy_file(veltrin_binary(), copy, error);
    if (!error) fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec, error);
    if (error) {
        user.unavailable = "cannot copy the binary to " + copy.string() + ": " + error.message();
        return user;
    }
    user.binary = copy.string();
    switch (probe_switch(user, folder.string())) {
        case 0: break;
        case 1:
            user.unavailable = "cannot switch to 'nobody' (uid " + std::to_string(user.uid) +
                               "): no CAP_SETUID, or the uid is not mapped in this user namespace";
            break;
        case 2:
        case 3:
            user.unavailable = "'nobody' cannot enter the temporary folder " + folder.parent_path().string() +
                               " (set TMPDIR to a folder every user can enter, such as /tmp)";
            break;
        // Reached with -1 from a failed fork or a passed deadline, or with 128 + signal when the
        // probe was killed.
        default: user.unavailable = "the check for the user 'nobody' did not finish";
    }
    return user;
}

const Unprivileged& unprivileged_user() {
    // The lookup runs on the first call only, so the copy and the probe are made once per test
    // process.
    static const Unprivileged user = find_unprivileged();
    return user;
}

void read_into(int fd, std::string& text, bool& open) {
    char buffer[65536];
    // One read per poll event, so this does not wait for more bytes. End of file and real errors
    // close the stream; an interrupted read leaves it open for the next round.
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) open = false;
}

}  // namespace

const std::string& unprivileged_unavailable() { return unprivileged_user().unavailable; }

pid_t spawn_veltrin(const RunRequest& request, ChildStreams streams) {
    // Everything the child needs is made here: between fork and exec only
    // async-signal-safe calls.
    const bool drop_root = request.unprivileged && geteuid() == 0;
    // Looked up in the parent, since the first lookup allocates, copies a file and forks.
    const Unprivileged* user = drop_root ? &unprivileged_user() : nullptr;
    const std::string binary = user != nullptr && !user->binary.empty() ? user->binary : veltrin_binary();
    const std::vector<std::string> env = child_environment(request.env);
    std::vector<char*> argv = pointers(binary, request.args);
    std::vector<char*> envp = pointers("", env);
    std::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
    // An ignored SIGCHLD, inherited from whoever started the tests, would
    // reap the children before their status could be read.
    std::signal(SIGCHLD, SIG_DFL);

    pid_t child = fork();
    if (child != 0) return child;
    // The pipe ends are close-on-exec but the copies made by dup2 are not, so the binary keeps
    // just 0, 1 and 2. If it also held the write end of its own input, it would never see end of
    // file.
    if (streams.in >= 0) dup2(streams.in, 0);
    if (streams.out >= 0) dup2(streams.out, 1);
    if (streams.err >= 0) dup2(streams.err, 2);
    // A blocked signal mask and ignored signals both survive exec, so both are put back here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) sigaction(signal_number, &default_action, nullptr);
    if (!request.directory.empty() && chdir(request.directory.c_str()) != 0) _exit(kSpawnNoChdir);
    // The directory and the limits are set before the user switch below, while the child still has
    // the rights it started with.
    if (request.file_size_limit >= 0) {
        rlimit limit{static_cast<rlim_t>(request.file_size_limit), static_cast<rlim_t>(request.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (request.address_space_limit >= 0) {
        rlimit limit{static_cast<rlim_t>(request.address_space_limit), static_cast<rlim_t>(request.address_space_limit)};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (user != nullptr) {
        if (!user->unavailable.empty() || setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 ||
            setuid(user->uid) != 0)
            _exit(kSpawnNoUser);
    }
    execve(argv[0], argv.data(), envp.data());
    // _exit skips the atexit handlers copied from the parent; with exit the child would delete the
    // parent's temporary folders.
    _exit(kSpawnNoExec);
}

double scaled_seconds(double base) {
    // Read once per process. An unset variable gives 3, and so does text that is not wholly a
    // number above zero: "2" turns 10 seconds into 20, while "2x", "0" and "nan" fall back to 3.
    static const double scale = [] {
        const char* text = std::getenv("VELTRIN_TEST_TIME_SCALE");
        char* end = nullptr;
        const double value = text != nullptr ? std::strtod(text, &end) : 3;
        return text != nullptr && (end == text || *end != '\0' || !(value > 0)) ? 3 : value;
    }();
    return base * scale;
}

// Polls with pauses that double from 100 microseconds up to 10 milliseconds, so short runs end
// quickly and long ones cost little. The child is checked before the clock, so even with 0 seconds
// one that has already ended gives its real status.
int wait_with_deadline(pid_t pid, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(scaled_seconds(seconds));
    auto pause = std::chrono::microseconds(100);
    int raw = 0;
    for (;;) {
        pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child so that it does not stay behind as a zombie.
            while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10'000));
    }
    // A child ended by signal 9 gives 137.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

RunResult run_veltrin(const RunRequest& request) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return {};
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return {};
    const pid_t child = spawn_veltrin(request, {in_pipe[0], out_pipe[1], err_pipe[1]});
    // The parent must drop its copies of the child's ends: while it held a write end, the outputs
    // would never reach end of file and the loop would run to the deadline.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    RunResult result;
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    // With nothing to send, the input is closed at once and the child reads end of file.
    if (request.input.empty() || child < 0) {
        close(in_fd);
        in_fd = -1;
    }
    const double seconds = scaled_seconds(request.deadline_seconds);
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    bool out_open = child > 0, err_open = child > 0, late = false;
    while (out_open || err_open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            late = true;
            break;
        }
        // poll skips negative descriptors, so a finished stream drops out while the other places
        // in the array stay the same.
        pollfd fds[3] = {{out_open ? out_pipe[0] : -1, POLLIN, 0}, {err_open ? err_pipe[0] : -1, POLLIN, 0},
                         {in_fd, POLLOUT, 0}};
        if (poll(fds, 3, static_cast<int>(std::min<long long>(left, 1000))) <= 0) continue;
        // Tests for any event, not just POLLIN: a closed pipe may report only a hang-up, and the
        // read that follows returns 0 and ends the stream.
        if (fds[0].revents) read_into(out_pipe[0], result.out, out_open);
        if (fds[1].revents) read_into(err_pipe[0], result.err, err_open);
        if (in_fd >= 0 && fds[2].revents) {
            // A write may take only part of the input, so `written` marks where the next one
            // starts. When the child has closed its input the write fails with EPIPE, as SIGPIPE
            // is ignored, and only the feeding stops; its output is still read.
            ssize_t n = write(in_fd, request.input.data() + written, request.input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || n == 0 || written == request.input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (child < 0) return result;
    // Closed outputs do not mean the child has ended, so it gets a fresh wait. When already late
    // the wait is 0 seconds: one check, then the kill.
    result.status = wait_with_deadline(child, late ? 0 : request.deadline_seconds);
    if (late) result.err += "\n[killed: no end within " + std::to_string(seconds) + " s]\n";
    return result;
}

std::string make_temp_dir() {
    static int counter = 0;
    auto base = fs::temp_directory_path() /
                ("veltrin-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    // Clears what an earlier process with the same id may have left.
    fs::remove_all(base);
    fs::create_directories(base);
    // Must be constructed before the atexit call below: exit undoes things in reverse order, so
    // the handler then runs while the list still exists.
    static std::vector<fs::path> made;
    static const bool cleanup = [] {
        std::atexit([] {
            for (auto& dir : made) {
                std::error_code ignored;
                fs::remove_all(dir, ignored);
            }
        });
        return true;
    }();
    (void)cleanup;
    made.push_back(base);
    return base.string();
}
