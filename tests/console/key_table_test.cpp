// The key table against the manual page, and against itself.
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "console/key_table.h"

namespace veltrin {
namespace {

// The manual page's summary table is the program's table: a key added,
// moved or reworded without the page fails here, with the rows to paste.
TEST(KeyTable, ManualPageListsTheKeyTable) {
    std::ifstream page(VELTRIN_SOURCE_DIR "/docs/veltrin.1");
    ASSERT_TRUE(page) << "cannot read docs/veltrin.1";
    std::stringstream text;
    text << page.rdbuf();
    const std::string all = text.str();
    const std::string opening = ".TS\nlB2 l2 l.\n";
    const std::size_t begin = all.find(opening);
    ASSERT_NE(begin, std::string::npos) << "the KEYS section has no key table";
    const std::size_t rows = begin + opening.size();
    const std::size_t end = all.find(".TE\n", rows);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(all.substr(rows, end - rows), binding_troff_rows()) << "docs/veltrin.1 wants these rows:\n"
                                                                  << binding_troff_rows();
}

// A code is the key loop's or a display's, never both, and no two entries
// claim one code: else a display would keep a key the loop should see, or
// the help would name a key that does something else.
TEST(KeyTable, EveryCodeHasOneMeaning) {
    std::set<std::pair<int, bool>> seen;
    for (const KeyBinding& binding : key_bindings()) {
        for (const KeyAction& action : binding.actions) {
            EXPECT_TRUE(seen.insert({action.code, action.extended}).second)
                << binding.keys << ": code " << int(action.code) << " is bound twice";
            const bool loops = binding.works == Works::kEverywhere;
            if (!action.extended) {
                EXPECT_EQ(loop_command(action.code) != Command::kNone, loops) << binding.keys;
                for (KeysFor display : {KeysFor::kWindow, KeysFor::kTerminal}) {
                    if (loops) {
                        EXPECT_EQ(display_command(action.code, false, display), Command::kNone) << binding.keys;
                    }
                }
            }
        }
    }
}

// Each display's "?" lists the keys that work in it; -h lists all of them.
TEST(KeyTable, EachDisplayListsItsOwnKeys) {
    std::size_t window_only = 0;
    for (const KeyBinding& binding : key_bindings()) window_only += binding.works == Works::kWindow;
    EXPECT_EQ(binding_lines(KeysFor::kHelp).size(), key_bindings().size());
    EXPECT_EQ(binding_lines(KeysFor::kWindow).size(), key_bindings().size());
    EXPECT_EQ(binding_lines(KeysFor::kTerminal).size(), key_bindings().size() - window_only);
}

}  // namespace
}  // namespace veltrin
