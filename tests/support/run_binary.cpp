// Child-process runs of the binary for end-to-end tests.
#include "support/run_binary.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


const char* veltrin_binary() { return VELTRIN_BINARY; }

namespace {

void read_into(int fd, std::string& text) {
    char buffer[65536];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

RunResult run_veltrin(const RunRequest& request) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        if (!request.directory.empty() && chdir(request.directory.c_str()) != 0) _exit(126);
        if (request.file_size_limit >= 0) {
            rlimit limit{static_cast<rlim_t>(request.file_size_limit), static_cast<rlim_t>(request.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        unsetenv("VELTRIN_DISPLAY");
        for (const std::string& entry : request.env) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv{const_cast<char*>(veltrin_binary())};
        for (const std::string& arg : request.args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(veltrin_binary(), argv.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    signal(SIGPIPE, SIG_IGN);

    RunResult result;
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    if (request.input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
        if (!out_open) fds[0].fd = -1;
        if (!err_open) fds[1].fd = -1;
        if (poll(fds, 3, -1) < 0) continue;
        if (fds[0].revents) {
            std::size_t before = result.out.size();
            read_into(out_pipe[0], result.out);
            if (result.out.size() == before) out_open = false;
        }
        if (fds[1].revents) {
            std::size_t before = result.err.size();
            read_into(err_pipe[0], result.err);
            if (result.err.size() == before) err_open = false;
        }
        if (in_fd >= 0 && fds[2].revents) {
            ssize_t n = write(in_fd, request.input.data() + written, request.input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n <= 0 || written == request.input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string make_temp_dir() {
    static int counter = 0;
    auto base = std::filesystem::temp_directory_path() /
                ("veltrin-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    static std::vector<std::filesystem::path> made;
    static const bool cleanup = [] {
        std::atexit([] {
            for (auto& dir : made) {
                std::error_code ignored;
                std::filesystem::remove_all(dir, ignored);
            }
        });
        return true;
    }();
    (void)cleanup;
    made.push_back(base);
    return base.string();
}
