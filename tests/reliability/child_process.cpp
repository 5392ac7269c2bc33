// Fork, exec and feed the binary under test.
#include "reliability/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "support/bmp_builder.h"
#include "support/run_binary.h"

Child::Child(const std::vector<std::string>& args, const ChildOptions& options) {
    static int counter = 0;
    const std::string capture = make_temp_dir() + "/";
    out_path_ = capture + "stdout" + std::to_string(counter);
    err_path_ = capture + "stderr" + std::to_string(counter++);
    int in_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
    std::signal(SIGPIPE, SIG_IGN);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in_pipe[0], 0);
        int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) _exit(125);
        dup2(out, 1);
        dup2(err, 2);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
        if (options.file_size_limit >= 0) {
            rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.unprivileged && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(124);
        }
        std::signal(SIGPIPE, SIG_DFL);
        unsetenv("VELTRIN_DISPLAY");
        for (const std::string& entry : options.env) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv{const_cast<char*>(veltrin_binary())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(veltrin_binary(), argv.data());
        _exit(127);
    }
    probe_ = in_pipe[0];
    input_ = in_pipe[1];
}

Child::~Child() {
    close_input();
    if (probe_ >= 0) close(probe_);
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        wait();
    }
}

bool Child::send(const std::string& bytes) {
    std::size_t done = 0;
    while (input_ >= 0 && done < bytes.size()) {
        ssize_t n = write(input_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return input_ >= 0;
}

void Child::close_input() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

bool Child::wait_idle(double seconds) {
    const timespec pause{0, 1'000'000};
    const std::string syscall_path = "/proc/" + std::to_string(pid_) + "/syscall";
    // "<number> 0x0 ..." while blocked in read(0, ...).
    const std::string reading = std::to_string(SYS_read) + " 0x0 ";
    for (double waited = 0; waited < seconds; waited += 0.001) {
        int unread = 0;
        if (ioctl(probe_, FIONREAD, &unread) == 0 && unread == 0 && read_file(syscall_path).starts_with(reading)) {
            return true;
        }
        nanosleep(&pause, nullptr);
    }
    return false;
}

void Child::signal(int signal_number) {
    if (pid_ > 0 && status_ < 0) kill(pid_, signal_number);
}

int Child::wait() {
    if (status_ >= 0 || pid_ <= 0) return status_;
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status_;
}

std::string Child::out() const { return read_file(out_path_); }
std::string Child::err() const { return read_file(err_path_); }

void adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

bool wait_for_descendants(double seconds) {
    const timespec pause{0, 1'000'000};
    for (double waited = 0; waited < seconds; waited += 0.001) {
        pid_t gone = waitpid(-1, nullptr, WNOHANG | __WALL);
        if (gone < 0 && errno == ECHILD) return true;
        if (gone == 0) nanosleep(&pause, nullptr);
    }
    return false;
}
