// The error shape and the owning descriptor: what a failure carries up, and
// that a descriptor is closed once, by whoever owns it last.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "support/run_binary.h"
#include "sys/fd_io.h"
#include "sys/outcome.h"
#include "sys/unique_fd.h"

using namespace veltrin;

namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(Outcome, ContextWrapsTheReasonAndKeepsTheErrno) {
    const Outcome reason = Outcome::from_errno(ENOSPC);
    const Outcome line = reason.in_context("veltrin: cannot write 'P.s': ", " (kept)");
    EXPECT_TRUE(line.failed());
    EXPECT_EQ(line.message(), std::string("veltrin: cannot write 'P.s': ") + std::strerror(ENOSPC) + " (kept)");
    EXPECT_EQ(line.error_number(), ENOSPC);
    // Success stays success, whatever the words.
    const Outcome fine = Outcome{}.in_context("veltrin: cannot write 'P.s': ");
    EXPECT_TRUE(fine.ok());
    EXPECT_EQ(fine.message(), "");
    // A failure without an errno, even one whose line is empty, is a failure.
    EXPECT_TRUE(Outcome::failure("").failed());
    EXPECT_EQ(Outcome::failure("nothing was written").error_number(), 0);
}

TEST(UniqueFd, ClosesOnceWhoeverOwnsItLast) {
    const std::string dir = make_temp_dir();
    int raw = -1;
    {
        UniqueFd first;
        ASSERT_TRUE(first.open(dir + "/f", O_WRONLY | O_CREAT, 0644).ok());
        raw = first.get();
        EXPECT_TRUE(fcntl(raw, F_GETFD) & FD_CLOEXEC) << "every descriptor is closed on exec";
        UniqueFd second = std::move(first);
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), raw);
        UniqueFd third;
        third = std::move(second);
        EXPECT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw)) << "the last owner closes it when it goes";

    UniqueFd missing;
    const Outcome opened = missing.open(dir + "/none/f", O_RDONLY);
    EXPECT_FALSE(missing.valid());
    EXPECT_EQ(opened.error_number(), ENOENT);
    EXPECT_EQ(opened.message(), std::strerror(ENOENT));
    EXPECT_TRUE(missing.close().ok()) << "closing nothing is no failure";
}

// A write through a descriptor that is not open for writing gives the
// system's reason, and close() reports its own failure.
TEST(UniqueFd, WriteAndCloseFailuresComeBack) {
    const std::string dir = make_temp_dir();
    UniqueFd file;
    ASSERT_TRUE(file.open(dir + "/f", O_RDONLY | O_CREAT, 0644).ok());
    const Outcome written = write_fully(file.get(), "x", 1);
    EXPECT_EQ(written.error_number(), EBADF);
    const int raw = file.get();
    ::close(raw);  // behind the owner's back: its own close must now fail
    EXPECT_EQ(file.close().error_number(), EBADF);
    EXPECT_FALSE(file.valid());
}

}  // namespace
