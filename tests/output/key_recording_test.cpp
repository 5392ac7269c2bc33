// The key recording in process: written through as keys are consumed, and
// kept the recipe of the output as Enters fail or are undone.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "output/key_recording.h"
#include "selection/key_loop.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"
#include "support/test_session.h"

using namespace veltrin;

namespace {

class Recording : public testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temp_dir();
        t.session.base_name = BaseName{dir_ + "/", "pic"};
        t.start(40, 24);
    }
    KeyRecording open(const std::string& path) {
        Expected<KeyRecording> opened = KeyRecording::open(path);
        EXPECT_TRUE(opened.ok()) << opened.outcome().message();
        return std::move(opened.value());
    }
    // Feeds `codes` through the keyboard to the key loop, as a run does.
    void keys(KeyRecording& recording, const std::string& codes) {
        t.keyboard.observe(&recording);
        t.keyboard.queue_codes({codes.begin(), codes.end()});
        for (std::size_t i = 0; i < codes.size(); ++i) handle_key(t.session, t.keyboard.read_key());
    }
    std::string dir_;
    TestSession t;
};

TEST_F(Recording, AnUndoOrAFailedExportTakesItsEnterOut) {
    const std::string path = dir_ + "/undo.rec";
    KeyRecording recording = open(path);
    t.session.recording = &recording;
    t.open_output(dir_ + "/pic.s");
    t.output->attach_recording(&recording);
    recording.begin(false, "");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    keys(recording, " rr\rM\r");
    handle_key(t.session, kUndoRequest);
    EXPECT_EQ(read_file(path), " rr\rM");
    keys(recording, "P\r+\r");
    handle_key(t.session, kUndoRequest);
    handle_key(t.session, kUndoRequest);
    EXPECT_EQ(read_file(path), " rr\rMP+");  // the keys between the undone Enters stay
    keys(recording, "\r");
    EXPECT_EQ(read_file(path), " rr\rMP+\r");  // the keys after an undo go on at its end
    // An export that fails (the output moved away) leaves no Enter behind.
    std::filesystem::rename(dir_ + "/pic.s", dir_ + "/moved.s");
    keys(recording, "M\r");
    EXPECT_EQ(read_file(path), " rr\rMP+\rM");
    const Outcome finished = recording.finish();
    EXPECT_TRUE(finished.ok()) << finished.message();
    ASSERT_TRUE(t.output->finish().ok());
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 3u) << "the moved output, the recording and its switches, no temporary or journal left";
    EXPECT_EQ(read_file(recorded_switches_name(path)), "none\n");
}

// Until the key loop begins the file is as it was; the replay's own file
// keeps its keys while they are replayed, then the new ones follow them.
TEST_F(Recording, TheFileIsTouchedOnlyOnceTheKeyLoopBegins) {
    const std::string path = dir_ + "/keys.rec";
    write_file(path, {'o', 'l', 'd'});
    {
        KeyRecording recording = open(path);
        keys(recording, " r");
        EXPECT_EQ(read_file(path), "old");  // a run that fails now leaves it
    }
    const std::string replay = " rr\rM\r\033";
    write_file(path, {replay.begin(), replay.end()});
    KeyRecording recording = open(path);
    t.open_output(dir_ + "/pic.s");
    t.session.recording = &recording;
    keys(recording, " ");  // the prompt's key
    recording.begin(true, replay);
    keys(recording, "rr\r");
    EXPECT_EQ(read_file(path), replay) << "a kill now keeps the whole replay";
    keys(recording, "M\rP");  // the replay's last keys, then a new one: its Esc goes
    EXPECT_EQ(read_file(path), " rr\rM\rP");
    EXPECT_TRUE(recording.finish().ok());
    EXPECT_EQ(read_file(path), " rr\rM\rP");
}

}  // namespace
