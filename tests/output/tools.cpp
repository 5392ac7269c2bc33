// Tools run with an argument list and a deadline.
#include "output/tools.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>

#include "support/run_binary.h"

// The status stays -1 if the pipe cannot be made, if the deadline passes or if a signal ends the
// tool. 126 means the output file could not be opened, and 127 that the tool could not be started.
Command run_tool(const std::vector<std::string>& args, const std::string& output_file) {
    Command result;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return result;
    const pid_t child = fork();
    if (child == 0) {
        const int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        int out = pipe_fds[1];
        if (!output_file.empty()) out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // parent.
        if (out < 0) _exit(126);
        dup2(out, 1);
        dup2(pipe_fds[1], 2);
        close(pipe_fds[0]);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent's copy of the write end must go, or read would never report the end of the
    // output.
    close(pipe_fds[1]);
    const double seconds = scaled_seconds(60);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool timed_out = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd readable{pipe_fds[0], POLLIN, 0};
        // A timeout or an interrupted wait goes back to the top, where the deadline is checked
        // again.
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    // Must come before waitpid, which would otherwise wait for a tool that may never finish.
    if (timed_out) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = !timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (timed_out) result.output += "(killed after " + std::to_string(seconds) + " seconds)";
    return result;
}

bool have_tool(const std::string& tool) { return run_tool({tool, "--version"}).status == 0; }

bool have_binutils() {
    // A static, so the four tools are tried once per process and later calls reuse the answer.
    static const bool all = [] {
        for (const char* tool : {"as", "ld", "nm", "objcopy"}) {
            if (!have_tool(std::string("m68k-linux-gnu-") + tool)) return false;
        }
        return true;
    }();
    return all;
}
