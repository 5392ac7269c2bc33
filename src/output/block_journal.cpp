// The block journal: written before a block, read and removed by the next run.
#include "output/block_journal.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/fd_io.h"
#include "sys/unique_fd.h"

namespace veltrin {

namespace {

constexpr std::string_view kMagic = "veltrin block journal\n";

struct JournalFields {
    unsigned long long device = 0, inode = 0, start = 0, end = 0;
};

std::string journal_text(const JournalFields& f) {
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%llu %llu %llu %llu\n", f.device, f.inode, f.start, f.end);
    return std::string(kMagic) + std::string(line, static_cast<std::size_t>(n));
}

// The four numbers after the magic line, or false when the bytes are not a journal.
bool parse_journal(std::string_view text, JournalFields& f) {
    if (text.substr(0, kMagic.size()) != kMagic) return false;
    const char* p = text.data() + kMagic.size();
    const char* const end = text.data() + text.size();
    for (unsigned long long* field : {&f.device, &f.inode, &f.start, &f.end}) {
        const auto [next, error] = std::from_chars(p, end, *field);
        if (error != std::errc{} || next == end || (*next != ' ' && *next != '\n')) return false;
        p = next + 1;
    }
    return f.start <= f.end;
}

}  // namespace

std::string block_journal_path(const std::string& output, dev_t device, ino_t inode) {
    const std::size_t slash = output.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
    char name[48];
    std::snprintf(name, sizeof name, ".veltrin-%llx-%llx", static_cast<unsigned long long>(device),
                  static_cast<unsigned long long>(inode));
    return directory + name;
}

void BlockJournal::begin(const std::string& output, int fd, off_t start, off_t end) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return;
    const std::string path = block_journal_path(output, status.st_dev, status.st_ino);
    const std::string text = journal_text({status.st_dev, status.st_ino, static_cast<unsigned long long>(start),
                                           static_cast<unsigned long long>(end)});
    UniqueFd journal;
    if (journal.open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0644).failed()) return;
    // Not synced: it guards against kills, which leave the page cache to the
    // kernel; a crash of the machine is beyond what a journal this cheap covers.
    if (write_fully(journal.get(), text.data(), text.size()).failed() || journal.close().failed()) {
        ::unlink(path.c_str());
        return;
    }
    path_ = path;
}

Outcome cut_back_torn_block(const std::string& output, int fd, std::string& note) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return {};
    const std::string path = block_journal_path(output, status.st_dev, status.st_ino);
    UniqueFd journal;
    if (journal.open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK).failed()) return {};
    std::array<char, 256> bytes{};
    const ReadCount got = read_fully(journal.get(), bytes.data(), bytes.size());
    journal.reset();
    JournalFields f;
    if (got.outcome.failed() || !parse_journal({bytes.data(), got.bytes}, f)) return {};  // not ours: left alone
    const auto size = static_cast<unsigned long long>(status.st_size);
    if (f.device == static_cast<unsigned long long>(status.st_dev) &&
        f.inode == static_cast<unsigned long long>(status.st_ino) && size > f.start && size < f.end) {
        if (::ftruncate(fd, static_cast<off_t>(f.start)) != 0) {
            return Outcome::from_errno().in_context("veltrin: cannot cut back the torn last block of '" + output + "': ");
        }
        note = "veltrin: '" + output + "' ended inside a block whose writing was killed; cut back to its " +
               std::to_string(f.start) + " bytes of whole blocks";
    }
    ::unlink(path.c_str());
    return {};
}

}  // namespace veltrin
