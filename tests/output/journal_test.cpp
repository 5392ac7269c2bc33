// The run's journal on its own: each note replaces the last, a note torn in
// the middle leaves the one before it, and mending after a kill cuts only
// the noted block's torn remains and brings the recording in step.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "output/run_journal.h"
#include "sys/fd_io.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

using namespace veltrin;

namespace {

std::string text_of(const std::string& path) { return read_file(path); }
void put(const std::string& path, const std::string& text) { write_file(path, {text.begin(), text.end()}); }

// The output is taken as whole up to the block's start, so whole equals start, and proof carries
// the bytes the block should have.
JournalState block_note(uint64_t start, uint64_t end, std::string proof) {
    JournalState state;
    state.name = "P.s";
    state.whole = start;
    state.change = JournalChange::kAppend;
    state.start = start;
    state.end = end;
    state.proof = std::move(proof);
    return state;
}

TEST(RunJournal, TheLastWholeNoteIsRead) {
    const std::string dir = make_temp_dir();
    // The 16 digits become the run's token, which the listing at the end of this test reads back
    // from the file's name.
    const std::string path = run_file_path(dir + "/", "0123456789abcdef");
    Expected<RunJournal> journal = RunJournal::create(path, false);
    ASSERT_TRUE(journal.ok()) << journal.outcome().message();
    ASSERT_TRUE(journal->note(block_note(10, 20, "first")).ok());
    ASSERT_TRUE(journal->note(block_note(20, 35, "second")).ok());
    std::optional<JournalState> read = read_journal(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->start, 20u);
    EXPECT_EQ(read->proof, "second");
    EXPECT_EQ(read->name, "P.s");
    // The newer copy torn (a kill or a power cut in its rewrite): the older one stands.
    std::string bytes = text_of(path);
    // The journal holds two copies, 8192 bytes apart, and the parity of a note's sequence picks
    // its place: an odd one lies at 8192, an even one at 0. Flipping one bit of byte 40 there
    // spoils the newer copy and leaves its neighbour whole.
    bytes[8192 * (read->sequence % 2) + 40] ^= 1;
    put(path, bytes);
    read = read_journal(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->proof, "first");
    // Both torn, or no journal at all: nothing is believed.
    put(path, std::string(100, 'x'));
    // At 100 bytes the file ends long before the second copy's place, and what stands in the first
    // is no note.
    EXPECT_FALSE(read_journal(path));
    // The listing goes by the name, so a journal with unreadable content is still found with its
    // token.
    EXPECT_EQ(run_files_in(dir + "/").size(), 1u);
    EXPECT_EQ(run_files_in(dir + "/")[0].token, "0123456789abcdef");
}

struct MendCase {
    const char* name;
    std::string file;         // the output as the kill left it
    JournalState note;
    std::string mended;       // the output after mending
    std::string recording;    // the recording as the kill left it ("" for none)
    std::string recording_after;
};

// The palette is 8 bytes and the block 10, so the noted block runs from 8 to 18. Four bytes of it
// leave a file of 12, which mending cuts back to 8.
const std::string kWhole = "PALETTE\n";
const std::string kBlock = "BLOCK-ONE\n";

std::vector<MendCase> cases() {
    JournalState with_keys = block_note(kWhole.size(), kWhole.size() + kBlock.size(), kBlock);
    // The recording was 3 keys long before this Enter, and gain is what it gets once the block is
    // whole: " rr" becomes " rr\r", while with a torn block " rr\r" goes back to 3 keys.
    with_keys.recording_length = 3;
    with_keys.gain = "\r";
    JournalState undo = with_keys;
    undo.change = JournalChange::kUndo;
    undo.recording_length = 5;
    // The undone Enter sits at offset 2 of the 5 recorded keys, so " r\rr\r" without it is "
    // rr\r". It goes when the output already ends at the block's start.
    undo.cut = 2;
    JournalState start;
    start.name = "P.s";
    start.change = JournalChange::kStart;
    // The old output was 50 bytes long. A file still of that size was not emptied yet and stays
    // with its recording; an empty one gets the palette from proof, and its recording becomes
    // gain.
    start.whole = 50;
    start.end = kWhole.size();
    start.proof = kWhole;
    start.gain = " ";
    JournalState idle;
    idle.name = "P.s";
    idle.whole = kWhole.size();
    // Two keys were noted, yet later ones are kept: " rrtg" stays as it is, and " rr\r" loses just
    // the Enter that has no block.
    idle.recording_length = 2;
    return {
        {"an Enter whose block never began leaves the recording", kWhole, idle, kWhole, " rr\r", " rr"},
        {"the keys after the last change stay", kWhole, idle, kWhole, " rrtg", " rrtg"},
        {"a torn block is cut back, its Enter leaves the recording", kWhole + kBlock.substr(0, 4), with_keys, kWhole,
         " rr\r", " rr"},
        {"a whole block stays, its Enter with it", kWhole + kBlock, with_keys, kWhole + kBlock, " rr", " rr\r"},
        {"bytes that are not the noted block's are kept", kWhole + "OTHER", block_note(kWhole.size(), 30, kBlock),
         kWhole + "OTHER", "", ""},
        {"an undo whose cut came takes its Enter out", kWhole, undo, kWhole, " r\rr\r", " rr\r"},
        {"an undo whose cut did not come leaves both", kWhole + kBlock, undo, kWhole + kBlock, " r\rr\r", " r\rr\r"},
        {"an output emptied before its palette gets it", "", start, kWhole, "old keys", " "},
        {"an output not yet emptied keeps its recording", std::string(50, 'b'), start, std::string(50, 'b'), "old keys",
         "old keys"},
    };
}

TEST(RunJournal, MendingAfterAKill) {
    // Each case is taken by value because the note gets its recording's path below, which depends
    // on the case's fresh directory.
    for (MendCase c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string dir = make_temp_dir();
        put(dir + "/P.s", c.file);
        if (!c.recording.empty()) {
            put(dir + "/k", c.recording);
            c.note.recording = dir + "/k";
        }
        Expected<UniqueFd> fd = open_existing(dir + "/P.s", OpenFor::kUpdate);
        ASSERT_TRUE(fd.ok());
        // The facts must be read after the file is put in place and before mending, which is
        // handed them along with the descriptor.
        Expected<FileFacts> facts = facts_of(fd->get());
        ASSERT_TRUE(facts.ok());
        Expected<JournalMend> mend = mend_after_kill(c.note, fd->get(), facts.value(), "fedcba9876543210");
        ASSERT_TRUE(mend.ok()) << mend.outcome().message();
        EXPECT_EQ(text_of(dir + "/P.s"), c.mended);
        if (!c.recording.empty()) {
            EXPECT_EQ(text_of(dir + "/k"), c.recording_after);
        }
        EXPECT_TRUE(run_files_in(dir + "/").empty()) << "a scratch name was left";
    }
}

}  // namespace
