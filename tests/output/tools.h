// The m68k binutils and compilers run as tools by the assembler tests: an
// argument list with no shell between, standard output and error caught,
// and a deadline.
#pragma once

#include <string>
#include <vector>

struct Command {
    int status = -1;
    std::string output;  // standard output (unless sent to a file) and standard error
};

// Runs a tool with its argument list, no shell between, so any byte in a
// path (a space, a quote) reaches it as it is. Standard output goes to
// `output_file` when one is given. Gives up after a minute.
Command run_tool(const std::vector<std::string>& args, const std::string& output_file = "");

// Whether the tool answers --version.
bool have_tool(const std::string& tool);
// m68k-linux-gnu-as, -ld, -nm and -objcopy.
bool have_binutils();

#define SKIP_WITHOUT_BINUTILS()                                                                         \
    if (!have_binutils())                                                                               \
    GTEST_SKIP() << "m68k-linux-gnu-as/ld/nm/objcopy not found (Debian package binutils-m68k-linux-gnu)"
