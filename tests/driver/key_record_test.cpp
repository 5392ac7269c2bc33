// VELTRIN_RECORD named like one of the run's own files, by name or through a
// link. (The recordings' other cases are in tests/cli/record.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "support/bmp_builder.h"
#include "support/run_binary.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KeyRecord : public testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temp_dir();
        BmpSpec spec;
        spec.width = 40;
        spec.height = 24;
        spec.pixel = [](int x, int y) { return static_cast<uint8_t>((x / 8 + y / 8) % 16); };
        write_file(dir_ + "/pic.bmp", build_bmp(spec));
    }
    RunResult run(const std::string& keys, std::vector<std::string> env, std::vector<std::string> args = {"pic.bmp"}) {
        return run_veltrin({.args = std::move(args), .input = keys, .directory = dir_, .env = std::move(env)});
    }
    std::string dir_;
};

// A recording named like one of the run's other files would overwrite it
// with key bytes: refused before anything is shown, every file as it was.
TEST_F(KeyRecord, ARecordingThatIsAnotherOfTheRunsFilesIsRefused) {
    write_file(dir_ + "/pic.s", {'o', 'l', 'd', '\n'});
    write_file(dir_ + "/pic.s~", {'k', 'e', 'p', 't', '\n'});
    std::filesystem::create_symlink("pic.s", dir_ + "/link.s");
    const std::string picture = slurp(dir_ + "/pic.bmp");
    for (const std::string& record :
         std::vector<std::string>{"pic.s", "pic.s~", "pic.bmp", "link.s", "./pic.s", "pic.h", "pic.inc~"}) {
        const RunResult result = run(" \r\033", {"VELTRIN_RECORD=" + record});
        EXPECT_EQ(result.status, 2) << record;
        EXPECT_EQ(result.out, "") << record;
        EXPECT_NE(result.err.find("nothing was changed"), std::string::npos) << record << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(slurp(dir_ + "/pic.s"), "old\n") << record;
        EXPECT_EQ(slurp(dir_ + "/pic.s~"), "kept\n") << record;
        EXPECT_EQ(slurp(dir_ + "/pic.bmp"), picture) << record;
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/pic.h")) << record;
    }
}

}  // namespace
