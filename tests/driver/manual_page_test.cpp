// The manual page's ENVIRONMENT and EXIT STATUS sections against the
// settings and the statuses the program knows.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "driver/driver.h"
#include "driver/session_settings.h"

namespace veltrin {
namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a section, from its .SH heading to the next one.
std::string section(const std::string& page, const std::string& name) {
    const std::size_t begin = page.find("\n.SH " + name + "\n");
    if (begin == std::string::npos) return "";
    const std::size_t end = page.find("\n.SH ", begin + 1);
    return page.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The first word of every .TP entry's tag line, up to a '=':
// ".BI VELTRIN_RECORD= FILE" gives VELTRIN_RECORD, ".B 2" gives 2,
// ".B 128 + N" gives "128 + N".
std::set<std::string> entry_tags(const std::string& text) {
    std::set<std::string> tags;
    std::istringstream lines(text);
    std::string line;
    bool tag_next = false;
    while (std::getline(lines, line)) {
        if (tag_next && line.rfind('.', 0) == 0) {
            std::string tag = line.substr(line.find(' ') + 1);
            if (const std::size_t equals = tag.find('='); equals != std::string::npos) tag.resize(equals);
            if (tag.rfind("VELTRIN_", 0) == 0) tag = tag.substr(0, tag.find(' '));
            tags.insert(tag);
        }
        tag_next = line == ".TP";
    }
    return tags;
}

std::string listed(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += " " + name;
    return text;
}

const std::string& manual_page() {
    static const std::string page = read_text(VELTRIN_SOURCE_DIR "/docs/veltrin.1");
    return page;
}

// A setting added without its entry, or an entry left for a setting that
// went, fails here.
TEST(ManualPage, EnvironmentListsEverySetting) {
    const std::string environment = section(manual_page(), "ENVIRONMENT");
    ASSERT_FALSE(environment.empty()) << "docs/veltrin.1 has no ENVIRONMENT section";
    std::set<std::string> documented;
    for (const std::string& tag : entry_tags(environment)) {
        if (tag.rfind("VELTRIN_", 0) == 0) documented.insert(tag);
    }
    const std::set<std::string> known(std::begin(kSettingNames), std::end(kSettingNames));
    EXPECT_EQ(documented, known) << "the page has" << listed(documented) << "\nthe program reads" << listed(known);
}

// Every "VELTRIN_NAME" the sources name as a whole string is a setting
// read from the environment; each must be in the list above.
TEST(ManualPage, SettingListHoldsEveryNameTheSourcesRead) {
    const std::set<std::string> known(std::begin(kSettingNames), std::end(kSettingNames));
    std::set<std::string> unlisted;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VELTRIN_SOURCE_DIR "/src")) {
        if (!entry.is_regular_file()) continue;
        const std::string text = read_text(entry.path());
        for (std::size_t at = text.find("\"VELTRIN_"); at != std::string::npos; at = text.find("\"VELTRIN_", at + 1)) {
            std::size_t end = at + 1;
            while (end < text.size() && (std::isupper(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                         std::isdigit(static_cast<unsigned char>(text[end])))) {
                ++end;
            }
            // "VELTRIN_" alone is the start of a header guard, not a setting.
            if (end < text.size() && text[end] == '"' && end > at + 9) {
                const std::string name = text.substr(at + 1, end - at - 1);
                if (!known.count(name)) unlisted.insert(name + " (" + entry.path().filename().string() + ")");
            }
        }
    }
    EXPECT_TRUE(unlisted.empty()) << "read but not in kSettingNames (driver/session_settings.h):" << listed(unlisted);
}

TEST(ManualPage, ExitStatusListsEveryStatus) {
    const std::string statuses = section(manual_page(), "EXIT STATUS");
    ASSERT_FALSE(statuses.empty()) << "docs/veltrin.1 has no EXIT STATUS section";
    std::set<std::string> known{"128 + N"};
    for (const int status : kExitStatuses) known.insert(std::to_string(status));
    const std::set<std::string> documented = entry_tags(statuses);
    EXPECT_EQ(documented, known) << "the page has" << listed(documented) << "\nthe program ends with" << listed(known);
}

}  // namespace
}  // namespace veltrin
