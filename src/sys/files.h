// Files by path and by descriptor: what a file is, opening without waiting,
// unnamed files, replacing and removing names, truncating and syncing. The
// rest of the program reaches the file system through here and fd_io.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/expected.h"
#include "sys/outcome.h"
#include "sys/unique_fd.h"

namespace veltrin {

// Which file a name or a descriptor reaches, so that two names of one file
// (links, symbolic links) are told apart from two files.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct FileFacts {
    FileIdentity identity;
    uint64_t size = 0;
    bool regular = false;
    bool directory = false;
    bool fifo = false;
    bool character_device = false;  // a terminal, the null device
    uint32_t mode = 0;  // permission bits
    uint32_t owner = 0, group = 0;
    uint64_t modified = 0;  // the last change of its bytes, in the system's finest unit
};

[[nodiscard]] Expected<FileFacts> facts_of(int fd);
// The file a path names, symbolic links followed; the errno ENOENT when there is none.
[[nodiscard]] Expected<FileFacts> facts_at(const std::string& path);

// The path with every symbolic link resolved, or the path itself when it cannot be.
std::string resolved_path(const std::string& path);
// When `path` is a symbolic link to nothing (a dangling link, or a chain of
// them), the path where a file created through it would be, its folder
// resolved; empty for anything else. A program that creates the file
// through the link (cp, the shell's ">") creates that one.
std::string dangling_link_target(const std::string& path);
// Folders with every symbolic link resolved, each looked up once, and the
// working folder read once: the look-ups of many files in a few folders.
class FolderLookup {
public:
    // `folder` as folder_of gives it (empty for the working folder),
    // resolved and ending in "/"; made absolute alone when it cannot be.
    const std::string& resolved(const std::string& folder);
    // A relative path made absolute from the working folder, so that
    // resolving it asks nothing more of the system.
    std::string absolute(const std::string& path);

private:
    std::map<std::string, std::string> resolved_;
    std::optional<std::string> working_;
};

// What a path names to a program that writes it, in as few calls as the
// system allows: the file's facts (links followed), none when nothing is
// there; the path with every link resolved, also for a file not there yet
// (its folder resolved, or where a dangling link would create it, as cp
// writes through one); and whether the path itself is a symbolic link.
struct PathFacts {
    std::optional<FileFacts> facts;
    std::string real;
    bool link = false;
};
PathFacts path_facts(const std::string& path, FolderLookup& folders);
// The path of the working folder; empty when it cannot be told.
std::string working_folder();

// The names in the folder ("." and ".." left out), or the reason they cannot be read.
[[nodiscard]] Expected<std::vector<std::string>> names_in_folder(const std::string& folder);
// Everything up to and including the last '/' (on Windows also '\\', or a
// drive's "C:"), or empty.
std::string folder_of(const std::string& path);
// What follows the folder: the file's own name, by the system's separators.
inline std::string file_name_of(const std::string& path) { return path.substr(folder_of(path).size()); }

enum class OpenFor {
    kRead,
    // Reading and writing, or writing alone where reading is not allowed.
    kUpdate,
    // Writing alone: a FIFO opened so opens only while a reader has it open (ENXIO otherwise).
    kWrite,
};
// Opens an existing file without waiting: a FIFO opens at once or fails, and
// never becomes the controlling terminal.
[[nodiscard]] Expected<UniqueFd> open_existing(const std::string& path, OpenFor what);
// Opens a file for reading as any program would: a FIFO waits for its writer.
[[nodiscard]] Expected<UniqueFd> open_for_reading(const std::string& path);
// Creates a file that has no name yet, in the folder `path` would be in, for
// reading and writing: nobody sees it until name_file gives it `path`. The
// errno EOPNOTSUPP where the file system cannot.
[[nodiscard]] Expected<UniqueFd> create_unnamed_beside(const std::string& path);
// Gives the unnamed file its name; EEXIST when the name is taken meanwhile.
[[nodiscard]] Outcome name_file(int fd, const std::string& path);
// Creates `path` for reading and writing, or opens it when it is there,
// without emptying it.
[[nodiscard]] Expected<UniqueFd> open_or_create(const std::string& path);
// A file of the program's own beside the output (a journal, a scratch copy):
// opened, or created, in one call, and never through a symbolic link that
// someone put in its place.
Expected<UniqueFd> open_own_file(const std::string& path);

[[nodiscard]] Outcome truncate_file(int fd, uint64_t size);
// Every later write through this open file lands at its end.
[[nodiscard]] Outcome append_only(int fd);
// What was written reaches the disk (the data; metadata as far as needed to read it).
[[nodiscard]] Outcome sync_data(int fd);
// Lets the system forget the file's cached pages, once they are on the disk.
// A file written in one go is cached in large pages, and a later small
// write in place then dirties, and a sync writes, a whole large page: after
// this, such a write costs a small page. Only ever a hint.
void forget_cached_pages(int fd);
// The folder that holds `path` records its names on the disk (after a
// rename, a creation or a removal in it).
[[nodiscard]] Outcome sync_folder_of(const std::string& path);

// Renames `from` over `to`, replacing what `to` named.
[[nodiscard]] Outcome replace_name(const std::string& from, const std::string& to);
// Removes the name; a name that is gone already is no failure.
[[nodiscard]] Outcome remove_name(const std::string& path);

// The whole of `text` in the file at `path`, or nothing changed: it is
// written under a temporary name beside it and renamed over it, taking the
// mode of the file it replaces (or 0666 less the umask). With `durable` the
// text and the new name are synced to the disk before it returns. The
// temporary name is `scratch` (a name in the same folder, which a later run
// knows as its own and removes after a kill), or else a fresh one.
// `resolved` says `path` has every link resolved already (the claim found it so).
[[nodiscard]] Outcome write_file_whole(const std::string& path, std::string_view text, bool durable,
                                       const std::string& scratch = {}, bool resolved = false);

// Each system's side of it: a new empty file beside `path` under a fresh
// name, open for writing; and a new file given the mode of the regular file
// `like` (or 0666 less the umask; Windows has none to give).
struct TemporaryFile {
    UniqueFd fd;
    std::string name;
};
[[nodiscard]] Expected<TemporaryFile> create_temporary_beside(const std::string& path);
[[nodiscard]] Outcome give_mode_of(int fd, const std::string& like);

// Copies every byte of `from`, from its start (its file position stays), to `to` at its position.
[[nodiscard]] Outcome copy_contents(int from, int to);
// Gives `fd` the permission bits of `like` and, where the process may, its owner.
[[nodiscard]] Outcome take_mode_and_owner(int fd, const FileFacts& like);

}  // namespace veltrin
