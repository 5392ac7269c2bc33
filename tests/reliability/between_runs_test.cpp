// What lies between runs and around them: two runs whose files meet in any
// role, a run's file that is one of its standard streams, files changed by
// other programs meanwhile, a file system seen through another mount or
// mounted again, companions left out of step, and the signals that end a run.
// Each case names what a run must never do, and checks the files after it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/mount.h>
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

std::vector<uint8_t> picture(int side, int seed = 0) {
    BmpSpec spec;
    spec.width = side;
    spec.height = side;
    spec.pixel = [seed](int x, int y) { return static_cast<uint8_t>((x * 3 + y * (5 + seed) + seed + x / 8 * y / 8) % 16); };
    return build_bmp(spec);
}

// A picture whose tiles, read in map order and in sprite order, never give
// the same block: where a block lies tells which order it was made in.
std::vector<uint8_t> picture_without_repeats(int side) {
    BmpSpec spec;
    spec.width = side;
    spec.height = side;
    spec.pixel = [](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 3 + x / 8 * 5 + y / 8 * 11) % 16); };
    return build_bmp(spec);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The names in `dir` that begin with a dot: what a run left hidden.
std::string hidden_files(const std::string& dir) {
    std::string out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) out += name + " ";
    }
    return out;
}

// The output `keys` make from a fresh folder: what a run given the same
// picture and keys must leave.
std::string reference_output(const std::vector<uint8_t>& bmp, const std::string& keys,
                             std::vector<std::string> args = {"P.BMP"}) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/" + args.back(), bmp);
    const std::string output = dir + "/" + fs::path(args.back()).stem().string() + ".s";
    const RunResult r = run_veltrin({.args = std::move(args), .input = keys, .directory = dir});
    EXPECT_EQ(r.status, 0) << r.err;
    return read_output(output);
}

// Runs `command` with the shell; true when it ended with status 0.
bool shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A refusal before anything is shown: status 2, nothing on standard output,
// and the line names what it is about.
testing::AssertionResult refused_before_the_screen(const RunResult& r, const std::string& part) {
    if (r.status != 2) return testing::AssertionFailure() << "status " << r.status << "; " << r.err;
    if (!r.out.empty()) return testing::AssertionFailure() << "the information screen came first: " << r.out;
    if (!contains(r.err, part)) return testing::AssertionFailure() << "the line does not say \"" << part << "\": " << r.err;
    return testing::AssertionSuccess();
}

testing::AssertionResult whole_blocks(const std::string& path, std::string_view label, std::size_t blocks) {
    const ParsedOutput p = parse_output(read_output(path), label);
    if (!p.ok) return testing::AssertionFailure() << path << " is not whole blocks: " << p.error;
    if (p.blocks.size() != blocks) return testing::AssertionFailure() << path << " holds " << p.blocks.size() << " blocks";
    return testing::AssertionSuccess();
}

// The lease-break time, lowered for the test and put back after it: a run
// stopped with Ctrl+Z then loses its lease in a second instead of 45.
class LeaseBreakTime {
public:
    explicit LeaseBreakTime(int seconds) {
        std::ifstream in(kPath);
        if (!(in >> before_)) return;
        std::ofstream out(kPath);
        lowered_ = static_cast<bool>(out << seconds << '\n');
    }
    ~LeaseBreakTime() {
        if (!lowered_) return;
        std::ofstream out(kPath);
        out << before_ << '\n';
    }
    bool lowered() const { return lowered_; }

private:
    static constexpr const char* kPath = "/proc/sys/fs/lease-break-time";
    int before_ = 45;
    bool lowered_ = false;
};

// A folder mounted for the test and unmounted after it.
class Mount {
public:
    Mount(const std::string& command, std::string point) : point_(std::move(point)) { mounted_ = shell(command); }
    ~Mount() {
        if (mounted_) shell("umount -l '" + point_ + "'");
    }
    bool mounted() const { return mounted_; }

private:
    std::string point_;
    bool mounted_ = false;
};

// Whether process `pid` holds a lease, from /proc/locks.
bool holds_lease(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, state, mode;
        long owner = 0;
        if (fields >> number >> kind >> state >> mode >> owner && kind == "LEASE" && owner == pid) return true;
    }
    return false;
}

struct Case {
    const char* id;
    const char* what;
    // Runs the case in a fresh folder; a case that cannot be made here says
    // why (the skip's reason), else returns empty.
    std::function<std::string(const std::string& dir)> run;
};

const Case kCases[] = {
    {"R1", "a recording that names another run's output is refused, and that output keeps its blocks",
     [](const std::string& dir) {
         write_file(dir + "/P.BMP", picture(64));
         write_file(dir + "/O.BMP", picture(64, 1));
         Child a({.args = {"P.BMP"}, .input = " r\r\r", .directory = dir});
         EXPECT_TRUE(a.wait_idle(20)) << a.describe();
         const RunResult b =
             run_veltrin({.args = {"O.BMP"}, .input = " r\r\033", .directory = dir, .env = {"VELTRIN_RECORD=P.s"}});
         EXPECT_TRUE(refused_before_the_screen(b, "in use by another veltrin run"));
         a.send("\r\033");
         EXPECT_EQ(a.wait(), 0) << a.describe();
         EXPECT_TRUE(whole_blocks(dir + "/P.s", "P", 3));
         return std::string();
     }},
    {"R2", "a companion that is another run's output is refused",
     [](const std::string& dir) {
         write_file(dir + "/A.BMP", picture(64));
         write_file(dir + "/x.BMP", picture(64, 1));
         Child a({.args = {"A.BMP"}, .input = " r\r", .directory = dir, .env = {"VELTRIN_OUTPUT=x.h"}});
         EXPECT_TRUE(a.wait_idle(20)) << a.describe();
         const RunResult b = run_veltrin({.args = {"x.BMP"}, .input = " r\r\033", .directory = dir});
         EXPECT_TRUE(refused_before_the_screen(b, "in use by another veltrin run"));
         a.send("\r\033");
         EXPECT_EQ(a.wait(), 0) << a.describe();
         EXPECT_TRUE(whole_blocks(dir + "/x.h", "A", 2));
         return std::string();
     }},
    {"R3", "two runs with one recording: the second is refused, the first's recording replays to its output",
     [](const std::string& dir) {
         write_file(dir + "/a.BMP", picture(64));
         write_file(dir + "/b.BMP", picture(64, 1));
         Child a({.args = {"a.BMP"}, .input = " r\r", .directory = dir, .env = {"VELTRIN_RECORD=k"}});
         EXPECT_TRUE(a.wait_idle(20)) << a.describe();
         const RunResult b =
             run_veltrin({.args = {"-s", "b.BMP"}, .input = " f\r\033", .directory = dir, .env = {"VELTRIN_RECORD=k"}});
         EXPECT_TRUE(refused_before_the_screen(b, "in use by another veltrin run"));
         a.send("rf\r\033");
         EXPECT_EQ(a.wait(), 0) << a.describe();
         const std::string again = make_temp_dir();
         write_file(again + "/a.BMP", picture(64));
         const RunResult replay = run_veltrin({.args = {"a.BMP"}, .input = read_file(dir + "/k"), .directory = again});
         EXPECT_EQ(replay.status, 0) << replay.err;
         EXPECT_EQ(read_output(again + "/a.s"), read_output(dir + "/a.s"));
         return std::string();
     }},
    {"R4", "recording into the file the keys come from is refused, and the file stays",
     [](const std::string& dir) {
         write_file(dir + "/p.BMP", picture(64));
         std::string keys = " ";
         for (int i = 0; i < 3000; ++i) keys += "rt";
         keys += "r\r\033";
         write_file(dir + "/k", {keys.begin(), keys.end()});
         const int in = open((dir + "/k").c_str(), O_RDONLY | O_CLOEXEC);
         const int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
         const int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
         const pid_t run =
             spawn_veltrin({.args = {"p.BMP"}, .directory = dir, .env = {"VELTRIN_RECORD=k"}}, {in, out, err});
         for (int fd : {in, out, err}) close(fd);
         const RunResult r{wait_with_deadline(run, 30), read_file(dir + "/out"), read_file(dir + "/err")};
         EXPECT_TRUE(refused_before_the_screen(r, "standard input"));
         EXPECT_EQ(read_file(dir + "/k"), keys);
         return std::string();
     }},
    {"R5", "standard output as the output is refused: the kept copy stays, and nothing lands in /dev",
     [](const std::string& dir) {
         write_file(dir + "/p.BMP", picture(64));
         for (const char* keys : {" r\r\033", " rr\r\033"}) {
             const RunResult r = run_veltrin({.args = {"p.BMP"}, .input = keys, .directory = dir});
             EXPECT_EQ(r.status, 0) << r.err;
         }
         const std::string kept = read_output(dir + "/p.s~");
         EXPECT_TRUE(whole_blocks(dir + "/p.s~", "p", 1));
         // As the shell's "> p.s" does it: the file is emptied and becomes standard output.
         for (const char* output : {"", "VELTRIN_OUTPUT=/dev/stdout"}) {
             SCOPED_TRACE(output);
             const bool device_companion_before = fs::exists("/dev/stdout.h");
             const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
             const int out = open((dir + "/p.s").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
             const int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
             std::vector<std::string> env;
             if (*output != '\0') env.push_back(output);
             const pid_t run = spawn_veltrin({.args = {"p.BMP"}, .directory = dir, .env = env}, {in, out, err});
             for (int fd : {in, out, err}) close(fd);
             const RunResult r{wait_with_deadline(run, 30), read_file(dir + "/p.s"), read_file(dir + "/err")};
             EXPECT_TRUE(refused_before_the_screen(r, "standard output"));
             EXPECT_EQ(read_output(dir + "/p.s~"), kept);
             if (!device_companion_before && fs::exists("/dev/stdout.h")) {
                 ADD_FAILURE() << "the run wrote /dev/stdout.h";
                 fs::remove("/dev/stdout.h");
                 fs::remove("/dev/stdout.inc");
             }
         }
         return std::string();
     }},
    {"R6", "a run stopped past its lease while the picture is rewritten says so and exports nothing from it",
     [](const std::string& dir) {
         const LeaseBreakTime short_leases(1);
         if (!short_leases.lowered()) return std::string("cannot lower /proc/sys/fs/lease-break-time (not root?)");
         write_file(dir + "/p.BMP", picture(1024));
         Child run({.args = {"p.BMP"}, .input = " ", .directory = dir});
         EXPECT_TRUE(run.wait_idle(20)) << run.describe();
         if (!holds_lease(run.pid())) {
             run.close_input();
             run.wait(10);
             return std::string("the run took no lease on the picture: this file system keeps none");
         }
         run.signal(SIGSTOP);  // as Ctrl+Z does, without the terminal
         // The rewrite waits out the lease-break time, then goes on.
         write_file(dir + "/p.BMP", picture(1024, 3));
         run.signal(SIGCONT);
         run.send("tg\r\033");
         const int status = run.wait();
         EXPECT_EQ(status, 2) << run.describe();
         EXPECT_TRUE(contains(run.err(), "'p.BMP' was changed")) << run.err();
         EXPECT_TRUE(whole_blocks(dir + "/p.s", "p", 0));
         return std::string();
     }},
    {"R7", "two runs on one output, one through a FUSE view of its folder: the second is refused",
     [](const std::string& dir) {
         fs::create_directories(dir + "/real");
         fs::create_directories(dir + "/view");
         const Mount view("bindfs '" + dir + "/real' '" + dir + "/view'", dir + "/view");
         if (!view.mounted()) return std::string("no FUSE view: bindfs is missing or cannot mount here");
         write_file(dir + "/real/P.BMP", picture(64));
         for (const char* first : {"real", "view"}) {
             SCOPED_TRACE(first);
             const std::string second = first == std::string("real") ? "view" : "real";
             Child a({.args = {"P.BMP"}, .input = " r\r", .directory = dir + "/" + first});
             EXPECT_TRUE(a.wait_idle(20)) << a.describe();
             const RunResult b = run_veltrin({.args = {"P.BMP"}, .input = " rr\r\033", .directory = dir + "/" + second});
             EXPECT_TRUE(refused_before_the_screen(b, "in use by another veltrin run"));
             a.send("\r\033");
             EXPECT_EQ(a.wait(), 0) << a.describe();
             EXPECT_TRUE(whole_blocks(dir + "/real/P.s", "P", 2));
         }
         return std::string();
     }},
    {"R8", "an append's switches are judged by the output, not by a NAME.h that describes another file",
     [](const std::string& dir) {
         write_file(dir + "/P.BMP", picture_without_repeats(64));
         RunResult r = run_veltrin({.args = {"-s", "P.BMP"}, .input = " \033", .directory = dir});
         EXPECT_EQ(r.status, 0) << r.err;
         r = run_veltrin(
             {.args = {"P.BMP"}, .input = " rf\r\033", .directory = dir, .env = {"VELTRIN_COMPANIONS=0"}});
         EXPECT_EQ(r.status, 0) << r.err;
         const std::string map_output = read_output(dir + "/P.s");
         r = run_veltrin({.args = {"-s", "P.BMP"}, .input = " \033", .directory = dir, .env = {"VELTRIN_APPEND=1"}});
         EXPECT_EQ(r.status, 2) << "an append in sprite order to map blocks: " << r.err;
         EXPECT_TRUE(contains(r.err, "-s")) << r.err;
         EXPECT_EQ(read_output(dir + "/P.s"), map_output);
         r = run_veltrin({.args = {"P.BMP"}, .input = " rf\r\033", .directory = dir, .env = {"VELTRIN_APPEND=1"}});
         EXPECT_EQ(r.status, 0) << "an append in map order to map blocks: " << r.err;
         EXPECT_TRUE(whole_blocks(dir + "/P.s", "P", 2));
         EXPECT_EQ(companions_disagree(dir + "/P.s", "P"), "");
         return std::string();
     }},
    {"R9", "a NAME.inc one block behind NAME.h is made again",
     [](const std::string& dir) {
         write_file(dir + "/P.BMP", picture(64));
         RunResult r = run_veltrin({.args = {"P.BMP"}, .input = " r\r\033", .directory = dir});
         EXPECT_EQ(r.status, 0) << r.err;
         const std::string behind = read_file(dir + "/P.inc");
         r = run_veltrin({.args = {"P.BMP"}, .input = " rf\r\033", .directory = dir, .env = {"VELTRIN_APPEND=1"}});
         EXPECT_EQ(r.status, 0) << r.err;
         // As a kill between the two renames leaves them.
         write_file(dir + "/P.inc", {behind.begin(), behind.end()});
         EXPECT_NE(companions_disagree(dir + "/P.s", "P"), "");
         r = run_veltrin({.args = {"P.BMP"}, .input = " \033", .directory = dir, .env = {"VELTRIN_APPEND=1"}});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(companions_disagree(dir + "/P.s", "P"), "");
         return std::string();
     }},
    {"R10", "a block torn by a kill is mended when its file system comes back as another device",
     [](const std::string& dir) {
         if (const std::string why = children_unlisted(); !why.empty()) return why;
         const std::string image = dir + "/disk.img", point = dir + "/mnt";
         fs::create_directories(point);
         // Room for the longest output (six blocks of 10 MB, the kill in the
         // last) and its kept copy, which the mending run makes in full.
         if (!shell("truncate -s 256M '" + image + "' && mkfs.ext4 -q '" + image + "'")) {
             return std::string("cannot make an ext4 image (mkfs.ext4)");
         }
         std::optional<Mount> disk;
         disk.emplace("mount -o loop '" + image + "' '" + point + "'", point);
         if (!disk->mounted()) return std::string("cannot mount a loop device here (not root, or no /dev/loop*)");
         adopt_orphans();
         write_file(point + "/P.BMP", picture(2048));
         std::mt19937 random(1010);
         for (int round = 0; round < 20; ++round) {
             fs::remove(point + "/P.s");
             Child run({.args = {"P.BMP"}, .input = " tg\r\r\r\r\r\r", .directory = point});
             // Past the first block (65536 tiles of 158 bytes), so the kept copy holds one.
             EXPECT_GE(wait_file_past(point + "/P.s", 65536L * 158 + 300, 30), 0) << run.describe();
             std::this_thread::sleep_for(std::chrono::microseconds(random() % 20'000));
             const pid_t writer = busy_writer_of(run.pid(), 10);
             if (writer > 0) kill(writer, SIGKILL);
             run.signal(SIGKILL);
             run.wait(30);
             EXPECT_TRUE(wait_for_descendants(10));
             if (!parse_output(read_output(point + "/P.s"), "P").ok) break;
         }
         if (parse_output(read_output(point + "/P.s"), "P").ok) return std::string("no kill tore a block in 20 rounds");
         // Mounted again through another loop device: another device number.
         disk.reset();
         const std::string spare = dir + "/spare.img";
         shell("truncate -s 1M '" + spare + "' && losetup -f '" + spare + "'");  // the first free device is taken
         disk.emplace("mount -o loop '" + image + "' '" + point + "'", point);
         if (!disk->mounted()) return std::string("cannot mount the image again");
         const RunResult next = run_veltrin({.args = {"P.BMP"}, .input = " \033", .directory = point});
         shell("losetup -j '" + spare + "' | cut -d: -f1 | xargs -r losetup -d");
         EXPECT_EQ(next.status, 0) << next.err;
         EXPECT_TRUE(contains(next.err, "cut back to its")) << next.err;
         const ParsedOutput kept = parse_output(read_output(point + "/P.s~"), "P");
         EXPECT_TRUE(kept.ok) << kept.error;
         EXPECT_EQ(hidden_files(point), "");
         return std::string();
     }},
    {"R11", "an output cut short by another program during the run: nothing is written at its start, status 2",
     [](const std::string& dir) {
         write_file(dir + "/p.BMP", picture(64));
         Child run({.args = {"p.BMP"}, .input = " r\r", .directory = dir});
         EXPECT_TRUE(run.wait_idle(20)) << run.describe();
         EXPECT_EQ(truncate((dir + "/p.s").c_str(), 0), 0);
         run.send("\r\033");
         EXPECT_EQ(run.wait(), 2) << run.describe();
         EXPECT_TRUE(contains(run.err(), "'p.s' was changed by another program")) << run.err();
         EXPECT_EQ(file_size(dir + "/p.s"), 0);
         return std::string();
     }},
    {"C1", "a picture on overlayfs or FUSE cut short underneath: the run exports the bytes it read, no SIGBUS",
     [](const std::string& dir) {
         const std::vector<uint8_t> bytes = picture(1024);
         const std::string expected = reference_output(bytes, " tg\r\033", {"p.BMP"});
         int tried = 0;
         struct Layer {
             const char* name;
             std::string mount;  // the command, with the folders below
             std::string under;  // where the picture really is
             std::string seen;   // where the run opens it
         };
         for (const Layer& layer :
              {Layer{"overlayfs",
                     "mount -t overlay overlay -o lowerdir='" + dir + "/lower',upperdir='" + dir + "/upper',workdir='" + dir +
                         "/work' '" + dir + "/merged'",
                     dir + "/lower", dir + "/merged"},
               Layer{"FUSE", "bindfs '" + dir + "/lower' '" + dir + "/view'", dir + "/lower", dir + "/view"}}) {
             SCOPED_TRACE(layer.name);
             for (const char* d : {"/lower", "/upper", "/work", "/merged", "/view"}) fs::create_directories(dir + d);
             write_file(layer.under + "/p.BMP", bytes);
             fs::remove(layer.seen + "/p.s");
             const Mount mounted(layer.mount, layer.seen);
             if (!mounted.mounted()) continue;
             ++tried;
             Child run({.args = {"p.BMP"}, .input = " ", .directory = layer.seen});
             EXPECT_TRUE(run.wait_idle(20)) << run.describe();
             EXPECT_EQ(truncate((layer.under + "/p.BMP").c_str(), 4096), 0);
             run.send("tg\r\033");
             EXPECT_EQ(run.wait(), 0) << run.describe();
             EXPECT_TRUE(read_output(layer.seen + "/p.s") == expected) << "not the bytes the run read";
         }
         return tried == 0 ? std::string("neither overlayfs nor bindfs can mount here") : std::string();
     }},
    {"S1", "SIGTERM, SIGINT or SIGHUP mid-block: the block is finished, companions and recording in step, no journal",
     [](const std::string& dir) {
         const std::vector<uint8_t> bytes = picture(1024);
         write_file(dir + "/P.BMP", bytes);
         std::mt19937 random(31);
         int inside = 0;
         for (int round = 0; round < 9; ++round) {
             const int signal_number = std::array{SIGTERM, SIGINT, SIGHUP}[round % 3];
             SCOPED_TRACE(testing::Message() << "round " << round << ", signal " << signal_number);
             for (const char* name : {"P.s", "P.s~", "P.h~", "P.inc~", "k"}) fs::remove(dir + "/" + name);
             std::string keys = " tg";
             for (int i = 0; i < 40; ++i) keys += "\r";
             Child run({.args = {"P.BMP"}, .input = keys, .directory = dir, .env = {"VELTRIN_RECORD=k"}});
             EXPECT_GE(wait_file_past(dir + "/P.s", static_cast<long>(kPaletteBytesOfP), 30), 0) << run.describe();
             std::this_thread::sleep_for(std::chrono::microseconds(random() % 20'000));
             const long at_signal = file_size(dir + "/P.s");
             run.signal(signal_number);
             EXPECT_EQ(run.wait(30), 128 + signal_number) << run.describe();
             const ParsedOutput p = parse_output(read_output(dir + "/P.s"), "P");
             EXPECT_TRUE(p.ok) << p.error;
             EXPECT_GE(file_size(dir + "/P.s"), at_signal) << "the block under way was cut back";
             if (file_size(dir + "/P.s") > at_signal) ++inside;
             EXPECT_EQ(companions_disagree(dir + "/P.s", "P"), "");
             EXPECT_EQ(hidden_files(dir), "");
             const std::string again = make_temp_dir();
             write_file(again + "/P.BMP", bytes);
             const RunResult replay = run_veltrin({.args = {"P.BMP"}, .input = read_file(dir + "/k"), .directory = again});
             EXPECT_EQ(replay.status, 0) << replay.err;
             EXPECT_TRUE(read_output(again + "/P.s") == read_output(dir + "/P.s")) << "the recording replays to another output";
         }
         EXPECT_GT(inside, 0) << "no signal came inside a block";
         return std::string();
     }},
    {"S2", "a failed undo ends the run with status 2",
     [](const std::string& dir) {
         if (const std::string why = TerminalChild::unavailable(); !why.empty()) return why;
         write_file(dir + "/P.BMP", picture(64));
         TerminalChild run({.args = {"P.BMP"}, .directory = dir});
         EXPECT_TRUE(run.wait_for("Press any Key", 20)) << run.screen();
         EXPECT_TRUE(run.send(" "));
         EXPECT_TRUE(run.wait_for("\033[?1049h", 20)) << run.screen();  // the picture's screen
         EXPECT_TRUE(run.send("r\r"));
         EXPECT_TRUE(run.wait_for("wrote 0", 20)) << run.screen();
         if (!shell("chattr +a '" + dir + "/P.s'")) {
             run.send("\033");
             run.wait(20);
             return std::string("chattr +a is refused here (not root, or the file system has no append-only files)");
         }
         EXPECT_TRUE(run.send("u"));
         EXPECT_TRUE(run.wait_for("cannot undo block 0", 20)) << run.screen();
         EXPECT_TRUE(run.send("\033"));
         const int status = run.wait(20);
         shell("chattr -a '" + dir + "/P.s'");
         EXPECT_EQ(status, 2) << run.err();
         EXPECT_TRUE(contains(run.err(), "cannot undo block 0")) << run.err();
         return std::string();
     }},
    {"S3", "a recording into a FIFO that nobody reads is refused before the screen",
     [](const std::string& dir) {
         write_file(dir + "/P.BMP", picture(64));
         EXPECT_EQ(mkfifo((dir + "/k").c_str(), 0644), 0);
         const RunResult r = run_veltrin(
             {.args = {"P.BMP"}, .input = " r\r\033", .directory = dir, .env = {"VELTRIN_RECORD=k"}, .deadline_seconds = 20});
         EXPECT_TRUE(refused_before_the_screen(r, "'k'"));
         return std::string();
     }},
    {"S4", "an output that is a dangling link is written through; one into a missing folder is refused first",
     [](const std::string& dir) {
         write_file(dir + "/P.BMP", picture(64));
         fs::create_directories(dir + "/sub");
         fs::create_symlink("sub/real.s", dir + "/P.s");
         RunResult r = run_veltrin({.args = {"P.BMP"}, .input = " r\r\033", .directory = dir});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_TRUE(fs::is_symlink(dir + "/P.s"));
         EXPECT_TRUE(whole_blocks(dir + "/sub/real.s", "P", 1));
         fs::remove(dir + "/P.s");
         fs::create_symlink("missing/real.s", dir + "/P.s");
         r = run_veltrin({.args = {"P.BMP"}, .input = " r\r\033", .directory = dir});
         EXPECT_TRUE(refused_before_the_screen(r, "missing/real.s"));
         return std::string();
     }},
    {"S5", "a second run on a new output through a bind mount is refused before its screen",
     [](const std::string& dir) {
         fs::create_directories(dir + "/a");
         fs::create_directories(dir + "/b");
         const Mount bound("mount --bind '" + dir + "/a' '" + dir + "/b'", dir + "/b");
         if (!bound.mounted()) return std::string("cannot bind-mount here (not root?)");
         write_file(dir + "/a/P.BMP", picture(64));
         Child a({.args = {"P.BMP"}, .directory = dir + "/a"});  // at its prompt: P.s not made yet
         EXPECT_TRUE(a.wait_idle(20)) << a.describe();
         const RunResult b = run_veltrin({.args = {"P.BMP"}, .input = " r\r\033", .directory = dir + "/b"});
         EXPECT_TRUE(refused_before_the_screen(b, "in use by another veltrin run"));
         a.send(" r\r\033");
         EXPECT_EQ(a.wait(), 0) << a.describe();
         EXPECT_TRUE(whole_blocks(dir + "/a/P.s", "P", 1));
         return std::string();
     }},
    {"S6", "VELTRIN_COMPANIONS=0 leaves no companion that describes another file",
     [](const std::string& dir) {
         write_file(dir + "/P.BMP", picture(64));
         RunResult r = run_veltrin({.args = {"P.BMP"}, .input = " r\r\033", .directory = dir});
         EXPECT_EQ(r.status, 0) << r.err;
         r = run_veltrin({.args = {"P.BMP"}, .input = " rf\r\r\033", .directory = dir, .env = {"VELTRIN_COMPANIONS=0"}});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(companions_disagree(dir + "/P.s", "P", true), "");
         EXPECT_EQ(companions_disagree(dir + "/P.s~", "P", true), "");
         r = run_veltrin({.args = {"P.BMP"}, .input = " \r\033", .directory = dir,
                          .env = {"VELTRIN_COMPANIONS=0", "VELTRIN_APPEND=1"}});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(companions_disagree(dir + "/P.s", "P", true), "");
         return std::string();
     }},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.id; }

class BetweenRuns : public testing::TestWithParam<Case> {};

TEST_P(BetweenRuns, NothingIsLost) {
    const Case& c = GetParam();
    SCOPED_TRACE(c.what);
    const std::string why = c.run(make_temp_dir());
    if (!why.empty()) GTEST_SKIP() << why;
}

INSTANTIATE_TEST_SUITE_P(Cases, BetweenRuns, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.id); });

}  // namespace
