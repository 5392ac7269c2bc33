// The picture changed by another program while a run shows it: cut short,
// emptied or rewritten, the run goes on with the bytes it read and exports
// them, without a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "reliability/child_process.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

namespace {

std::vector<uint8_t> picture(int side, int seed) {
    BmpSpec spec;
    spec.width = side;
    spec.height = side;
    spec.pixel = [seed](int x, int y) { return static_cast<uint8_t>((x * 3 + y * (5 + seed) + seed) % 16); };
    return build_bmp(spec);
}

// Whether process `pid` holds a lease, from /proc/locks ("1: LEASE  ACTIVE    READ 1234 ...").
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

struct Change {
    const char* name;
    long keep;                  // bytes left before the new ones (-1: the whole file stays, overwritten)
    bool write_other_picture;  // then a different picture is written
};

// As another program does it: an open for writing, a truncation, new bytes.
// The open waits while the run's lease is broken.
void change_file(const std::string& path, const Change& change, const std::vector<uint8_t>& other) {
    const int flags = O_WRONLY | (change.keep == 0 ? O_TRUNC : 0);
    const int fd = open(path.c_str(), flags);
    if (fd < 0) _exit(3);
    if (change.keep > 0 && ftruncate(fd, change.keep) != 0) _exit(4);
    if (change.write_other_picture) {
        if (change.keep > 0) lseek(fd, change.keep, SEEK_SET);
        if (write(fd, other.data(), other.size()) != static_cast<ssize_t>(other.size())) _exit(5);
    }
    close(fd);
    _exit(0);
}

constexpr Change kChanges[] = {
    {"emptied", 0, false},
    {"cut to a few rows", 4096, false},
    {"rewritten with another picture", 0, true},
    {"overwritten in place, same size", -1, true},
};

TEST(PictureChanged, TheRunExportsTheBytesItRead) {
    const std::string dir = make_temp_dir();
    const std::vector<uint8_t> bytes = picture(1024, 0), other = picture(1024, 3);
    const std::string keys = " tg\r\033";
    write_file(dir + "/P.BMP", bytes);
    const RunResult reference = run_veltrin({.args = {"P.BMP"}, .input = keys, .directory = dir, .env = {"VELTRIN_NOTES=0"}});
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string expected = read_file(dir + "/P.s");
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        write_file(dir + "/P.BMP", bytes);
        unlink((dir + "/P.s").c_str());
        unlink((dir + "/P.s~").c_str());
        Child run({.args = {"P.BMP"}, .input = " ", .directory = dir, .deadline_seconds = 30});
        ASSERT_TRUE(run.wait_idle(20)) << run.describe();
        if (!holds_lease(run.pid())) {
            run.close_input();
            run.wait(10);
            GTEST_SKIP() << "the run took no read lease on the picture (this file system keeps none, or "
                            "the picture is not ours): it read the file instead of mapping it";
        }
        const auto start = std::chrono::steady_clock::now();
        const pid_t writer = fork();
        if (writer == 0) change_file(dir + "/P.BMP", change, other);
        ASSERT_EQ(wait_with_deadline(writer, 20), 0) << "the other program could not change the picture";
        // The lease was let go at once, not after the system's lease-break time (45 s).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::duration<double>(std::min(scaled_seconds(5), 40.0)));
        ASSERT_NE(read_file(dir + "/P.BMP"), std::string(bytes.begin(), bytes.end()));

        ASSERT_TRUE(run.send(keys.substr(1))) << run.describe();
        EXPECT_EQ(run.wait(), 0) << run.describe();
        EXPECT_EQ(run.err(), reference.err);
        const std::string written = read_file(dir + "/P.s");
        EXPECT_TRUE(written == expected) << "the output (" << written.size() << " bytes) is not the unchanged "
                                         << "picture's (" << expected.size() << " bytes)";
    }
}

}  // namespace
