// What the Win32 file calls the port rests on do here: locks between
// processes, file identity, a replacing rename, sync, a temporary file that a
// kill removes, the lock holder's process, and what a kill during a write leaves.
//
//   files_probe.exe FOLDER        every check in FOLDER; one "ok" or "FAIL" line each
//
// The other modes are the child processes the checks start.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <restartmanager.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Shared by the checks: report() adds to it and main() turns it into the last line and the exit
// status.
int failures = 0;

// The flush matters because the children write to the same standard output: with our line still in
// the buffer, a child's line could come out before it. A check that is only informative passes
// true, so it cannot raise the count.
void report(bool ok, const char* check, const std::string& detail) {
    std::printf("%s %s: %s\n", ok ? "ok" : "FAIL", check, detail.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

// The first call measures, the second fills. The length is passed explicitly, so no terminating
// zero is counted: "a.s" gives 3 wide characters and empty text an empty string. The bytes are
// read as UTF-8, whatever the active code page is.
std::wstring wide(const std::string& text) {
    std::wstring out(MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), int(out.size()));
    return out;
}

std::string error_text(DWORD error) { return "error " + std::to_string(error); }

// The lock is one byte far past any data: Windows' locks are mandatory, so a
// lock on the data itself would refuse our own reads and writes through
// other handles. The holder's process id is told by a second locked byte
// at kPidBase + id, which another process finds by halving the range.
constexpr uint64_t kLockByte = uint64_t{1} << 62;
// Process 4321 locks byte 2^62 + 1 + 4321. Ids are 32 bits wide, so the range ends below 2^63 and
// stays a valid file offset. Locking past the end of a file is allowed and does not make it grow.
constexpr uint64_t kPidBase = kLockByte + 1;

// Returns false at once when another handle holds any byte of the range, unless `wait` is set.
// Offset and length are split into 32-bit halves: for kLockByte the low half is 0 and the high
// half 2^30, and a length of 2^32 is passed as low 0, high 1.
bool lock_range(HANDLE file, uint64_t offset, uint64_t length, bool wait = false) {
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return LockFileEx(file, flags, 0, DWORD(length), DWORD(length >> 32), &at) != 0;
}

// The range must be exactly one that lock_range took through the same handle; Windows does not
// unlock part of a locked range.
void unlock_range(HANDLE file, uint64_t offset, uint64_t length) {
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    UnlockFileEx(file, 0, DWORD(length), DWORD(length >> 32), &at);
}

// Sharing everything lets other handles read, write, rename and delete the file meanwhile, so that
// the byte locks alone decide who is refused. The default disposition creates a missing file. The
// handle is not inheritable, so a child started later does not keep the file or its locks alive.
// Failure gives INVALID_HANDLE_VALUE.
HANDLE open_shared(const std::string& path, DWORD access, DWORD disposition = OPEN_ALWAYS) {
    return CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Claims the file: the lock byte, then the byte that names this process.
bool claim(HANDLE file) {
    // The order counts: when the lock byte is refused, && leaves the id byte alone, so
    // find_holder() through this handle then meets the other process's byte. Between the two calls
    // another process can see the lock held and still find no holder.
    return lock_range(file, kLockByte, 1) && lock_range(file, kPidBase + GetCurrentProcessId(), 1);
}

// The id whose byte another process has locked, found in 32 halvings; 0 when none.
DWORD find_holder(HANDLE file) {
    // The locked byte stays within [low, high) throughout. With ids 0 to 7 and holder 5: [0,4) can
    // be locked, so low = 4; [4,6) is refused, so high = 6; [4,5) can be locked, so low = 5, and
    // one id is left.
    uint64_t low = 0, high = uint64_t{1} << 32;  // ids in [low, high)
    // A first try on the whole range settles whether there is a holder at all; without it the
    // halving would end at some id even with nothing locked. The caller's own handle must not hold
    // an id byte, since its own lock would refuse it too.
    if (lock_range(file, kPidBase + low, high - low)) {
        unlock_range(file, kPidBase + low, high - low);
        return 0;
    }
    while (high - low > 1) {
        const uint64_t middle = low + (high - low) / 2;
        if (lock_range(file, kPidBase + low, middle - low)) {
            // Each trial lock is undone at once, or it would stand in the way of a process that
            // wants to claim its own id byte.
            unlock_range(file, kPidBase + low, middle - low);
            low = middle;
        } else {
            // Refused means that a locked byte lies in the lower half, so with several locked ids
            // the search ends at the lowest.
            high = middle;
        }
    }
    return DWORD(low);
}

// Every start_child() is to be paired with one finish(), which closes the pipe end and both
// process handles.
struct Child {
    PROCESS_INFORMATION process{};
    HANDLE to_child = nullptr;  // the child's standard input: closing it lets the child end
};

// This program again with `arguments`; its standard input is a pipe from us.
Child start_child(const std::string& arguments) {
    Child child;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Makes both pipe ends inheritable, as the child needs the reading end for its standard input.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    CreatePipe(&read_end, &child.to_child, &inherit, 0);
    // Our writing end must not be inherited: a child holding a copy of it would keep its own
    // standard input open and would not see the end when we close ours.
    SetHandleInformation(child.to_child, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = read_end;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // The program's path is quoted because it may contain spaces. The line is a modifiable string
    // since CreateProcessW may write into it.
    std::wstring line = L"\"" + std::wstring(self) + L"\" " + wide(arguments);
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child.process)) {
        std::printf("FAIL start: %s\n", error_text(GetLastError()).c_str());
        std::exit(2);
    }
    // The child has its own copy by now. Ours is inheritable and would otherwise pass to every
    // later child.
    CloseHandle(read_end);
    return child;
}

// Closes the pipe before waiting, because a --hold-lock child ends when its standard input does.
// Returns the child's exit status.
DWORD finish(Child& child, DWORD wait_ms = 10000) {
    if (child.to_child != nullptr) CloseHandle(child.to_child);
    child.to_child = nullptr;
    // STILL_ACTIVE, returned when the wait runs out; it differs from the statuses 0, 1, 3 and 4
    // that the child modes return. A child that outlasts the wait is not killed, only its handles
    // are closed.
    DWORD status = 259;
    if (WaitForSingleObject(child.process.hProcess, wait_ms) == WAIT_OBJECT_0) GetExitCodeProcess(child.process.hProcess, &status);
    CloseHandle(child.process.hThread);
    CloseHandle(child.process.hProcess);
    return status;
}

// Waits until `path` exists (a child's sign that it is ready), up to 10 s;
// `fresh` removes an old sign first.
void fresh(const std::string& path) { DeleteFileW(wide(path).c_str()); }

// Polls 1000 times, 10 ms apart. A sign left by an earlier run would end the wait at once, so
// fresh() has to come before the child is started.
bool wait_for_file(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        if (GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(10);
    }
    return false;
}

void touch(const std::string& path) { CloseHandle(open_shared(path, GENERIC_WRITE)); }

// Child modes.
int child_try_lock(const std::string& path) {
    // Exit status for the parent: 0 when the lock was taken, 1 when refused, 3 when the file could
    // not be opened.
    HANDLE file = open_shared(path, GENERIC_READ | GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE) return 3;
    char first = 0;
    DWORD got = 0;
    // Read before claiming, while the parent may hold the lock byte: this shows that a mandatory
    // lock at 2^62 does not block the data at offset 0.
    const bool readable = ReadFile(file, &first, 1, &got, nullptr) && got == 1;  // the data stays readable
    const bool locked = claim(file);
    const DWORD holder = locked ? 0 : find_holder(file);
    std::printf("  child: lock %s, data %s, holder %lu\n", locked ? "taken" : "refused", readable ? "readable" : "unreadable",
                static_cast<unsigned long>(holder));
    std::fflush(stdout);
    return locked ? 0 : 1;
}

int child_hold_lock(const std::string& path, const std::string& ready) {
    HANDLE file = open_shared(path, GENERIC_READ | GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE || !claim(file)) return 3;
    // Signalled only after claim() succeeded, so a parent that sees the file knows that both the
    // lock byte and the id byte are held.
    touch(ready);
    char byte;
    DWORD got;
    ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);  // until the parent closes the pipe or kills us
    return 0;
}

// Appends 64 KiB pieces to the file for ever; the parent kills it.
int child_write_pieces(const std::string& path, const std::string& ready) {
    HANDLE file = open_shared(path, GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE) return 3;
    std::vector<char> piece(64 << 10, 'x');
    // Starts after the bytes already there; each WriteFile then moves the position on by itself.
    SetFilePointer(file, 0, nullptr, FILE_END);
    for (int i = 0;; ++i) {
        DWORD put = 0;
        if (!WriteFile(file, piece.data(), DWORD(piece.size()), &put, nullptr)) return 4;
        // By i == 16, 17 pieces or 1,114,112 bytes are written, so the parent's kill comes after a
        // known minimum.
        if (i == 16) touch(ready);
    }
}

// A temporary file marked for deletion until it is whole: a kill removes it.
int child_temporary(const std::string& path, const std::string& ready) {
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    // Marked before the first byte is written, so a kill at any later point finds the file already
    // due for removal when its last handle closes. Setting the mark needs the DELETE access asked
    // for above.
    FILE_DISPOSITION_INFO dispose{TRUE};
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose)) return 4;
    DWORD put = 0;
    WriteFile(file, "half", 4, &put, nullptr);
    touch(ready);
    // Keeps the handle open until the parent kills the process; closing the pipe does not end this
    // mode.
    Sleep(INFINITE);
    return 0;
}

// Checks.
std::string read_all(const std::string& path) {
    HANDLE file = open_shared(path, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

void write_file(const std::string& path, const std::string& bytes) {
    // CREATE_ALWAYS empties an existing file, so a folder left by an earlier run starts with known
    // contents.
    HANDLE file = open_shared(path, GENERIC_WRITE, CREATE_ALWAYS);
    DWORD put = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &put, nullptr);
    CloseHandle(file);
}

void check_lock(const std::string& folder) {
    const std::string path = folder + "\\locked.s";
    write_file(path, "data");
    HANDLE file = open_shared(path, GENERIC_READ | GENERIC_WRITE);
    report(claim(file), "lock.take", "LockFileEx on the byte at 2^62 and on 2^62+1+pid " + std::to_string(GetCurrentProcessId()));

    HANDLE other = open_shared(path, GENERIC_READ | GENERIC_WRITE);
    const bool relocked_here = lock_range(other, kLockByte, 1);
    // Fetched before report() and the string building can make other calls that change the last
    // error.
    const DWORD refusal = GetLastError();
    report(!relocked_here && refusal == ERROR_LOCK_VIOLATION, "lock.same_process_other_handle",
           "refused with " + error_text(refusal) + " (a lock belongs to its handle)");
    DWORD put = 0;
    SetFilePointer(other, 0, nullptr, FILE_END);
    report(WriteFile(other, "more", 4, &put, nullptr) && put == 4, "lock.data_writable",
           "another handle appends to the data while the lock byte is held");
    // Closing this handle does not free the lock held through `file`, unlike POSIX fcntl locks,
    // which go when any descriptor of the file is closed. The next check depends on it.
    CloseHandle(other);

    Child child = start_child("--try-lock \"" + path + "\"");
    DWORD status = finish(child);
    report(status == 1, "lock.second_process", "a second process is refused (status " + std::to_string(status) + ")");

    CloseHandle(file);
    child = start_child("--try-lock \"" + path + "\"");
    status = finish(child);
    report(status == 0, "lock.after_close", "closing the handle frees the lock (status " + std::to_string(status) + ")");

    // A holder that is killed: its locks go with it, though Windows says
    // they may take a moment.
    const std::string ready = folder + "\\holder.ready";
    // The signs are not removed after a run, so both are cleared here. The two holders started
    // below use different names, because the first sign still exists when the second holder
    // starts.
    fresh(ready);
    fresh(ready + "2");
    child = start_child("--hold-lock \"" + path + "\" \"" + ready + "\"");
    wait_for_file(ready);
    file = open_shared(path, GENERIC_READ | GENERIC_WRITE);
    const DWORD holder = find_holder(file);
    report(!lock_range(file, kLockByte, 1) && holder == child.process.dwProcessId, "lock.holder_id",
           "the lock is held and the holder's byte names process " + std::to_string(holder) + " (child " +
               std::to_string(child.process.dwProcessId) + "), found in 32 LockFileEx calls");

    // Opened by id while the holder runs, as a process that knows only the id would do. The open
    // handle also keeps the id from being reused until it is closed.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, holder);
    report(process != nullptr && WaitForSingleObject(process, 0) == WAIT_TIMEOUT, "liveness.alive",
           "OpenProcess(SYNCHRONIZE) and WaitForSingleObject(0) give WAIT_TIMEOUT while it runs");
    FILETIME created{}, ended{}, kernel{}, user{};
    GetProcessTimes(process, &created, &ended, &kernel, &user);

    TerminateProcess(child.process.hProcess, 9);
    // TerminateProcess returns before the process is gone, so the end is awaited before the dead
    // state is tested and the clock starts.
    WaitForSingleObject(child.process.hProcess, 10000);
    report(WaitForSingleObject(process, 0) == WAIT_OBJECT_0, "liveness.dead_handle", "the same handle is signalled once it is killed");
    CloseHandle(process);
    const ULONGLONG killed_at = GetTickCount64();
    // Tries again every 5 ms for up to 2 s, as the release of a killed process's locks may lag
    // behind its end.
    bool relocked = false;
    while (!(relocked = lock_range(file, kLockByte, 1)) && GetTickCount64() - killed_at < 2000) Sleep(5);
    report(relocked, "lock.after_kill",
           "the killed holder's lock was free after " + std::to_string(GetTickCount64() - killed_at) + " ms");
    // Returns at once, the process having ended, and closes our last handles to it, so that the
    // check below sees the id without our keeping it alive.
    finish(child);
    // Whether a dead id still opens differs (wine keeps it a moment); a
    // handle that opens must then be signalled.
    HANDLE gone = OpenProcess(SYNCHRONIZE, FALSE, holder);
    const DWORD open_error = GetLastError();
    const bool signalled = gone != nullptr && WaitForSingleObject(gone, 0) == WAIT_OBJECT_0;
    report(gone == nullptr || signalled, "liveness.dead_id",
           "OpenProcess of the dead id once no handle keeps it: " +
               (gone ? std::string(signalled ? "opens, signalled" : "opens, not signalled") : "fails, " + error_text(open_error)));
    if (gone) CloseHandle(gone);
    // This handle took the lock byte in the loop above; left open, it would make the next
    // --hold-lock child fail its claim.
    CloseHandle(file);

    // The Restart Manager names the processes that have a file open (not
    // only the lock's holder); present on Vista and later.
    child = start_child("--hold-lock \"" + path + "\" \"" + ready + "2\"");
    wait_for_file(ready + "2");
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1]{};
    std::string restart = "RmStartSession " + error_text(RmStartSession(&session, 0, key));
    if (restart == "RmStartSession error 0") {
        std::wstring name = wide(path);
        LPCWSTR names[] = {name.c_str()};
        DWORD registered = RmRegisterResources(session, 1, names, 0, nullptr, 0, nullptr);
        UINT needed = 0, count = 0;
        DWORD reasons = 0;
        // With no array and a count of 0, the call just tells how many entries are needed,
        // normally together with ERROR_MORE_DATA (234). That error is expected here.
        DWORD listed = RmGetList(session, &needed, &count, nullptr, &reasons);
        restart = "RmRegisterResources " + error_text(registered) + ", RmGetList " + error_text(listed) + ", " +
                  std::to_string(needed) + " processes";
        RmEndSession(session);
    }
    report(true, "holder.restart_manager", restart + " (informative)");
    finish(child);
}

// A file is identified by volume serial and index together, since an index is unique only within
// its volume. `ok` stays false when the path could not be opened.
struct Identity {
    DWORD serial = 0;
    uint64_t index = 0;
    bool ok = false;
};

Identity identity(const std::string& path) {
    Identity id;
    // No access needed, and backup semantics open a folder too.
    HANDLE file = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return id;
    BY_HANDLE_FILE_INFORMATION info{};
    id.ok = GetFileInformationByHandle(file, &info) != 0;
    id.serial = info.dwVolumeSerialNumber;
    // Joins the halves: high 1 and low 2 give 0x0000000100000002.
    id.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    CloseHandle(file);
    return id;
}

// Two failed lookups both hold zeros, so `ok` is required on each side; otherwise two missing
// files would count as the same one.
bool same(const Identity& a, const Identity& b) { return a.ok && b.ok && a.serial == b.serial && a.index == b.index; }

std::string show(const Identity& id) {
    char text[64];
    std::snprintf(text, sizeof text, "%08lx:%016llx", static_cast<unsigned long>(id.serial),
                  static_cast<unsigned long long>(id.index));
    return text;
}

void check_identity(const std::string& folder) {
    const std::string a = folder + "\\one.s", b = folder + "\\two.s", link = folder + "\\one-link.s";
    write_file(a, "a");
    write_file(b, "b");
    // CreateHardLinkW fails on an existing name, so a link from an earlier run has to go first.
    DeleteFileW(wide(link).c_str());
    const bool linked = CreateHardLinkW(wide(link).c_str(), wide(a).c_str(), nullptr) != 0;
    const Identity ia = identity(a), ib = identity(b), il = identity(link);
    const Identity upper = identity(folder + "\\ONE.S"), dotted = identity(folder + "\\.\\sub\\..\\one.s");
    // An existing folder makes this call fail, which does no harm. The spelling looked up before
    // it, `dotted`, affects only the text of the report, not the verdict.
    CreateDirectoryW(wide(folder + "\\sub").c_str(), nullptr);
    const Identity dotted2 = identity(folder + "\\sub\\..\\one.s");
    report(ia.ok && ia.index != 0, "identity.nonzero", "one.s is " + show(ia) + " (the C runtime's st_ino is always 0)");
    report(!same(ia, ib), "identity.two_files", "two files differ: " + show(ia) + " and " + show(ib));
    report(linked && same(ia, il), "identity.hard_link",
           std::string(linked ? "" : "CreateHardLinkW failed; ") + "a hard link is the same file: " + show(il));
    report(same(ia, upper) && same(ia, dotted2), "identity.other_spellings",
           "ONE.S and sub\\..\\one.s are one.s: " + show(upper) + ", " + show(dotted2) + (dotted.ok ? "" : " (.\\sub\\.. before sub existed: missing)"));

    FILE_ID_INFO id128{};
    HANDLE file = CreateFileW(wide(a).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool got = GetFileInformationByHandleEx(file, FileIdInfo, &id128, sizeof id128) != 0;
    CloseHandle(file);
    report(true, "identity.file_id_info",
           std::string("FileIdInfo (128-bit ids, ReFS): ") + (got ? "given" : error_text(GetLastError())) + " (informative)");
}

void check_replace(const std::string& folder) {
    const std::string from = folder + "\\new.tmp", to = folder + "\\kept.s~";
    write_file(to, "old");
    write_file(from, "new");
    // The refusal is the expected result, and it leaves new.tmp in place for the MoveFileExW
    // below.
    const bool crt_renamed = std::rename(from.c_str(), to.c_str()) == 0;
    const int crt_error = errno;
    report(!crt_renamed, "replace.crt_rename_refuses",
           "the C runtime's rename onto an existing file fails (errno " + std::to_string(crt_error) + ")");
    const bool moved = MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    // Success needs all three: the call succeeded, the target has the new bytes and the source
    // name is gone.
    report(moved && read_all(to) == "new" && read_all(from) == "<missing>", "replace.move_file_ex",
           "MoveFileExW(REPLACE_EXISTING | WRITE_THROUGH) replaces: kept.s~ holds '" + read_all(to) + "'");

    write_file(from, "newer");
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(wide(from)), std::filesystem::path(wide(to)), error);
    report(!error && read_all(to) == "newer", "replace.std_filesystem",
           "std::filesystem::rename " + (error ? "fails: " + error.message() : std::string("replaces")));

    // A target another process holds open without FILE_SHARE_DELETE: Windows refuses the replace.
    write_file(from, "newest");
    HANDLE held = CreateFileW(wide(to).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool replaced_open = MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    // Read before CloseHandle, which could change it. The value means something only when the move
    // was refused.
    const DWORD why = GetLastError();
    CloseHandle(held);
    report(true, "replace.target_open",
           std::string("replacing a file open without FILE_SHARE_DELETE: ") + (replaced_open ? "done" : "refused, " + error_text(why)) +
               " (informative; Windows refuses with 5 or 32)");

    HANDLE file = open_shared(to, GENERIC_WRITE);
    report(FlushFileBuffers(file) != 0, "sync.flush_file_buffers", "FlushFileBuffers on a file open for writing");
    CloseHandle(file);
    // The same call through a handle without write access, to show which access a sync needs.
    file = open_shared(to, GENERIC_READ);
    const bool flushed_read_only = FlushFileBuffers(file) != 0;
    report(true, "sync.read_only_handle",
           std::string("FlushFileBuffers on a read-only handle: ") + (flushed_read_only ? "done" : error_text(GetLastError())) +
               " (informative; Windows refuses with 5)");
    CloseHandle(file);
}

void check_temporary(const std::string& folder) {
    const std::string path = folder + "\\.tmp123", ready = folder + "\\temporary.ready";
    fresh(ready);
    // The child creates this name with CREATE_NEW and would stop with status 3 if it were left
    // over.
    fresh(path);
    // Relies on one.s from check_identity(), which must have run before in the same folder.
    report(CreateFileW(wide(folder + "\\one.s").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr) == INVALID_HANDLE_VALUE &&
               GetLastError() == ERROR_FILE_EXISTS,
           "temporary.create_new", "CREATE_NEW refuses an existing name (O_EXCL)");

    Child child = start_child("--temporary \"" + path + "\" \"" + ready + "\"");
    wait_for_file(ready);
    // Systems differ on whether a file marked for deletion is still listed while open, so this
    // only chooses the wording.
    const bool there = GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    TerminateProcess(child.process.hProcess, 9);
    finish(child);
    // Leaves the system a moment to finish the removal after the process has ended.
    Sleep(100);
    const bool left = GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    report(!left, "temporary.gone_after_kill",
           std::string("a file marked with FileDispositionInfo ") + (there ? "(listed while open) " : "(hidden while open) ") +
               (left ? "is left after TerminateProcess" : "is removed by TerminateProcess"));

    // Whole: unmark, then rename through the handle (FileRenameInfo, replacing).
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, 0, nullptr);
    FILE_DISPOSITION_INFO dispose{TRUE};
    bool ok = SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    DWORD put = 0;
    WriteFile(file, "whole", 5, &put, nullptr);
    // The mark must be cleared before the handle closes, or the close would delete the file,
    // whatever its name by then.
    dispose.DeleteFile = FALSE;
    ok = ok && SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    const std::wstring target = wide(folder + "\\kept.s~");
    // FILE_RENAME_INFO already has room for one character, so adding the whole name leaves space
    // for a terminator, and the vector starts as zeros.
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    // Counted in bytes without the terminator: C:\t\kept.s~ has 12 characters, so 24.
    rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
    target.copy(rename->FileName, target.size());
    const bool renamed = SetFileInformationByHandle(file, FileRenameInfo, rename, DWORD(buffer.size())) != 0;
    const DWORD why = GetLastError();
    FlushFileBuffers(file);
    CloseHandle(file);
    report(ok && renamed && read_all(folder + "\\kept.s~") == "whole", "temporary.keep_and_rename",
           std::string("unmarked and renamed through its handle: ") + (renamed ? "kept.s~ holds '" + read_all(folder + "\\kept.s~") + "'" : error_text(why)));
}

void check_kill_during_write(const std::string& folder) {
    const std::string path = folder + "\\torn.s", ready = folder + "\\writer.ready";
    fresh(ready);
    // Exactly 8 bytes, the 8 in the sums below, and it empties a large file left by an earlier
    // run.
    write_file(path, "palette\n");
    Child child = start_child("--write-pieces \"" + path + "\" \"" + ready + "\"");
    wait_for_file(ready);
    TerminateProcess(child.process.hProcess, 9);
    finish(child);
    const std::string bytes = read_all(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data);
    const uint64_t size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // The writer signalled after 17 pieces, so at least 8 + 17 * 65536 bytes are expected, above
    // the limit of 16 pieces. A remainder of 0 after taking off the 8 means that the last piece is
    // whole; either outcome passes.
    report(size > 8 + 16 * 65536, "kill.torn_write",
           "a writer killed mid-block leaves its pieces: " + std::to_string(size - 8) + " bytes after the old end (" +
               ((size - 8) % 65536 == 0 ? "whole 64 KiB pieces" : "a piece cut") + "); the journal must mend it");
}

void check_memory() {
    const SIZE_T size = SIZE_T{1} << 30;
    auto* block = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    bool zero = block != nullptr;
    // Samples 64 bytes, one every 16 MiB, rather than reading the whole block. It stops at the
    // first byte that is not zero and is skipped when the allocation failed.
    for (SIZE_T at = 0; zero && at < size; at += size / 64) zero = block[at] == 0;
    if (block) {
        block[4096] = 7;
        VirtualAlloc(block, 1 << 16, MEM_RESET, PAGE_READWRITE);  // the madvise(DONTNEED) of Windows: a hint, contents undefined
        // MEM_RELEASE demands a size of 0 and the address VirtualAlloc returned; it frees the
        // whole block.
        VirtualFree(block, 0, MEM_RELEASE);
    }
    report(zero, "memory.virtual_alloc", "VirtualAlloc of 1 GiB, committed, reads as zeros");
}

void check_code_page() {
    // Matters to the paths: wide() takes the arguments as UTF-8, so names beyond ASCII come
    // through intact when the active code page is 65001.
    report(true, "code_page.acp", "GetACP() " + std::to_string(GetACP()) + ", GetConsoleOutputCP() " + std::to_string(GetConsoleOutputCP()) +
                                      " (informative; 65001 when the manifest's activeCodePage is UTF-8)");
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);  // the C runtime's text mode would end each line with "\r\n"
    const std::string mode = argc > 1 ? argv[1] : "";
    // The child modes return before any folder is made or check run, and their result becomes the
    // status that finish() reads.
    if (mode == "--try-lock" && argc == 3) return child_try_lock(argv[2]);
    if (mode == "--hold-lock" && argc == 4) return child_hold_lock(argv[2], argv[3]);
    if (mode == "--write-pieces" && argc == 4) return child_write_pieces(argv[2], argv[3]);
    if (mode == "--temporary" && argc == 4) return child_temporary(argv[2], argv[3]);
    // A leading '-' is refused, so a child mode with the wrong number of arguments ends in the
    // usage line instead of creating a folder of that name.
    if (argc != 2 || mode.empty() || mode[0] == '-') {
        std::fprintf(stderr, "usage: files_probe.exe FOLDER\n");
        return 2;
    }
    const std::string folder = mode;
    std::error_code made;
    // An existing folder is not an error, and with the error_code no exception is thrown.
    std::filesystem::create_directories(std::filesystem::path(wide(folder)), made);
    if (made) {
        std::fprintf(stderr, "files_probe.exe: cannot make %s: %s\n", folder.c_str(), made.message().c_str());
        return 2;
    }
    // The order matters: check_temporary() needs the one.s that check_identity() writes.
    check_lock(folder);
    check_identity(folder);
    check_replace(folder);
    check_temporary(folder);
    check_kill_during_write(folder);
    check_memory();
    check_code_page();
    std::printf("%d failed\n", failures);
    // 0 when every check passed, 1 when one failed; 2 is kept for a run that could not start
    // properly, as in start_child().
    return failures == 0 ? 0 : 1;
}
