// The run's journal: two checksummed copies rewritten in turn, read back and
// acted on by the run after a kill.
#include "output/run_journal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "sys/fd_io.h"

namespace veltrin {

namespace {

constexpr std::string_view kPrefix = ".veltrin-";
constexpr std::size_t kTokenDigits = 16;
// A copy is recognised only by this exact line, newline included. Text that begins otherwise reads
// as no journal, so a change to the layout below needs a new line here.
constexpr std::string_view kMagic = "veltrin journal 3\n";
// Each copy has a slot of its own; a copy never reaches the other's.
constexpr std::size_t kSlotBytes = 8192;

// FNV-1a over 64 bits, whose multiplication wraps by design. Bytes are taken as unsigned char: a
// signed one above 127 would flip the upper bits of the hash as well.
uint64_t checksum(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3u;
    return hash;
}

// Capital digits do not count, and an empty text passes, so the caller checks the length first.
bool hex_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The layout is the magic line, a line of nine numbers, a line of four lengths, the four texts end
// to end, then the checksum of all that. The lengths mark the texts off, so a name or a key may
// hold newlines or zero bytes. parse_copy takes the numbers by position: a field moved here must
// move there too.
std::string journal_text(const JournalState& s) {
    const std::string_view proof = std::string_view(s.proof).substr(0, kProofBytes);
    // Thirteen numbers of at most 20 characters, each with one separator, come to 273, so the text
    // and its final zero fit.
    char numbers[320];
    const int n = std::snprintf(numbers, sizeof numbers, "%llu %d %llu %llu %d %llu %llu %llu %llu\n%zu %zu %zu %zu\n",
                                static_cast<unsigned long long>(s.sequence), s.process,
                                static_cast<unsigned long long>(s.inode), static_cast<unsigned long long>(s.whole),
                                static_cast<int>(s.change), static_cast<unsigned long long>(s.start),
                                static_cast<unsigned long long>(s.end),
                                static_cast<unsigned long long>(s.recording_length),
                                static_cast<unsigned long long>(s.cut), s.name.size(), proof.size(),
                                s.recording.size(), s.gain.size());
    std::string text(kMagic);
    text.append(numbers, static_cast<std::size_t>(n));
    text.append(s.name).append(proof).append(s.recording).append(s.gain);
    char sum[24];
    std::snprintf(sum, sizeof sum, "\n%016llx\n", static_cast<unsigned long long>(checksum(text)));
    return text + sum;
}

// One copy, or nothing when it is torn or not a journal.
std::optional<JournalState> parse_copy(std::string_view slot) {
    if (!slot.starts_with(kMagic)) return std::nullopt;
    JournalState s;
    unsigned long long fields[13] = {};
    const char* p = slot.data() + kMagic.size();
    const char* const end = slot.data() + slot.size();
    for (unsigned long long& field : fields) {
        // from_chars takes no minus sign for an unsigned type, so the sign of the process number,
        // the one signed field, is stepped over first.
        const bool negative_process = &field == &fields[1] && p < end && *p == '-';
        const auto [next, error] = std::from_chars(p + (negative_process ? 1 : 0), end, field);
        // Reaching the slot's end right after a number means the copy is cut short. That test
        // comes before *next is read.
        if (error != std::errc{} || next == end || (*next != ' ' && *next != '\n')) return std::nullopt;
        p = next + 1;
    }
    const std::size_t lengths = fields[9] + fields[10] + fields[11] + fields[12];
    const std::size_t body = static_cast<std::size_t>(p - slot.data());
    constexpr std::size_t kSumBytes = 18;  // "\n" + 16 digits + "\n"
    // With a body of 60 bytes, the texts may take up to 8192 - 60 - 18 = 8114 bytes of a full
    // slot.
    if (fields[10] > kProofBytes || lengths > slot.size() || body + lengths + kSumBytes > slot.size()) return std::nullopt;
    // What follows the checksum is ignored: note() writes only its own text, so the end of a
    // longer, older note may still stand behind a shorter one.
    const std::string_view text = slot.substr(0, body + lengths);
    const std::string_view sum = slot.substr(body + lengths, kSumBytes);
    char expected[24];
    std::snprintf(expected, sizeof expected, "\n%016llx\n", static_cast<unsigned long long>(checksum(text)));
    // kStart is the last of the changes. One added after it would be refused here until this bound
    // moves.
    if (sum != expected || fields[4] > static_cast<unsigned long long>(JournalChange::kStart)) return std::nullopt;
    s.sequence = fields[0];
    s.process = static_cast<int>(fields[1]);
    s.inode = fields[2];
    s.whole = fields[3];
    s.change = static_cast<JournalChange>(fields[4]);
    s.start = fields[5];
    s.end = fields[6];
    s.recording_length = fields[7];
    s.cut = fields[8];
    std::size_t at = body;
    for (auto [target, length] : {std::pair{&s.name, fields[9]}, std::pair{&s.proof, fields[10]},
                                  std::pair{&s.recording, fields[11]}, std::pair{&s.gain, fields[12]}}) {
        *target = std::string(slot.substr(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
    }
    return s;
}

// Brings the recording at `path` to `wanted`: cut in place when it is a
// beginning of what is there, else written whole through the scratch name.
Outcome rewrite_recording(const std::string& path, const std::string& held, const std::string& wanted,
                          const std::string& scratch) {
    // Nothing is written when the recording is already right, so mending it again costs only the
    // read.
    if (held == wanted) return {};
    if (held.starts_with(wanted)) {
        Expected<UniqueFd> fd = open_existing(path, OpenFor::kUpdate);
        if (fd.failed()) return fd.outcome();
        return truncate_file(fd->get(), wanted.size());
    }
    return write_file_whole(path, wanted, false, scratch);
}

}  // namespace

std::string run_file_path(const std::string& folder, std::string_view token, std::string_view suffix) {
    // No separator is added: the folder must end in '/' or be empty.
    std::string path = folder;
    path.append(kPrefix).append(token).append(suffix);
    return path;
}

std::vector<RunFile> run_files_in(const std::string& folder) {
    std::vector<RunFile> files;
    Expected<std::vector<std::string>> names = names_in_folder(folder);
    // A folder that cannot be listed gives the same answer as one without run files.
    if (names.failed()) return files;
    for (const std::string& name : names.value()) {
        if (!name.starts_with(kPrefix) || name.size() < kPrefix.size() + kTokenDigits) continue;
        const std::string token = name.substr(kPrefix.size(), kTokenDigits);
        const std::string suffix = name.substr(kPrefix.size() + kTokenDigits);
        // After the 16 digits comes either nothing, which makes a 25-character journal name, or a
        // dot. A seventeenth digit rules the name out.
        if (!hex_digits(token) || (!suffix.empty() && suffix[0] != '.')) continue;
        files.push_back({folder + name, token, suffix});
    }
    return files;
}

Expected<RunJournal> RunJournal::create(std::string path, bool durable) {
    Expected<UniqueFd> fd = open_own_file(path);
    if (fd.failed()) return fd.outcome();
    RunJournal journal;
    journal.path_ = std::move(path);
    journal.fd_ = std::move(fd.value());
    journal.durable_ = durable;
    return journal;
}

Outcome RunJournal::note(JournalState state) {
    // A run without a journal succeeds here, so callers need not ask active() first.
    if (!fd_) return {};
    state.sequence = ++sequence_;
    const std::string text = journal_text(state);
    if (text.size() > kSlotBytes) return Outcome::failure("the journal's note is too long");
    // Notes 1, 2, 3 go to offsets 8192, 0, 8192: each overwrites the older copy and leaves the
    // latest one alone.
    const off_t slot = static_cast<off_t>((sequence_ % 2) * kSlotBytes);
    Outcome written = write_fully_at(fd_.get(), slot, text);
    if (written.ok() && durable_) written = sync_data(fd_.get());
    // Syncing the file does not secure its name in the folder. Once is enough, but a failed try
    // leaves the flag down and the next note tries again.
    if (written.ok() && durable_ && !named_on_disk_) {
        written = sync_folder_of(path_);
        named_on_disk_ = written.ok();
    }
    return written;
}

void RunJournal::remove() {
    if (!fd_) return;
    fd_.reset();
    (void)remove_name(path_);  // one that cannot go is mended, and removed, by the next run
}

std::optional<JournalState> read_journal(const std::string& path) {
    const Expected<std::string> read = read_whole_file(path);
    if (read.failed()) return std::nullopt;
    const std::string& bytes = read.value();
    std::optional<JournalState> newest;
    // Both slots are tried whatever the first one gives. If copy 8 is torn, copy 7 is returned.
    for (std::size_t at = 0; at < bytes.size() && at < 2 * kSlotBytes; at += kSlotBytes) {
        std::optional<JournalState> copy = parse_copy(std::string_view(bytes).substr(at, kSlotBytes));
        if (copy && (!newest || copy->sequence > newest->sequence)) newest = std::move(copy);
    }
    return newest;
}

Expected<JournalMend> mend_after_kill(const JournalState& state, int fd, const FileFacts& facts,
                                      const std::string& scratch_token) {
    JournalMend mend;
    uint64_t size = facts.size;
    // An inode of 0 matches any file. With another file in the output's place, neither it nor the
    // recording is touched.
    const bool same_file = state.inode == 0 || state.inode == facts.identity.inode;
    if (!same_file) return mend;
    if (state.change == JournalChange::kAppend && size > state.start && size < state.end) {
        // The noted block's first bytes, as far as the file holds them, must be there.
        const std::string_view proof = state.proof;
        // With start 1000, end 5000 and a size of 1010, only 10 bytes of the proof can be
        // compared. An empty proof shows nothing, so nothing is cut.
        const std::size_t present = static_cast<std::size_t>(std::min<uint64_t>(proof.size(), size - state.start));
        if (present > 0 && holds_at(fd, static_cast<off_t>(state.start), proof.substr(0, present))) {
            if (Outcome cut = truncate_file(fd, state.start); cut.failed()) return cut;
            mend.cut = true;
            mend.cut_to = state.start;
            size = state.start;
        }
    }
    // Only a proof that holds the whole beginning can complete it; a longer one was shortened by
    // journal_text and fails the length test.
    if (state.change == JournalChange::kStart && size < state.end && state.proof.size() == state.end &&
        holds_at(fd, 0, std::string_view(state.proof).substr(0, static_cast<std::size_t>(size)))) {
        // Emptied, and the palette not yet whole: it is written out.
        if (Outcome written = write_fully_at(fd, static_cast<off_t>(size), std::string_view(state.proof).substr(size));
            written.failed()) {
            return written;
        }
        size = state.end;
    }
    // Judged after the repairs above, since `size` follows them: a block cut back has not landed,
    // a palette just completed has.
    mend.landed = (state.change == JournalChange::kAppend && size == state.end) ||
                  (state.change == JournalChange::kUndo && size == state.start) ||
                  (state.change == JournalChange::kStart && size == state.end && state.proof.size() == state.end &&
                   holds_at(fd, 0, state.proof));
    // At a length the journal does not know, the recording cannot be matched to the output and
    // stays as it is.
    const bool noted_size = size == state.whole || size == state.end || size == state.start;
    if (state.recording.empty() || !noted_size || state.change == JournalChange::kKeep) return mend;
    Expected<FileFacts> recording = facts_at(state.recording);
    if (recording.failed() || !recording->regular) return mend;
    const Expected<std::string> read = read_whole_file(state.recording);
    if (read.failed()) return mend;
    const std::string& held = read.value();
    std::string wanted = held;
    if (state.change == JournalChange::kNone) {
        // Keys after the note are moves, which make nothing, and at most one
        // Enter at the very end whose block the kill kept from starting: it goes.
        const bool scan_code = held.size() >= 2 && held[held.size() - 2] == '\0';
        // A zero byte before the last one makes the pair a scan code, so that '\r' is not an
        // Enter.
        if (held.size() > state.recording_length && held.back() == '\r' && !scan_code) wanted.pop_back();
    } else if (state.change == JournalChange::kStart) {
        if (mend.landed) wanted = state.gain;
    } else if (state.change == JournalChange::kAppend) {
        if (held.size() < state.recording_length) return mend;  // not the recording the journal knew
        // Cutting to the noted length before adding the key gives one result whether or not the
        // run had recorded it: with length 10 and a one-byte gain, held lengths 10 and 11 both
        // become 11.
        wanted = held.substr(0, state.recording_length) + (mend.landed ? state.gain : std::string());
    } else {
        // The exact length keeps a second mend from taking another byte: 12 becomes 11, which no
        // longer matches.
        if (!mend.landed || held.size() != state.recording_length || state.cut >= held.size()) return mend;
        wanted.erase(state.cut, 1);
    }
    const std::string scratch = run_file_path(folder_of(state.recording), scratch_token, ".rec");
    // The output is already mended by now; on a failure the caller gets the reason instead of what
    // was done to it.
    if (Outcome rewritten = rewrite_recording(state.recording, held, wanted, scratch); rewritten.failed()) {
        return rewritten.in_context("cannot bring the recording '" + state.recording + "' in step: ");
    }
    return mend;
}

}  // namespace veltrin
