// Runs as a user's machine makes them: odd pictures, closed or failing
// standard descriptors, runs of tens of thousands of exports. Each row is a
// shell line around the binary and what the run must then leave behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/bmp_builder.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

// Runs `script` under /bin/sh in `dir`, with $V the binary, no display, no
// recording unless the script asks, and no notes on the picture (these runs
// look at the lines their endings give); 128 + signal, or -1 at the deadline.
int run_shell(const std::string& dir, const std::string& script, double deadline = 60) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("V", veltrin_binary(), 1);
        setenv("VELTRIN_DISPLAY", "none", 1);
        unsetenv("VELTRIN_RECORD");
        setenv("VELTRIN_NOTES", "0", 1);
        setenv("LC_ALL", "C", 1);
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return wait_with_deadline(pid, deadline);
}

std::string file_or_none(const std::string& path) { return fs::exists(path) ? read_file(path) : "<none>"; }

std::size_t count(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The keys of a run: the prompt's key, `enters` exports of the 8 x 8 frame, Esc.
std::vector<uint8_t> export_keys(std::size_t enters) {
    std::vector<uint8_t> keys(enters + 2, '\r');
    keys.front() = ' ';
    keys.back() = 0x1b;
    return keys;
}

struct OddRun {
    const char* name;
    const char* script;  // in a folder holding p.bmp, ref/p.s (its output) and keys (one export)
    int status;
    const char* error;   // a line standard error must hold ("" for none)
    const char* output;  // p.s must equal ref/p.s ("same"), be missing ("none"), or just exist ("")
};

constexpr OddRun kOddRuns[] = {
    // The header and the pixels come from one reading of the pipe.
    {"the picture is a FIFO", "mkfifo f.bmp && { cat p.bmp > f.bmp & } && \"$V\" f.bmp < keys > out 2> err; s=$?; "
                              "mv f.s p.s 2>/dev/null; sed 's/_f/_p/' p.s > q && mv q p.s; exit $s",
     0, "", "same"},
    // The recording must not take descriptor 1 and catch the information screen.
    {"closed standard output with a recording", "VELTRIN_RECORD=rec \"$V\" p.bmp < keys >&- 2> err && cmp -s rec keys",
     0, "", "same"},
    {"all three standard descriptors closed with a recording",
     "VELTRIN_RECORD=rec \"$V\" p.bmp <&- >&- 2>&-; s=$?; [ -f rec ] && [ ! -s rec ] && exit $s", 0, "", ""},
    // Nobody can read the prompt: stop before anything is made.
    {"standard output is /dev/full", "\"$V\" p.bmp < keys > /dev/full 2> err", 2,
     "veltrin: cannot write to standard output: No space left on device", "none"},
    {"standard output is a pipe nobody reads",
     "mkfifo o && exec 4<>o 5>o 4<&- && \"$V\" p.bmp < keys >&5 2> err", 2,
     "veltrin: cannot write to standard output: Broken pipe", "none"},
    {"standard output works", "\"$V\" p.bmp < keys > out 2> err", 0, "", "same"},
};

class OddRuns : public testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temp_dir();
        BmpSpec spec;
        spec.width = 16;
        spec.height = 16;
        write_file(dir_ + "/p.bmp", build_bmp(spec));
        fs::create_directory(dir_ + "/ref");
        fs::copy_file(dir_ + "/p.bmp", dir_ + "/ref/p.bmp");
        write_file(dir_ + "/keys", {' ', '\r', 0x1b});
        ASSERT_EQ(run_shell(dir_ + "/ref", "\"$V\" p.bmp < ../keys > /dev/null"), 0);
    }
    std::string dir_;
};

TEST_F(OddRuns, EachEndsAsItShould) {
    const std::string reference = read_file(dir_ + "/ref/p.s");
    for (const OddRun& row : kOddRuns) {
        SCOPED_TRACE(row.name);
        for (const char* spent : {"/p.s", "/f.bmp", "/f.s", "/o", "/rec", "/err", "/out"}) fs::remove(dir_ + spent);
        EXPECT_EQ(run_shell(dir_, row.script), row.status) << file_or_none(dir_ + "/err");
        const std::string err = file_or_none(dir_ + "/err");
        if (*row.error != '\0') {
            EXPECT_EQ(err, std::string(row.error) + "\n");
        } else if (fs::exists(dir_ + "/err")) {
            EXPECT_EQ(err, "");
        }
        const std::string output = row.output;
        if (output == "same") {
            EXPECT_EQ(file_or_none(dir_ + "/p.s"), reference);
        } else if (output == "none") {
            EXPECT_FALSE(fs::exists(dir_ + "/p.s"));
        } else {
            EXPECT_TRUE(fs::exists(dir_ + "/p.s"));
        }
    }
}

// Blocks 32768 on keep labels an assembler takes: 32,770 exports in one run.
TEST_F(OddRuns, TensOfThousandsOfExports) {
    write_file(dir_ + "/many", export_keys(32770));
    ASSERT_EQ(run_shell(dir_, "\"$V\" p.bmp < many > /dev/null 2> err", 120), 0) << read_file(dir_ + "/err");
    const std::string text = read_file(dir_ + "/p.s");
    EXPECT_EQ(count(text, "_HSize:"), 32770u);
    EXPECT_NE(text.find("\n_p32768:\n"), std::string::npos);
    EXPECT_NE(text.find("\n_p32769:\n"), std::string::npos);
    EXPECT_EQ(text.find("_p-"), std::string::npos);
    EXPECT_EQ(read_file(dir_ + "/err"), "");
    if (run_shell(dir_, "command -v m68k-linux-gnu-as >/dev/null") != 0) {
        std::printf("m68k-linux-gnu-as is missing: the labels are not assembled\n");
        return;
    }
    EXPECT_EQ(run_shell(dir_, "m68k-linux-gnu-as -o p.o p.s 2> as.err"), 0) << read_file(dir_ + "/as.err");
}

// The 65,537th block would repeat block 0's labels, so it is refused and
// nothing more is written. The run starts from an output of 65,535 blocks
// (VELTRIN_APPEND), made from one real block with its number changed, so the
// counter reaches its end in three Enters rather than 65,538.
TEST_F(OddRuns, TheBlockAfter65535IsRefused) {
    ASSERT_EQ(run_shell(dir_, "printf ' \\r\\033' | \"$V\" p.bmp > /dev/null 2> err"), 0) << read_file(dir_ + "/err");
    std::string text = read_file(dir_ + "/p.s");
    const std::size_t at = text.find("\n\t.globl _p0_HSize\n");
    ASSERT_NE(at, std::string::npos);
    const std::string block = text.substr(at);
    text.reserve(text.size() + 65535 * block.size());
    for (int number = 1; number < 65535; ++number) {
        std::string next = block;
        for (std::size_t p = next.find("_p0"); p != std::string::npos; p = next.find("_p0", p + 1)) {
            next.replace(p, 3, "_p" + std::to_string(number));
        }
        text += next;
    }
    write_file(dir_ + "/p.s", std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(run_shell(dir_, "printf ' \\r\\r\\r\\033' | VELTRIN_APPEND=1 \"$V\" p.bmp > /dev/null 2> err"), 2);
    const std::string after = read_file(dir_ + "/p.s");
    EXPECT_EQ(count(after, "_HSize:"), 65536u);
    EXPECT_NE(after.find("\n_p65535:\n"), std::string::npos);
    EXPECT_EQ(after.find("_p65536"), std::string::npos);
    const std::string refusal = "veltrin: cannot write 'p.s': it holds 65536 blocks, the most whose labels differ\n";
    EXPECT_EQ(read_file(dir_ + "/err"), refusal + refusal);
}

}  // namespace
