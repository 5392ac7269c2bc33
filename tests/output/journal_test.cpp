// The block journal, read by the next run: a torn block is cut back only
// when the file holds that very block's first bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "output/block_journal.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"
#include "sys/files.h"

using namespace veltrin;

namespace {

TEST(BlockJournal, ANoteIsBelievedOnlyForTheBytesItNames) {
    const std::string block = "\n\t.globl _P7_HSize\n\n_P7_HSize:\tdc.w\t$1\n" + std::string(170, 'x');
    const std::string before(100, 'p');
    struct Case {
        const char* name;
        std::string file;  // what the next run finds; the noted block is bytes 100 to 100 + its length
        std::size_t after;
        bool cut;
    };
    const Case cases[] = {
        {"torn in the middle", before + block.substr(0, 90), 100, true},
        {"torn in the first byte", before + block.substr(0, 1), 100, true},
        {"one byte short", before + block.substr(0, block.size() - 1), 100, true},
        {"whole", before + block, before.size() + block.size(), false},
        {"undone", before, 100, false},
        // The file changed since: other bytes where the block would start
        // (a later run's blocks, the same length) are never cut.
        {"another block there", before + "\n\t.globl _P8_HSize" + std::string(60, 'y'), 178, false},
        {"other bytes before", std::string(101, 'q'), 101, false},
    };
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/P.s";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path, {c.file.begin(), c.file.end()});
        Expected<UniqueFd> fd = open_existing(path, OpenFor::kUpdate);
        ASSERT_TRUE(fd.ok());
        const FileFacts facts = facts_of(fd->get()).value();
        const std::string journal = block_journal_path(path, facts.identity);
        {
            BlockJournal left(journal, false);
            ASSERT_TRUE(left.note({facts.identity, 100, 100 + block.size(), block}).ok());
        }  // a run killed here leaves it
        ASSERT_TRUE(std::filesystem::exists(journal));
        Expected<JournalMend> mend = mend_from_journal(journal, fd->get(), facts);
        ASSERT_TRUE(mend.ok()) << mend.outcome().message();
        EXPECT_TRUE(mend->found);
        EXPECT_EQ(mend->cut, c.cut);
        EXPECT_EQ(std::filesystem::file_size(path), c.after);
        EXPECT_FALSE(std::filesystem::exists(journal)) << "the journal was left";
    }
    // A file of that name that is no journal is neither believed nor removed.
    write_file(path, {'p', 'p'});
    Expected<UniqueFd> fd = open_existing(path, OpenFor::kUpdate);
    const FileFacts facts = facts_of(fd->get()).value();
    const std::string stranger = block_journal_path(path, facts.identity);
    write_file(stranger, {'1', '0', '\n'});
    Expected<JournalMend> mend = mend_from_journal(stranger, fd->get(), facts);
    ASSERT_TRUE(mend.ok());
    EXPECT_FALSE(mend->found);
    EXPECT_TRUE(std::filesystem::exists(stranger));
}

// The journal lies beside the file itself, whichever name reaches it.
TEST(BlockJournal, LiesBesideTheRealFile) {
    const std::string dir = make_temp_dir();
    std::filesystem::create_directory(dir + "/real");
    std::filesystem::create_directory(dir + "/links");
    write_file(dir + "/real/P.s", {'p'});
    std::filesystem::create_symlink(dir + "/real/P.s", dir + "/links/P.s");
    const FileFacts facts = facts_at(dir + "/real/P.s").value();
    EXPECT_EQ(block_journal_path(dir + "/links/P.s", facts.identity), block_journal_path(dir + "/real/P.s", facts.identity));
    EXPECT_EQ(folder_of(block_journal_path(dir + "/links/P.s", facts.identity)), resolved_path(dir + "/real") + "/");
}

}  // namespace
