// One output, several claimants: two runs at once, the run and its helper
// killed together, outputs that are the picture, the kept copy or no file
// at all, a long name, and signals during the copy of the previous output.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "reliability/child_process.h"
#include "reliability/output_parse.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

std::string repeat(const std::string& s, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += s;
    return out;
}

std::vector<uint8_t> picture_bytes(int side) {
    BmpSpec spec;
    spec.width = side;
    spec.height = side;
    spec.pixel = [](int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5) % 16); };
    return build_bmp(spec);
}

// The names in `dir`, sorted.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether process `pid` has `path` open: waits up to `seconds` (scaled).
bool wait_until_open(pid_t pid, const std::string& path, double seconds) {
    std::error_code error;
    const fs::path wanted = fs::canonical(path, error);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled_seconds(seconds));
    do {
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
            std::error_code ignored;
            if (fs::read_symlink(fd.path(), ignored) == wanted) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        if (!out.empty()) out += ' ';
        out += n;
    }
    return out;
}

// Two blocks of the whole picture: what every run of the staggered test writes.
constexpr const char* kTwoWholeBlocks = " tg\r\r\033";

// An output that holds a whole run of kTwoWholeBlocks on a picture of `tiles` tiles.
testing::AssertionResult whole_run(const std::string& text, std::size_t tiles) {
    const ParsedOutput p = parse_output(text, "P");
    if (!p.ok) return testing::AssertionFailure() << "not whole blocks: " << p.error;
    if (p.blocks.size() != 2 || p.blocks[0].tiles != tiles || p.blocks[1].tiles != tiles) {
        return testing::AssertionFailure() << p.blocks.size() << " blocks, not the 2 of one run";
    }
    return testing::AssertionSuccess();
}

TEST(SharedOutput, TwoRunsAtStaggeredStartsNeverMix) {
    const int side = 4096;  // 262144 tiles, 41 MB a block: a run lasts about 0.1 s
    const std::size_t tiles = std::size_t(side / 8) * (side / 8);
    const std::string dir = make_temp_dir();
    write_file(dir + "/P.BMP", picture_bytes(side));
    std::mt19937 random(7177);
    int refused = 0;
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        fs::remove(dir + "/P.s");
        fs::remove(dir + "/P.s~");
        std::optional<Child> first, second;
        first.emplace(RunRequest{.args = {"P.BMP"}, .input = kTwoWholeBlocks, .directory = dir});
        first->close_input();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 150'000));
        second.emplace(RunRequest{.args = {"P.BMP"}, .input = kTwoWholeBlocks, .directory = dir});
        second->close_input();
        int converted = 0;
        for (Child* run : {&*first, &*second}) {
            const int status = run->wait(60);
            if (status == 0) {
                ++converted;
                continue;
            }
            // The one that came second and found the output taken: nothing shown, one line.
            ++refused;
            EXPECT_EQ(status, 2) << run->describe();
            EXPECT_EQ(run->out(), "");
            EXPECT_TRUE(run->err().starts_with("veltrin: 'P.s' is in use by another veltrin run (process "))
                << run->err();
            EXPECT_TRUE(run->err().ends_with("); nothing was changed\n")) << run->err();
        }
        EXPECT_GE(converted, 1);
        EXPECT_TRUE(whole_run(read_output(dir + "/P.s"), tiles));
        // Runs one after the other: the first's whole output was kept.
        if (converted == 2) {
            EXPECT_TRUE(whole_run(read_output(dir + "/P.s~"), tiles));
        } else {
            EXPECT_FALSE(fs::exists(dir + "/P.s~"));
        }
    }
    EXPECT_GT(refused, 0) << "the runs never met; the test proves nothing";
}

// SIGKILL to the run and its write helper together, as `killall -9 veltrin`
// sends it, at a random moment of a block: the next run cuts the torn tail
// back before it keeps the file as P.s~.
TEST(SharedOutput, KillingRunAndHelperTogetherLeavesNothingTorn) {
    if (const std::string why = children_unlisted(); !why.empty()) GTEST_SKIP() << why;
    adopt_orphans();
    const int side = 2048;
    const std::size_t tiles = std::size_t(side / 8) * (side / 8);
    const std::string dir = make_temp_dir();
    write_file(dir + "/P.BMP", picture_bytes(side));
    std::mt19937 random(5150);
    int cut = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Each round starts without an output or kept copies (an earlier
        // round's P.h~ would otherwise outlive its P.s~).
        for (const char* name : {"P.s", "P.s~", "P.h~", "P.inc~", "P.table.s~"}) fs::remove(dir + "/" + name);
        Child child({.args = {"P.BMP"}, .input = " tg" + repeat("\r", 100), .directory = dir});
        // The exports have begun; then somewhere in a block.
        ASSERT_GE(wait_file_past(dir + "/P.s", static_cast<long>(kPaletteBytesOfP), 30), 0) << child.describe();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40'000));
        const pid_t writer = busy_writer_of(child.pid(), 10);
        ASSERT_GT(writer, 0) << "no block was being written; " << child.describe();
        if (random() % 2 == 0) {
            kill(writer, SIGKILL);
            child.signal(SIGKILL);
        } else {
            child.signal(SIGKILL);
            kill(writer, SIGKILL);
        }
        EXPECT_EQ(child.wait(30), 128 + SIGKILL);
        ASSERT_TRUE(wait_for_descendants(10));
        const ParsedOutput left = parse_output(read_output(dir + "/P.s"), "P");

        const RunResult next = run_veltrin({.args = {"P.BMP"}, .input = " \033", .directory = dir, .env = {"VELTRIN_NOTES=0"}});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_TRUE(parse_output(read_output(dir + "/P.s"), "P").ok);
        // P.s~ is absent only when no whole block was left: P.s held the new palette alone.
        const bool kept_any = fs::exists(dir + "/P.s~");
        if (kept_any) {
            const ParsedOutput kept = parse_output(read_output(dir + "/P.s~"), "P");
            EXPECT_TRUE(kept.ok) << kept.error;
            EXPECT_FALSE(kept.blocks.empty());
            for (const ParsedBlock& b : kept.blocks) EXPECT_EQ(b.tiles, tiles);
        }
        // The kept copy is named last, after the run.
        std::string said = next.err;
        if (kept_any) {
            const std::size_t at = said.find("veltrin: the previous 'P.s' (");
            ASSERT_NE(at, std::string::npos) << said;
            said.erase(at);
        }
        if (!left.ok) {
            ++cut;
            EXPECT_TRUE(said.starts_with("veltrin: 'P.s' ended inside a block whose writing was killed; cut back to its "))
                << next.err;
        } else {
            EXPECT_EQ(said, "");
        }
        // No journal is left behind; the kept copy has companions made from it.
        EXPECT_EQ(joined(names_in(dir)), kept_any ? "P.BMP P.h P.h~ P.inc P.inc~ P.s P.s~ P.table.s P.table.s~" : "P.BMP P.h P.inc P.s P.table.s");
        if (kept_any) {
            const std::string header = read_output(dir + "/P.h~");
            const std::string size = "Size: " + std::to_string(fs::file_size(dir + "/P.s~")) + " bytes";
            EXPECT_NE(header.find(size), std::string::npos) << header;
        }
    }
    EXPECT_GT(cut, 0) << "no kill tore a block; the test proves nothing";
}

// A header that claims 65528 x 65528 in a few bytes: a whole-picture block
// is 10 GB of tile lines. Its run is killed: the helper undoes the block and
// ends at once, and a new run started right away gets the file to itself.
TEST(SharedOutput, AKilledRunsHelperStopsAndTheNextRunGoesOn) {
    adopt_orphans();
    const std::string dir = make_temp_dir();
    std::vector<uint8_t> bytes = picture_bytes(8);
    poke32(bytes, 18, 65528);
    poke32(bytes, 22, 65528);
    write_file(dir + "/P.BMP", bytes);
    Child child({.args = {"P.BMP"}, .input = " tg\r", .directory = dir});
    ASSERT_GE(wait_file_past(dir + "/P.s", 1 << 20, 30), 0) << child.describe();
    child.signal(SIGKILL);
    EXPECT_EQ(child.wait(30), 128 + SIGKILL);
    const RunResult next = run_veltrin({.args = {"P.BMP"}, .input = " \033", .directory = dir, .env = {"VELTRIN_NOTES=0"}});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(wait_for_descendants(2)) << "the helper went on writing after its run was killed";
    const ParsedOutput p = parse_output(read_output(dir + "/P.s"), "P");
    EXPECT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.blocks.empty());
    EXPECT_LT(file_size(dir + "/P.s"), 1000);
}

// The run killed while its helper is held up (stopped here): a second run
// waits for the helper, and goes on once it has undone its block; when the
// helper does not end within 2 s, the second run gives up, naming the run.
TEST(SharedOutput, ASecondRunWaitsForTheHelperOfAKilledRun) {
    if (const std::string why = children_unlisted(); !why.empty()) GTEST_SKIP() << why;
    adopt_orphans();
    const std::string dir = make_temp_dir();
    write_file(dir + "/P.BMP", picture_bytes(2048));
    for (bool helper_ends : {true, false}) {
        SCOPED_TRACE(helper_ends ? "the helper goes on" : "the helper stays stopped");
        for (const char* name : {"/P.s", "/P.h", "/P.inc", "/P.table.s"}) fs::remove(dir + name);
        Child run({.args = {"P.BMP"}, .input = " tg" + repeat("\r", 100), .directory = dir});
        ASSERT_GE(wait_file_past(dir + "/P.s", static_cast<long>(kPaletteBytesOfP), 30), 0) << run.describe();
        const pid_t helper = stop_writer(run.pid(), 10, dir + "/P.s");
        ASSERT_GT(helper, 0) << run.describe();
        run.signal(SIGKILL);
        EXPECT_EQ(run.wait(30), 128 + SIGKILL);
        const auto started = std::chrono::steady_clock::now();
        Child second({.args = {"P.BMP"}, .input = " \033", .directory = dir});
        second.close_input();
        if (helper_ends) {
            // Once it has the output open it waits for the lock, which the
            // stopped helper holds; then the helper may go on.
            EXPECT_TRUE(wait_until_open(second.pid(), dir + "/P.s", 10)) << second.describe();
            EXPECT_NE(second.describe().find("still running"), std::string::npos) << second.describe();
            kill(helper, SIGCONT);
            EXPECT_EQ(second.wait(30), 0) << second.describe();
            EXPECT_EQ(second.err(), "");
            const ParsedOutput p = parse_output(read_output(dir + "/P.s"), "P");
            EXPECT_TRUE(p.ok && p.blocks.empty()) << p.error;
        } else {
            EXPECT_EQ(second.wait(30), 2);
            EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
            EXPECT_EQ(second.out(), "");
            EXPECT_EQ(second.err(), "veltrin: 'P.s' is still held by the write helper of a veltrin run that ended (process " +
                                        std::to_string(run.pid()) + "); nothing was changed\n");
            kill(helper, SIGCONT);
        }
        EXPECT_TRUE(wait_for_descendants(5));
        // The second run, when it went on, mended the file and wrote the
        // companions; the one that gave up left the killed run's journal to
        // the next run.
        std::string names = joined(names_in(dir));
        if (!helper_ends && names.starts_with(".veltrin-")) names.erase(0, names.find(' ') + 1);
        EXPECT_EQ(names, helper_ends ? "P.BMP P.h P.inc P.s P.table.s" : "P.BMP P.s");
    }
}

// What a run meets instead of a plain output, or a picture that is one of
// its own outputs: each is refused with status 2, never hangs, and no file
// changes.
struct OddOutput {
    const char* name;
    const char* picture;
    std::function<void(const std::string& dir)> prepare;
    int status;
    const char* err;  // standard error, whole
    bool shown;       // the information screen came before the refusal
};

const std::string kEarlier = "* an earlier output\n";

const OddOutput kOddOutputs[] = {
    {"the output is a FIFO", "P.BMP", [](const std::string& d) { ASSERT_EQ(mkfifo((d + "/P.s").c_str(), 0644), 0); },
     2, "veltrin: cannot create 'P.s': not a regular file; VELTRIN_OUTPUT=FILE writes the output elsewhere\n", false},
    {"the output is a device", "P.BMP",
     [](const std::string& d) { fs::create_symlink("/dev/null", d + "/P.s"); }, 2,
     "veltrin: cannot create 'P.s': not a regular file; VELTRIN_OUTPUT=FILE writes the output elsewhere\n", false},
    {"P.s is a symbolic link to P.s~", "P.BMP",
     [](const std::string& d) {
         write_file(d + "/P.s~", {kEarlier.begin(), kEarlier.end()});
         fs::create_symlink("P.s~", d + "/P.s");
     },
     2, "veltrin: 'P.s' (the output) and 'P.s~' (where the previous output is kept) are the same file; nothing was changed\n",
     false},
    {"P.s is a hard link of P.s~", "P.BMP",
     [](const std::string& d) {
         write_file(d + "/P.s", {kEarlier.begin(), kEarlier.end()});
         fs::create_hard_link(d + "/P.s", d + "/P.s~");
     },
     2, "veltrin: 'P.s' (the output) and 'P.s~' (where the previous output is kept) are the same file; nothing was changed\n",
     false},
    {"the picture is named q.s~ beside q.s", "q.s~",
     [](const std::string& d) { write_file(d + "/q.s", {kEarlier.begin(), kEarlier.end()}); }, 2,
     "veltrin: 'q.s~' (the picture) and 'q.s~' (where the previous output is kept) are the same file; nothing was changed\n",
     false},
    {"the picture is named q.s", "q.s", [](const std::string&) {}, 2,
     "veltrin: 'q.s' (the picture) and 'q.s' (the output) are the same file; nothing was changed\n", false},
};

// The type, size and bytes of every entry, to see that nothing changed.
std::string snapshot(const std::string& dir) {
    std::string out;
    for (const std::string& name : names_in(dir)) {
        const fs::path path = fs::path(dir) / name;
        const auto status = fs::symlink_status(path);
        out.append(name).append(1, ':').append(std::to_string(static_cast<int>(status.type())));
        if (status.type() == fs::file_type::regular) out.append(1, ':').append(read_file(path.string()));
        if (status.type() == fs::file_type::symlink) out.append(1, ':').append(fs::read_symlink(path).string());
        out.append(1, '\n');
    }
    return out;
}

TEST(SharedOutput, OddOutputsAreRefusedAndChangeNothing) {
    for (const OddOutput& c : kOddOutputs) {
        SCOPED_TRACE(c.name);
        const std::string dir = make_temp_dir();
        write_file(dir + "/" + c.picture, picture_bytes(16));
        c.prepare(dir);
        const std::string before = snapshot(dir);
        const RunResult r = run_veltrin({.args = {c.picture}, .input = " rr\r\033", .directory = dir, .deadline_seconds = 20});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(!r.out.empty(), c.shown) << r.out;
        EXPECT_EQ(snapshot(dir), before);
    }
}

// A picture name of 250 bytes: P.s~ and the temporary copy's name still fit
// the 255 bytes a name may have, run after run.
TEST(SharedOutput, ALongPictureNameKeepsItsPreviousOutput) {
    const std::string dir = make_temp_dir();
    const std::string stem(246, 'n');
    write_file(dir + "/" + stem + ".bmp", picture_bytes(16));
    // The second run's block of one tile is what the third keeps.
    for (const char* keys : {" r\r\033", " \r\033", " r\r\033"}) {
        const RunResult r = run_veltrin({.args = {stem + ".bmp"}, .input = keys, .directory = dir});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(joined(names_in(dir)), joined({stem + ".bmp", stem + ".h", stem + ".h~", stem + ".inc", stem + ".inc~",
                                             stem + ".s", stem + ".s~", stem + ".table.s", stem + ".table.s~"}));
    const ParsedOutput kept = parse_output(read_output(dir + "/" + stem + ".s~"), stem);
    ASSERT_TRUE(kept.ok) << kept.error;
    ASSERT_EQ(kept.blocks.size(), 1u);
    EXPECT_EQ(kept.blocks[0].tiles, 1u);
}

// SIGTERM, SIGINT and SIGHUP while a 41 MB earlier output is copied to
// P.s~: the copy is whole or not there, the run ends as after its last key,
// and no temporary file is left.
TEST(SharedOutput, SignalsDuringTheCopyLeaveNoLitter) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/P.BMP", picture_bytes(16));
    std::string earlier = "* earlier\n";
    earlier += std::string(41 << 20, 'x');
    write_file(dir + "/P.earlier", {earlier.begin(), earlier.end()});
    std::mt19937 random(4242);
    for (int round = 0; round < 9; ++round) {
        const int signal_number = std::array{SIGTERM, SIGINT, SIGHUP}[round % 3];
        SCOPED_TRACE(testing::Message() << "round " << round << ", signal " << signal_number);
        fs::remove(dir + "/P.s~");
        fs::copy_file(dir + "/P.earlier", dir + "/P.s", fs::copy_options::overwrite_existing);
        Child child({.args = {"P.BMP"}, .directory = dir});
        // The prompt's key starts the copy; the signal comes during or soon after it.
        ASSERT_TRUE(child.wait_idle(20)) << child.describe();
        child.send(" ");
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30'000));
        child.signal(signal_number);
        EXPECT_EQ(child.wait(30), 128 + signal_number) << child.describe();
        const std::vector<std::string> names = names_in(dir);
        for (const std::string& name : names) {
            EXPECT_TRUE(name == "P.BMP" || name == "P.earlier" || name.starts_with("P.s") || name.starts_with("P.h") ||
                        name.starts_with("P.inc") || name.starts_with("P.table.s"))
                << "left: " << name;
        }
        if (fs::exists(dir + "/P.s~")) {
            EXPECT_EQ(fs::file_size(dir + "/P.s~"), earlier.size());
        }
    }
}

}  // namespace
