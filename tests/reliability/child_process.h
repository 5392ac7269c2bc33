// The binary as a child whose standard input the test feeds over time, and
// which the test may signal; standard output and error go to files.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct ChildOptions {
    std::string directory;            // working directory (also holds the captured output)
    long file_size_limit = -1;        // RLIMIT_FSIZE in bytes, -1 for none
    bool unprivileged = false;        // as root, run as nobody so file permissions count
    std::vector<std::string> env;     // extra NAME=value entries
};

class Child {
public:
    Child(const std::vector<std::string>& args, const ChildOptions& options);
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
    // Waits for the end, at most `seconds`, then kills it. The exit status,
    // 128 + the signal that ended it, or -1 when it had to be killed.
    int wait(double seconds = 60);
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
    std::string out_path_, err_path_;
};

// Makes this process the reaper of its orphaned descendants (helpers that a
// killed child leaves behind), so wait_for_descendants can wait for them.
void adopt_orphans();
// Waits until no descendant is left, at most `seconds`; false on time out.
bool wait_for_descendants(double seconds);
