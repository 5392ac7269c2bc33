// Feeds, watches and signals the binary under test.
#include "reliability/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "output/run_journal.h"
#include "support/bmp_builder.h"
#include "sys/files.h"

// Opens a pipe for standard input and two files for standard output and error, then starts the run
// on them. Both early failures and a failed spawn leave an object whose `pid_` is not positive,
// which the other methods take as "never started".
Child::Child(const RunRequest& asked) : deadline_(asked.deadline_seconds) {
    // The notes on the picture are the driver's tests' to look at; these
    // runs are held to the lines their endings give.
    RunRequest request = asked;
    request.env.insert(request.env.begin(), "VELTRIN_NOTES=0");
    static int counter = 0;
    const std::string capture = make_temp_dir() + "/";
    out_path_ = capture + "stdout" + std::to_string(counter);
    // The increment sits on the second name only, so one child's two files share a number: stdout0
    // with stderr0, then stdout1 with stderr1.
    err_path_ = capture + "stderr" + std::to_string(counter++);
    int in_pipe[2];
    // Close-on-exec keeps the write end from leaking into started programs; a copy held there
    // would keep the run from seeing end of input after close_input().
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
    const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0 && err >= 0) pid_ = spawn_veltrin(request, {in_pipe[0], out, err});
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    // The read end stays open here so that wait_idle() can ask how many bytes are still unread.
    // While it is open, a write does not fail with EPIPE even if the child has ended.
    probe_ = in_pipe[0];
    input_ = in_pipe[1];
    if (!request.input.empty()) send(request.input);
}

Child::~Child() {
    close_input();
    if (probe_ >= 0) close(probe_);
    // Once waited for, the number may belong to another process, so the kill is limited to a child
    // not yet reaped.
    if (pid_ > 0 && !waited_) {
        kill(pid_, SIGKILL);
        wait();
    }
}

// A pipe may take only part of the bytes, so the loop goes on from `done`. True means that every
// byte was written, the input is still open and the child was started.
bool Child::send(const std::string& bytes) {
    std::size_t done = 0;
    while (input_ >= 0 && done < bytes.size()) {
        ssize_t n = write(input_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return input_ >= 0 && pid_ > 0;
}

// May be called repeatedly: the -1 keeps a later call, or the destructor, from closing a
// descriptor number that has since been reused.
void Child::close_input() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

char process_state(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself hold spaces or ')', so the search runs
    // from the end. In "42 (a) b) S 1" the last ')' is followed by a space and then the state, S.
    // Text too short for that gives '?'.
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
}

// Returns true once the child has taken all its input and is waiting for more, false at the
// deadline or if it never started.
bool Child::wait_idle(double seconds) {
    if (pid_ <= 0) return false;
    const timespec pause{0, 1'000'000};
    const std::string syscall_path = "/proc/" + std::to_string(pid_) + "/syscall";
    // "<number> 0x0 ..." while blocked in read(0, ...), or in the poll
    // without a deadline that waits for standard input (or a stop) before it.
    const std::string reading = std::to_string(SYS_read) + " 0x0 ";
    const std::string polling = std::to_string(SYS_poll) + " ";
    int asleep = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled_seconds(seconds));
    while (std::chrono::steady_clock::now() < deadline) {
        int unread = 0;
        // An empty pipe is required in both branches: a child can still show as blocked in the
        // read just after bytes were written, before it has woken to take them.
        const bool drained = ioctl(probe_, FIONREAD, &unread) == 0 && unread == 0;
        // Reading another process's system call needs the right to trace it,
        // which containers and Yama often withhold; then a child that has
        // taken every byte and sleeps for a while stands in for it: the
        // binary sleeps only in that read.
        const std::string call = read_file(syscall_path);
        if (!call.empty()) {
            // The poll timeout of -1 shows up as 0xffffffff among the arguments. The spaces around
            // it make it match a whole argument, and a poll with a finite timeout does not count
            // as waiting.
            const bool waits = call.starts_with(reading) ||
                               (call.starts_with(polling) && call.find(" 0xffffffff ") != std::string::npos);
            if (drained && waits) return true;
        } else {
            // One sleeping sample proves little, so twenty in a row are needed, with a pause of at
            // least a millisecond between them. A single sample that is awake or finds unread
            // bytes sets the count back to 0.
            asleep = drained && process_state(pid_) == 'S' ? asleep + 1 : 0;
            if (asleep >= 20) return true;
        }
        nanosleep(&pause, nullptr);
    }
    return false;
}

void Child::signal(int signal_number) {
    if (pid_ > 0 && !waited_) kill(pid_, signal_number);
}

// The first call reaps the child and keeps its status; later calls return that status without
// waiting again, whatever deadline they pass.
int Child::wait(double seconds) {
    if (waited_ || pid_ <= 0) return status_;
    status_ = wait_with_deadline(pid_, seconds);
    waited_ = true;
    return status_;
}

std::string Child::out() const { return read_file(out_path_); }
std::string Child::err() const { return read_file(err_path_); }

std::string Child::describe() const {
    // The order of the tests matters: /proc is asked only about a child that was started and not
    // yet reaped, since its number is certain to be its own only until then.
    std::string state = pid_ <= 0                    ? "never started"
                        : waited_                    ? "ended with status " + std::to_string(status_)
                        : process_state(pid_) == 'Z' ? "ended, not yet waited for"
                                                     : "still running";
    if (waited_ && status_ == kSpawnNoUser) state += " (could not become the unprivileged user)";
    if (waited_ && status_ == kSpawnNoChdir) state += " (could not enter its folder)";
    if (waited_ && status_ == kSpawnNoExec) state += " (could not start the binary)";
    const std::string err_text = err();
    return "child " + state + (err_text.empty() ? "" : "; its standard error: " + err_text);
}

// Gives -1 when the file cannot be examined, which keeps a missing file apart from an empty one of
// size 0.
long file_size(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

long wait_file_past(const std::string& path, long bytes, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled_seconds(seconds));
    while (std::chrono::steady_clock::now() < deadline) {
        const long size = file_size(path);
        // The size must be strictly greater, so passing -1 waits just for the file to exist: even
        // an empty one has 0 > -1. The size returned may be well past `bytes`.
        if (size > bytes) return size;
        std::this_thread::yield();
    }
    return -1;
}

// Makes this process the new parent of descendants whose own parent has ended. Without it they
// would go to another reaper, and wait_for_descendants() could not see them.
void adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

// Reaps every child of this process and drops the statuses, so a Child or TerminalChild whose
// status still matters must be waited for first.
bool wait_for_descendants(double seconds) {
    const timespec pause{0, 1'000'000};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled_seconds(seconds));
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t gone = waitpid(-1, nullptr, WNOHANG | __WALL);
        // ECHILD means no children are left, whereas 0 means some exist but none has ended yet.
        // After a reaped child the loop asks again at once, without the pause.
        if (gone < 0 && errno == ECHILD) return true;
        if (gone == 0) nanosleep(&pause, nullptr);
    }
    return false;
}

pid_t writer_of(pid_t run, double seconds) {
    const std::string list = "/proc/" + std::to_string(run) + "/task/" + std::to_string(run) + "/children";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled_seconds(seconds));
    do {
        const std::string children = read_file(list);
        // The list is separated by spaces and the conversion stops at the first one, so "4711 4712
        // " gives 4711, the first child listed.
        if (!children.empty()) return static_cast<pid_t>(std::stol(children));
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

// Finds the run's first child and returns it once it is seen outside a futex wait. Both the search
// and the watch get the full `seconds`, so the call can last about twice that.
pid_t busy_writer_of(pid_t run, double seconds) {
    const pid_t writer = writer_of(run, seconds);
    if (writer <= 0) return 0;
    const std::string syscall_path = "/proc/" + std::to_string(writer) + "/syscall";
    const std::string waiting = std::to_string(SYS_futex) + " ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled_seconds(seconds));
    do {
        const std::string now = read_file(syscall_path);
        if (now.empty()) return 0;  // gone
        // A process that is not blocked reads as "running", which does not start with the futex
        // number either and so counts as busy.
        if (!now.starts_with(waiting)) return writer;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

namespace {

// Whether `pid` holds a socket (the run's name lock is the only one it has).
bool holds_socket(pid_t pid) {
    std::error_code error;
    // With the error code, a folder that cannot be opened yields an empty loop instead of an
    // exception, so a process that has gone counts as holding no socket.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(fd.path(), ignored).string().starts_with("socket:")) return true;
    }
    return false;
}

}  // namespace

namespace {

// Whether the run's journal beside `output` says a block is under way that the file does not hold whole yet.
bool inside_block(const std::string& output) {
    const std::string folder = veltrin::folder_of(output);
    for (const veltrin::RunFile& file : veltrin::run_files_in(folder)) {
        if (!file.suffix.empty()) continue;
        const std::optional<veltrin::JournalState> state = veltrin::read_journal(file.path);
        const long size = file_size(output);
        // With a journal end of 5000, a file of 4096 bytes is inside a block and one of 5000 is
        // not. The check for -1 comes before the cast, so a missing output is never compared as a
        // huge unsigned size.
        if (state && state->change == veltrin::JournalChange::kAppend && size >= 0 &&
            static_cast<uint64_t>(size) < state->end) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Returns a writer that is already stopped, so the caller has to continue or kill it; 0 means none
// could be caught. With an empty `output` any busy moment will do, otherwise the stop must fall
// inside a block.
pid_t stop_writer(pid_t run, double seconds, const std::string& output) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled_seconds(seconds));
    const auto stop = [&](pid_t writer) {
        if (kill(writer, SIGSTOP) != 0) return false;
        // SIGSTOP takes effect some time after kill() returns, so the state is polled until it
        // shows stopped. Only then do the descriptors, journal and output checked below hold
        // still.
        for (char state = process_state(writer); state != 'T' && state != 't'; state = process_state(writer)) {
            if (state == 'Z' || state == 'X' || state == '?' || std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::yield();
        }
        return true;
    };
    for (;;) {
        const pid_t writer = busy_writer_of(run, seconds);
        if (writer <= 0 || !stop(writer)) return 0;
        if (holds_socket(writer)) {
            // Caught at its start: let it run just until it has let go of the name.
            kill(writer, SIGCONT);
            // Also ends if the writer exits here, as its descriptors are then gone; the stop that
            // follows fails and the result is 0.
            while (holds_socket(writer)) {
                if (std::chrono::steady_clock::now() >= deadline) return 0;
                std::this_thread::yield();
            }
            if (!stop(writer)) return 0;
        }
        // Held between two blocks (it had just ended one): let it go on to the next.
        if (output.empty() || inside_block(output)) return writer;
        kill(writer, SIGCONT);
        if (std::chrono::steady_clock::now() >= deadline) return 0;
    }
}

// An empty string means that writer_of() can work on this kernel; otherwise the text says why not.
// The process id serves as the thread id because the main thread's are equal.
std::string children_unlisted() {
    struct stat status {};
    const std::string list = "/proc/self/task/" + std::to_string(getpid()) + "/children";
    return stat(list.c_str(), &status) == 0 ? "" : "this kernel does not list a process's children in /proc";
}

std::string TerminalChild::unavailable() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return std::string("no pseudo-terminal: posix_openpt: ") + std::strerror(errno);
    close(master);
    return {};
}

// Runs the binary with a pseudo-terminal as standard input and output and a file as standard
// error, so error text does not mix with the screen.
TerminalChild::TerminalChild(const RunRequest& request, int columns, int rows) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    // Set before the spawn, so the run finds this size from its first query.
    ioctl(slave, TIOCSWINSZ, &size);
    static int counter = 0;
    err_path_ = make_temp_dir() + "/terminal-stderr" + std::to_string(counter++);
    const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    RunRequest in_terminal = request;
    in_terminal.env.insert(in_terminal.env.begin(), {"TERM=xterm-256color", "VELTRIN_DISPLAY=terminal"});
    if (err >= 0) pid_ = spawn_veltrin(in_terminal, {slave, slave, err});
    // Once no process holds the slave side any more, reading the master fails, and that ends the
    // reader thread. A copy kept open here would prevent it.
    close(slave);
    if (err >= 0) close(err);
    // The screen is read as it comes, so the run never waits on a full terminal.
    reader_ = std::thread([this] {
        char buffer[4096];
        while (!stop_) {
            pollfd ready{master_, POLLIN, 0};
            // The 50 ms limit lets the thread notice `stop_` even when the terminal stays silent.
            if (poll(&ready, 1, 50) <= 0) continue;
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            const std::lock_guard<std::mutex> hold(lock_);
            screen_.append(buffer, static_cast<std::size_t>(n));
        }
    });
    if (!request.input.empty()) send(request.input);
}

TerminalChild::~TerminalChild() {
    if (pid_ > 0 && !waited_) {
        kill(pid_, SIGKILL);
        wait(10);
    }
    // The reader uses `master_` until it is joined, so the descriptor is closed last. The thread
    // must be joined in any case, as destroying a joinable one terminates the program.
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
}

bool TerminalChild::send(const std::string& keys) {
    if (pid_ <= 0) return false;
    return write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

// Each match is used up: with "ok ok" on the screen, the first call for "ok" moves `seen_` to 2,
// the second to 5, and a third waits for new output.
bool TerminalChild::wait_for(const std::string& text, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            const std::size_t at = screen_.find(text, seen_);
            if (at != std::string::npos) {
                seen_ = at + text.size();
                return true;
            }
        }
        // Sleeps outside the block that holds the lock, so the reader can append meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void TerminalChild::signal(int signal_number) {
    if (pid_ > 0 && !waited_) kill(pid_, signal_number);
}

int TerminalChild::wait(double seconds) {
    if (waited_ || pid_ <= 0) return status_;
    status_ = wait_with_deadline(pid_, seconds);
    waited_ = true;
    return status_;
}

// Copies under the lock because the reader may be appending. The copy holds everything read since
// the start, including what wait_for() has passed.
std::string TerminalChild::screen() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return screen_;
}

std::string TerminalChild::err() const { return read_file(err_path_); }
