// Faults between and during exports: a full disk, a read-only, removed or
// replaced output, termination signals and SIGKILL at random moments. After
// each, the output holds whole blocks numbered without gaps.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "reliability/child_process.h"
#include "reliability/output_parse.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The output changes between two exports; each row says what the failing
// export meets and how the output is put right again before the next one.
struct BetweenExports {
    const char* name;
    void (*spoil)(const std::string& path);
    void (*repair)(const std::string& path);
    const char* reason;  // empty: the export does not fail
};

class Faults : public testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        fs::permissions(dir, fs::perms::all);  // an unprivileged child must create its output here
    }
    void picture(int side) {
        BmpSpec spec;
        spec.width = side;
        spec.height = side;
        spec.pixel = [](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 3) % 16); };
        write_file(dir + "/P.BMP", build_bmp(spec));
    }
    std::string output() const { return read_output(dir + "/P.s"); }
    ParsedOutput parsed() const { return parse_output(output(), "P"); }
    // Waits until the output parses with `count` blocks (the export is done).
    testing::AssertionResult wait_blocks(std::size_t count, const Child& child) const {
        ParsedOutput p;
        for (int i = 0; i < 10000; ++i) {
            p = parsed();
            if (p.ok && p.blocks.size() >= count) break;
            std::this_thread::sleep_for(1ms);
        }
        if (p.ok && p.blocks.size() == count) return testing::AssertionSuccess();
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << "expected " << count << " whole blocks in P.s, ";
        if (p.ok) failure << "found " << p.blocks.size();
        else failure << "it does not read as whole blocks: " << p.error;
        return failure << "; " << child.describe();
    }
    // Waits until the first export has begun (the output grows past its
    // palette block), then up to 100 ms more, so that a signal lands in the
    // exports, at a different point each time, however slow the loading.
    bool await_first_export(std::mt19937& random) const {
        if (wait_file_past(dir + "/P.s", static_cast<long>(kPaletteBytesOfP), 30) < 0) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 100'000));
        return true;
    }
    // Changes the output between two exports as `c` says, and checks what the
    // next export meets and what the output holds after it.
    void change_between_exports(const BetweenExports& c, bool unprivileged);
    std::string dir;
};

std::string repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

TEST_F(Faults, FullDiskUndoesTheBigExportAndTheLoopGoesOn) {
    picture(64);
    // Block 0 fits; the whole picture (64 tiles) does not and is undone; the
    // 8 x 8 block after it fits and is numbered 1, right after block 0.
    RunRequest request{{"P.BMP"}, " \rtg\rrf\r\033", dir, {"VELTRIN_NOTES=0"}};
    request.file_size_limit = 1000;
    RunResult r = run_veltrin(request);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "veltrin: cannot write 'P.s': File too large\n"
                     "veltrin: cannot write 'P.h': File too large\n");
    ParsedOutput p = parsed();
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.blocks.size(), 2u);
    EXPECT_EQ(p.blocks[1].tiles, 1u);
}

void Faults::change_between_exports(const BetweenExports& c, bool unprivileged) {
    SCOPED_TRACE(c.name);
    SetUp();
    picture(32);
    const std::string path = dir + "/P.s";
    Child child({.args = {"P.BMP"}, .directory = dir, .unprivileged = unprivileged});
    ASSERT_TRUE(child.send(" \r")) << child.describe();
    ASSERT_TRUE(wait_blocks(1, child));
    c.spoil(path);
    ASSERT_TRUE(child.send("rr\r")) << child.describe();  // a 24 x 8 block
    ASSERT_TRUE(child.wait_idle(10)) << child.describe();
    const std::string refused = "veltrin: 'P.s' was moved or removed since this run opened it; block 1 was not written\n";
    if (c.repair == nullptr) {
        // Nothing is written anywhere: the file moved away keeps its block,
        // and no new one takes its name.
        child.close_input();
        EXPECT_EQ(child.wait(), 2) << child.describe();
        EXPECT_EQ(child.err(), refused);
        EXPECT_FALSE(fs::exists(path));
        ParsedOutput kept = parse_output(read_file(path + ".kept"), "P");
        ASSERT_TRUE(kept.ok) << kept.error;
        EXPECT_EQ(kept.blocks.size(), 1u);
        return;
    }
    c.repair(path);
    ASSERT_TRUE(wait_blocks(1, child)) << "the refused export left something behind";
    ASSERT_TRUE(child.send("\r")) << child.describe();  // the same frame again: block 1, not 2
    ASSERT_TRUE(wait_blocks(2, child));
    child.close_input();
    EXPECT_EQ(child.wait(), c.reason[0] == '\0' ? 0 : 2) << child.describe();
    EXPECT_EQ(child.err(), c.reason[0] == '\0' ? "" : refused);
    EXPECT_EQ(parsed().blocks[1].tiles, 3u);
}

// Another file in the output's place, or none: the run writes only through
// the file it claimed, and only while its name still leads there.
TEST_F(Faults, OutputChangedBetweenExports) {
    const BetweenExports cases[] = {
        {"directory", [](const std::string& p) { fs::rename(p, p + ".kept"); fs::create_directory(p); },
         [](const std::string& p) { fs::remove(p); fs::rename(p + ".kept", p); }, "replaced"},
        {"moved away", [](const std::string& p) { fs::rename(p, p + ".kept"); }, nullptr, "moved"},
        {"FIFO", [](const std::string& p) { fs::rename(p, p + ".kept"); mkfifo(p.c_str(), 0644); },
         [](const std::string& p) { fs::remove(p); fs::rename(p + ".kept", p); }, "replaced"},
    };
    for (const BetweenExports& c : cases) change_between_exports(c, false);
}

// A file made read-only while the run holds it open for writing: the run
// goes on writing through the descriptor it has, as an editor would. Root
// writes to a read-only file anyway, so as root the child runs as an
// ordinary user.
TEST_F(Faults, OutputMadeReadOnlyBetweenExports) {
    if (!unprivileged_unavailable().empty()) GTEST_SKIP() << unprivileged_unavailable();
    const BetweenExports read_only{
        "read-only", [](const std::string& p) { fs::permissions(p, fs::perms::owner_read | fs::perms::group_read); },
        [](const std::string& p) { fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write); }, ""};
    SCOPED_TRACE(read_only.name);
    SetUp();
    picture(32);
    const std::string path = dir + "/P.s";
    Child child({.args = {"P.BMP"}, .directory = dir, .unprivileged = true});
    ASSERT_TRUE(child.send(" \r")) << child.describe();
    ASSERT_TRUE(wait_blocks(1, child));
    read_only.spoil(path);
    ASSERT_TRUE(child.send("rr\r")) << child.describe();
    ASSERT_TRUE(wait_blocks(2, child));
    child.close_input();
    EXPECT_EQ(child.wait(), 0) << child.describe();
    EXPECT_EQ(parsed().blocks[1].tiles, 3u);
}

// Keys for a long run: the whole picture exported again and again.
std::string many_big_exports(int count) { return " tg" + repeat("\r", count); }

// Ignores signals for as long as it lives, as nohup and a shell's `&` do.
class IgnoredSignals {
public:
    explicit IgnoredSignals(std::initializer_list<int> numbers) {
        for (int number : numbers) saved_.emplace_back(number, std::signal(number, SIG_IGN));
    }
    ~IgnoredSignals() {
        for (auto [number, handler] : saved_) std::signal(number, handler);
    }

private:
    std::vector<std::pair<int, void (*)(int)>> saved_;
};

// The test itself ignores the signals while it starts the children: a child
// must not inherit that, or it would never stop.
TEST_F(Faults, TerminationSignalsLeaveWholeBlocks) {
    picture(1024);  // 16384 tiles, 2.6 MB a block
    std::mt19937 random(12345);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << "signal " << signal_number << " round " << round);
            std::optional<Child> child;
            {
                const IgnoredSignals as_under_nohup{SIGINT, SIGTERM, SIGHUP};
                child.emplace(RunRequest{.args = {"P.BMP"}, .directory = dir});
            }
            ASSERT_TRUE(child->send(many_big_exports(200))) << child->describe();
            ASSERT_TRUE(await_first_export(random)) << child->describe();
            child->signal(signal_number);
            EXPECT_EQ(child->wait(30), 128 + signal_number) << child->describe();
            ParsedOutput p = parsed();
            EXPECT_TRUE(p.ok) << p.error << " (" << output().size() << " bytes; " << child->describe() << ")";
        }
    }
}

TEST_F(Faults, SigkillNeverLeavesATornBlock) {
    adopt_orphans();  // a write in flight is undone after the kill; wait for it
    picture(1448);    // 32761 tiles, 5.2 MB a block: one write each
    std::mt19937 random(20240601);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Child child({.args = {"P.BMP"}, .directory = dir});
        // More exports than the kill can wait for, so it always lands in the run.
        ASSERT_TRUE(child.send(many_big_exports(100)));
        ASSERT_TRUE(await_first_export(random)) << child.describe();
        child.signal(SIGKILL);
        child.wait(30);
        // The export under way is undone by its helper, which ends soon after the run.
        ASSERT_TRUE(wait_for_descendants(5)) << "a descendant of the killed child did not end within 5 s";
        ParsedOutput p = parsed();
        ASSERT_TRUE(p.ok) << p.error;
        fs::remove(dir + "/P.s");
    }
}

}  // namespace

namespace {

// The headless display with its keys from a terminal: a termination signal
// in the middle of the exports puts the terminal's settings back.
TEST(TerminalRestore, SignalsLeaveTheTerminalAsItWas) {
    const std::string dir = make_temp_dir();
    BmpSpec spec;
    spec.width = 512;
    spec.height = 512;
    write_file(dir + "/P.BMP", build_bmp(spec));
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        fs::remove(dir + "/P.s");
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0) GTEST_SKIP() << "no pseudo-terminal to read keys from: posix_openpt: " << std::strerror(errno);
        if (grantpt(master) != 0 || unlockpt(master) != 0) {
            const int error = errno;
            close(master);
            GTEST_SKIP() << "no pseudo-terminal to read keys from: grantpt/unlockpt: " << std::strerror(error);
        }
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0) << ptsname(master) << ": " << std::strerror(errno);
        termios before{};
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        const int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(out, 0);
        // Headless: nothing drawn, keys from the terminal.
        const pid_t child = spawn_veltrin({.args = {"P.BMP"}, .directory = dir}, {slave, out, out});
        close(out);
        ASSERT_GT(child, 0);
        const std::string keys = " tg" + repeat("\r", 200);
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        // Wait for the first block, so the signal comes while raw mode is on.
        EXPECT_GE(wait_file_past(dir + "/P.s", static_cast<long>(kPaletteBytesOfP), 30), 0) << "no export began";
        kill(child, signal_number);
        EXPECT_EQ(wait_with_deadline(child, 30), 128 + signal_number) << read_file(dir + "/out");
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
        ParsedOutput p = parse_output(read_output(dir + "/P.s"), "P");
        EXPECT_TRUE(p.ok) << p.error;
        close(slave);
        close(master);
    }
}

}  // namespace
