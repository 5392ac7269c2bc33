// Runs the veltrin binary as a child process with bytes on its standard input.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct RunRequest {
    std::vector<std::string> args;  // after the program name
    std::string input;              // standard input bytes
    std::string directory;          // working directory; empty: the current one
    std::vector<std::string> env;   // extra NAME=value entries
    long file_size_limit = -1;      // RLIMIT_FSIZE in bytes, -1 for none
};

// The path of the binary under test.
const char* veltrin_binary();

RunResult run_veltrin(const RunRequest& request);

// A fresh empty directory under the build's temporary space, removed at exit.
std::string make_temp_dir();
