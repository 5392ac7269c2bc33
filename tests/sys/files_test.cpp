// The file calls of sys/ on a real file system, on every system the program
// builds for: the traps a port meets (same-file checks, a rename that must
// replace, a lock that must not stop reading, bytes that a text mode would
// change, offsets that must not move the file position).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sys/fd_io.h"
#include "sys/file_lock.h"
#include "sys/files.h"
#include "sys/name_lock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace veltrin;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

int own_pid() {
#ifdef _WIN32
    return static_cast<int>(GetCurrentProcessId());
#else
    return static_cast<int>(getpid());
#endif
}

class Files : public testing::Test {
protected:
    void SetUp() override {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = fs::temp_directory_path() / ("veltrin files " + name + " " + std::to_string(own_pid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    fs::path dir_;
};

// Every byte value, and the ones a text mode changes or stops at.
const std::string kAwkwardBytes = [] {
    std::string bytes = "\r\n\x1a\0\n\r\r\n"s;
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
    return bytes;
}();

TEST_F(Files, TwoNamesOfOneFileAreOneFileAndACopyIsAnother) {
    put(path("a.s"), "tiles");
    std::error_code linked;
    fs::create_hard_link(path("a.s"), path("b.s"), linked);
    fs::copy_file(path("a.s"), path("c.s"));
    Expected<FileFacts> a = facts_at(path("a.s")), c = facts_at(path("c.s"));
    ASSERT_TRUE(a.ok() && c.ok());
    EXPECT_NE(a->identity, c->identity);
    EXPECT_TRUE(a->regular);
    EXPECT_EQ(a->size, 5u);
    if (!linked) {
        Expected<FileFacts> b = facts_at(path("b.s"));
        ASSERT_TRUE(b.ok());
        EXPECT_EQ(a->identity, b->identity);
    }
    // By descriptor and by name alike.
    Expected<UniqueFd> fd = open_existing(path("a.s"), OpenFor::kRead);
    ASSERT_TRUE(fd.ok());
    Expected<FileFacts> by_fd = facts_of(fd->get());
    ASSERT_TRUE(by_fd.ok());
    EXPECT_EQ(by_fd->identity, a->identity);
    EXPECT_EQ(facts_at(path("missing.s")).outcome().error_number(), ENOENT);
    EXPECT_EQ(open_existing(path("missing.s"), OpenFor::kUpdate).outcome().error_number(), ENOENT);
}

TEST_F(Files, AReplacingRenameReplacesAnOpenFile) {
    put(path("new"), "new bytes");
    put(path("old"), "old");
    Expected<UniqueFd> held = open_existing(path("old"), OpenFor::kRead);  // another run reading it
    ASSERT_TRUE(held.ok());
    ASSERT_TRUE(replace_name(path("new"), path("old")).ok());
    EXPECT_EQ(contents(path("old")), "new bytes");
    EXPECT_FALSE(fs::exists(path("new")));
    // And once more over the file it just became: a rename that would only
    // create fails here.
    put(path("newer"), "newer");
    ASSERT_TRUE(replace_name(path("newer"), path("old")).ok());
    EXPECT_EQ(contents(path("old")), "newer");
    EXPECT_TRUE(remove_name(path("old")).ok());
    EXPECT_TRUE(remove_name(path("old")).ok());  // gone already: no failure
}

TEST_F(Files, BytesPassUnchanged) {
    ASSERT_TRUE(write_file_whole(path("awkward"), kAwkwardBytes, true).ok());
    const Expected<std::string> read = read_whole_file(path("awkward"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), kAwkwardBytes);
    Expected<UniqueFd> fd = open_existing(path("awkward"), OpenFor::kRead);
    ASSERT_TRUE(fd.ok());
    const Expected<std::string> by_fd = read_whole_descriptor(fd->get());
    ASSERT_TRUE(by_fd.ok());
    EXPECT_EQ(by_fd.value(), kAwkwardBytes);
    char buffer[1024];
    const ReadCount got = read_fully(fd->get(), buffer, sizeof buffer);
    ASSERT_TRUE(got.outcome.ok());
    EXPECT_EQ(std::string(buffer, got.bytes), kAwkwardBytes);  // read_whole_descriptor kept the position at 0
    // Nothing but the file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(Files, OffsetsKeepThePositionAndAppendsGoToTheEnd) {
    Expected<UniqueFd> fd = open_or_create(path("out.s"));
    ASSERT_TRUE(fd.ok());
    ASSERT_TRUE(write_fully(fd->get(), "abc", 3).ok());
    ASSERT_TRUE(write_fully_at(fd->get(), 0, "X").ok());
    EXPECT_TRUE(holds_at(fd->get(), 0, "Xbc"));
    EXPECT_FALSE(holds_at(fd->get(), 0, "abc"));
    EXPECT_FALSE(holds_at(fd->get(), 2, "cd"));  // past the end
    ASSERT_TRUE(write_fully(fd->get(), "d", 1).ok());
    EXPECT_EQ(contents(path("out.s")), "Xbcd");
    // Append-only: every write lands at the end, also after a cut.
    ASSERT_TRUE(append_only(fd->get()).ok());
    ASSERT_TRUE(write_fully(fd->get(), "ef", 2).ok());
    EXPECT_EQ(contents(path("out.s")), "Xbcdef");
    ASSERT_TRUE(truncate_file(fd->get(), 2).ok());
    ASSERT_TRUE(write_fully(fd->get(), "\r\n", 2).ok());
    ASSERT_TRUE(sync_data(fd->get()).ok());
    EXPECT_EQ(contents(path("out.s")), "Xb\r\n");
    Expected<FileFacts> facts = facts_of(fd->get());
    ASSERT_TRUE(facts.ok());
    EXPECT_EQ(facts->size, 4u);
    // Copied whole from the start, the source's position left where it was.
    Expected<UniqueFd> copy = open_or_create(path("copy.s"));
    ASSERT_TRUE(copy.ok());
    ASSERT_TRUE(copy_contents(fd->get(), copy->get()).ok());
    EXPECT_EQ(contents(path("copy.s")), "Xb\r\n");
}

TEST_F(Files, ALockRefusesASecondOpenButNotItsReads) {
    put(path("out.s"), "palette");
    Expected<UniqueFd> first = open_existing(path("out.s"), OpenFor::kUpdate);
    Expected<UniqueFd> second = open_existing(path("out.s"), OpenFor::kUpdate);
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_TRUE(try_lock_exclusive(first->get()).ok());
    const Outcome refused = try_lock_exclusive(second->get());
    ASSERT_TRUE(refused.failed());
    EXPECT_EQ(refused.error_number(), EWOULDBLOCK);
    EXPECT_EQ(lock_holder(second->get()), own_pid());
    EXPECT_TRUE(process_running(lock_holder(second->get())));
    // The lock guards the run, not the bytes: others still read and the holder writes.
    const Expected<std::string> read = read_whole_file(path("out.s"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), "palette");
    ASSERT_TRUE(append_only(first->get()).ok());
    ASSERT_TRUE(write_fully(first->get(), " tiles", 6).ok());
    EXPECT_EQ(contents(path("out.s")), "palette tiles");
    first->reset();
    EXPECT_TRUE(try_lock_exclusive(second->get()).ok());
}

TEST_F(Files, ANameIsHeldOnceAndFreedWithItsDescriptor) {
    const std::string name = path("out.s");
    Expected<UniqueFd> held = hold_name(name);
    ASSERT_TRUE(held.ok()) << held.outcome().message();
    Expected<UniqueFd> again = hold_name(name);
    ASSERT_TRUE(again.failed());
    EXPECT_EQ(again.outcome().error_number(), EADDRINUSE);
    EXPECT_EQ(name_holder(name), own_pid());
    EXPECT_TRUE(hold_name(name + "~").ok());  // another name is free
    held->reset();
    EXPECT_TRUE(hold_name(name).ok());
}

TEST(Processes, AProcessThatNeverRanIsNotRunning) {
    EXPECT_TRUE(process_running(own_pid()));
    EXPECT_FALSE(process_running(0));
    EXPECT_FALSE(process_running(-1));
    EXPECT_FALSE(process_running(0x3ffffff0));
}

}  // namespace
