// What the run tells on standard error: refusals explained, switches after
// the picture, help, short files, labels, the kept previous output and
// memory that runs out. Standard output stays as it always was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "support/bmp_builder.h"
#include "support/run_binary.h"

using namespace std::string_literals;

namespace {

// The string starts from the build's fixture path, so that a name can be joined to it with +
// below.
const std::string kFixtures = VELTRIN_FIXTURE_DIR;

// Each test gets its own object and so its own directory: an export, a backup or a link left by
// one test cannot change what another sees. The program runs inside that directory, which is why
// its messages name files without a path.
class Notices : public testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    // The default keys, a space and Esc, export no block. A run with them still writes NAME.s,
    // holding the palette block alone.
    RunResult run(std::vector<std::string> args, std::string input = " \033") {
        // LC_ALL=C keeps the system's error text, such as "Is a directory", in the wording the
        // tests compare in full.
        return run_veltrin({std::move(args), std::move(input), dir, {"LC_ALL=C"}});
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) { write_file(dir + "/" + name, bytes); }
    // copy_file throws when the target exists, so a test must give each fixture a name not yet
    // used in its directory.
    void put_fixture(const std::string& fixture, const std::string& name) {
        std::filesystem::copy_file(kFixtures + "/" + fixture, dir + "/" + name);
    }
    std::string dir;
};

// The two fields can contradict the rest of the picture, since a refusal is judged by what the
// header says. The size stays the builder's default, 8 rows high.
std::vector<uint8_t> picture_with(uint16_t bit_count, uint32_t compression) {
    BmpSpec spec;
    spec.bit_count = bit_count;
    spec.compression = compression;
    return build_bmp(spec);
}

// The middle of nearly every refusal, between what the file is and the command that converts it.
// Only the refusal for size does without it.
const std::string kNeeds = "; veltrin needs an uncompressed BMP of 4 bits per pixel (16 colours): ";

TEST_F(Notices, EveryRefusalSaysWhatTheFileIsAndHowToMakeOneThatWorks) {
    struct Case {
        const char* name;
        const char* fixture;  // a file a real tool wrote, or nullptr for `bytes`
        std::vector<uint8_t> bytes;
        // The last line on standard output. Compression is judged before depth: masks.bmp has 16
        // bits and compression 3 and gets "BMP Compressed.", while 8 bits with compression 0 gets
        // "BMP must be in 16 colors.". Size comes up only when both fields pass, as in wide.bmp.
        const char* verdict;
        // The whole of standard error, compared exactly. The command never writes over its input:
        // art.gif becomes art.bmp, but art.bmp becomes art-16.bmp.
        std::string err;
    };
    std::vector<uint8_t> huge = picture_with(4, 0);
    // Byte 18 is the width in a BMP header. Only that field changes, so the file stays small and
    // the expected message speaks of its size, not of missing rows.
    poke32(huge, 18, 100000);
    const std::string text = "This is a text file that happens to be named like a picture.\n";
    const Case cases[] = {
        {"art.bmp", "refused-png.bmp", {}, "BMP Compressed.",
         "veltrin: 'art.bmp' is a PNG picture, not a BMP" + kNeeds +
             "convert art.bmp -colors 16 -type Palette BMP3:art-16.bmp\n"},
        {"art.gif", "refused.gif", {}, "BMP must be in 16 colors.",
         "veltrin: 'art.gif' is a GIF picture, not a BMP" + kNeeds +
             "convert art.gif -colors 16 -type Palette BMP3:art.bmp\n"},
        {"photo.jpg", "refused.jpg", {}, "BMP Compressed.",
         "veltrin: 'photo.jpg' is a JPEG picture, not a BMP" + kNeeds +
             "convert photo.jpg -colors 16 -type Palette BMP3:photo.bmp\n"},
        {"os2.bmp", "refused-os2.bmp", {}, "BMP Compressed.",
         "veltrin: 'os2.bmp' is an OS/2 BMP (12-byte header), whose fields lie elsewhere" + kNeeds +
             "convert os2.bmp -colors 16 -type Palette BMP3:os2-16.bmp\n"},
        {"pillow.bmp", "refused-pillow-8bit.bmp", {}, "BMP must be in 16 colors.",
         "veltrin: 'pillow.bmp' is a BMP of 8 bits per pixel" + kNeeds +
             "convert pillow.bmp -colors 16 -type Palette BMP3:pillow-16.bmp\n"},
        {"rle8.bmp", "refused-rle8.bmp", {}, "BMP Compressed.",
         "veltrin: 'rle8.bmp' is RLE-compressed" + kNeeds + "convert rle8.bmp -colors 16 -type Palette BMP3:rle8-16.bmp\n"},
        {"true.bmp", "refused-24bit.bmp", {}, "BMP must be in 16 colors.",
         "veltrin: 'true.bmp' is a BMP of 24 bits per pixel" + kNeeds +
             "convert true.bmp -colors 16 -type Palette BMP3:true-16.bmp\n"},
        // ImageMagick writes two colours at 1 bit again, so the way out is netpbm's.
        {"mono.bmp", nullptr, picture_with(1, 0), "BMP must be in 16 colors.",
         "veltrin: 'mono.bmp' is a BMP of 1 bit per pixel" + kNeeds + "convert mono.bmp ppm:- | ppmtobmp -bpp 4 > mono-16.bmp\n"},
        {"deep.bmp", nullptr, picture_with(32, 0), "BMP must be in 16 colors.",
         "veltrin: 'deep.bmp' is a BMP of 32 bits per pixel" + kNeeds +
             "convert deep.bmp -colors 16 -type Palette BMP3:deep-16.bmp\n"},
        {"masks.bmp", nullptr, picture_with(16, 3), "BMP Compressed.",
         "veltrin: 'masks.bmp' is a BMP of 16 bits per pixel with colour masks" + kNeeds +
             "convert masks.bmp -colors 16 -type Palette BMP3:masks-16.bmp\n"},
        {"rle4.bmp", nullptr, picture_with(4, 2), "BMP Compressed.",
         "veltrin: 'rle4.bmp' is RLE-compressed" + kNeeds + "convert rle4.bmp -colors 16 -type Palette BMP3:rle4-16.bmp\n"},
        {"notes.bmp", nullptr, {text.begin(), text.end()}, "BMP Compressed.",
         "veltrin: 'notes.bmp' is not a BMP picture (it does not begin with 'BM')" + kNeeds +
             "convert notes.bmp -colors 16 -type Palette BMP3:notes-16.bmp\n"},
        {"empty.bmp", nullptr, {}, "BMP must be in 16 colors.",
         "veltrin: 'empty.bmp' is an empty file" + kNeeds + "convert empty.bmp -colors 16 -type Palette BMP3:empty-16.bmp\n"},
        {"wide.bmp", nullptr, huge, "BMP too big...",
         "veltrin: 'wide.bmp' is 100000 x 8 pixels; veltrin takes at most 65528 a side: cut it into smaller pictures\n"},
        // A name the shell would split is quoted in the command.
        {"my 'pic'.bmp", nullptr, picture_with(8, 0), "BMP must be in 16 colors.",
         "veltrin: 'my 'pic'.bmp' is a BMP of 8 bits per pixel" + kNeeds +
             "convert 'my '\\''pic'\\''.bmp' -colors 16 -type Palette BMP3:'my '\\''pic'\\''-16.bmp'\n"},
    };
    // The cases share one directory, so their names and their stems must differ: an export left by
    // one case would fail the check for another.
    for (const Case& c : cases) {
        if (c.fixture != nullptr) put_fixture(c.fixture, c.name);
        else put(c.name, c.bytes);
        const RunResult r = run({c.name});
        EXPECT_EQ(r.status, 1) << c.name;
        const std::string verdict = "\n\t"s + c.verdict;
        // Only the end of the output is compared. The min keeps the start from wrapping below zero
        // when the output is shorter than the verdict; the check then fails with a plain mismatch
        // where substr would throw.
        EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), verdict.size())), verdict) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        // The stem runs to the first dot, so a case name may hold only one: "my 'pic'.bmp" gives
        // "my 'pic'". A refused picture must leave no .s file.
        const std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
        EXPECT_FALSE(std::filesystem::exists(dir + "/" + stem + ".s")) << c.name;
    }
}

TEST_F(Notices, AFileThatOnlyLooksConvertibleIsConvertedWithAWarning) {
    // Not a BMP, but bytes 28 to 33 read 4 and 0, so the verdict lets it through.
    std::vector<uint8_t> bytes(200, 0);
    bytes[0] = 'X';
    // Bytes 28 and 29 are the bit count, 30 to 33 the compression, which the zero fill already
    // sets to 0. The height is 0 too, and no notice about missing rows is expected.
    poke16(bytes, 28, 4);
    put("fake.bmp", bytes);
    const RunResult r = run({"fake.bmp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "veltrin: 'fake.bmp' is not a BMP picture (it does not begin with 'BM'); converting it as a "
                     "16-colour BMP all the same (to make one: convert fake.bmp -colors 16 -type Palette "
                     "BMP3:fake-16.bmp)\n");

    // A BMP cut inside its header: bytes 28 and 29 still say 4 bits.
    std::vector<uint8_t> cut = build_bmp(BmpSpec{});
    // The cut keeps bytes 0 to 29: the height at 22 to 25 survives, so the second notice can still
    // say 8 rows, but the compression field at 30 is gone.
    cut.resize(30);
    put("cut.bmp", cut);
    const RunResult c = run({"cut.bmp"});
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err, "veltrin: 'cut.bmp' is a BMP file cut short inside its header; converting it as a 16-colour BMP "
                     "all the same (to make one: convert cut.bmp -colors 16 -type Palette BMP3:cut-16.bmp)\n"
                     "veltrin: 'cut.bmp' ends after 0 of its 8 rows; the missing rows show colour 0\n");
}

TEST_F(Notices, SwitchesAfterThePictureAreNamedAndIgnored) {
    put("pic.bmp", build_bmp(BmpSpec{}));
    const RunResult r = run({"pic.bmp", "-s", "extra", "-f"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("in Map Mode"), std::string::npos);
    // The exact text also shows that the notices follow the order of the arguments and that
    // "extra", which has no dash, gets none.
    EXPECT_EQ(r.err,
              "veltrin: '-s' after the picture name is ignored; put switches first\n"
              "veltrin: '-f' after the picture name is ignored; put switches first\n");
    EXPECT_EQ(run({"pic.bmp", "extra"}).err, "");
}

TEST_F(Notices, HelpSwitchesAddTheUsageAndTheKeysOnStandardError) {
    struct Case {
        const char* argument;
        // The character after the first dash, which standard output names as the unknown option:
        // '-' for --help, 'h' for both -h and -help.
        char letter;
        bool help;
    };
    // The whole argument decides about the help: -help shares its letter with -h but gets no usage
    // text. Help or not, the status stays 5 and standard output keeps its error.
    for (Case c : {Case{"-h", 'h', true}, Case{"-?", '?', true}, Case{"--help", '-', true}, Case{"-x", 'x', false},
                   Case{"-help", 'h', false}}) {
        const RunResult r = run({c.argument, "pic.bmp"});
        EXPECT_EQ(r.status, 5) << c.argument;
        EXPECT_EQ(r.out, "*ERROR*\t :\n\tUnknown option '"s + c.letter + "'\n") << c.argument;
        if (!c.help) {
            EXPECT_EQ(r.err, "") << c.argument;
            continue;
        }
        // rfind with position 0 tests only the start of the text, so nothing may be printed before
        // the usage line.
        EXPECT_EQ(r.err.rfind("Usage: veltrin [-f] [-s] PICTURE.BMP\n", 0), 0u) << c.argument;
        // The leading newline and two spaces tie a key to the start of its row; without them a
        // mention inside another row's text would pass.
        for (const char* key : {"\n  Enter ", "\n  Esc ", "\n  arrows ", "H K M P", "\n  r / t ", "\n  f / g ",
                                "\n  + / - ", "\n  mouse ", "\n  ? or F1 "}) {
            EXPECT_NE(r.err.find(key), std::string::npos) << c.argument << " lacks" << key;
        }
    }
}

TEST_F(Notices, AFileCutShortSaysHowManyRowsItHolds) {
    BmpSpec spec;
    spec.height = 16;
    std::vector<uint8_t> bytes = build_bmp(spec);
    // The header takes 118 bytes: 14, 40 and 16 palette entries of 4. At 8 bytes a row the file
    // ends at 118 + 40 + 3 = 161, and the 3 bytes of the sixth row do not count as a row.
    bytes.resize(118 + 8 * 5 + 3);  // five rows and part of the sixth
    put("short.bmp", bytes);
    const RunResult r = run({"short.bmp"}, " tg\r\033");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "veltrin: 'short.bmp' ends after 5 of its 16 rows; the missing rows show colour 0\n");
    // The last row may lack its padding: the pixels are all there.
    BmpSpec padded;
    padded.width = 12;  // six bytes of pixels and two of padding a row
    std::vector<uint8_t> unpadded = build_bmp(padded);
    // Twelve pixels at 4 bits fill 6 bytes, so dropping 2 leaves the last row's pixels whole. A
    // count by full 8-byte rows would wrongly report one missing.
    unpadded.resize(unpadded.size() - 2);
    put("unpadded.bmp", unpadded);
    EXPECT_EQ(run({"unpadded.bmp"}).err, "");
}

TEST_F(Notices, ChangedLabelsAreNamedOnce) {
    put("player-walk.bmp", build_bmp(BmpSpec{}));
    // Two Enters export two blocks, yet the notice must come once for the run. Only the labels
    // change: the file is still player-walk.s.
    const RunResult r = run({"player-walk.bmp"}, " \r\r\033");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "veltrin: labels use 'player_walk' ('-' cannot stand in an assembler label)\n");
    const std::string text = read_file(dir + "/player-walk.s");
    EXPECT_EQ(text.rfind("\t.globl _pal_player_walk\n\n_pal_player_walk:\n", 0), 0u);
    EXPECT_NE(text.find("\n_player_walk1:\n"), std::string::npos);
}

// The previous output: kept in NAME.s~ when it differs, never lost.
TEST_F(Notices, ASecondRunKeepsTheFirstExportInTheBackup) {
    put("pic.bmp", build_bmp(BmpSpec{}));
    ASSERT_EQ(run({"pic.bmp"}, " \r\033").status, 0);
    const std::string first = read_file(dir + "/pic.s");
    // The palette block of "pic" alone is 205 bytes, so a file above this bound holds an exported
    // block as well.
    ASSERT_GT(first.size(), 207u);
    // Other switches and keys make this export differ from the first, which the ASSERT_NE below
    // confirms; with equal files the backup checks would prove nothing.
    const RunResult kept = run({"-s", "pic.bmp"}, " r\r\033");
    ASSERT_EQ(kept.status, 0);
    EXPECT_EQ(kept.err, "veltrin: the previous 'pic.s' (1 block) is kept as 'pic.s~'\n");
    const std::string second = read_file(dir + "/pic.s");
    EXPECT_EQ(read_file(dir + "/pic.s~"), first);
    ASSERT_NE(second, first);

    // A run that would write the same bytes makes no copy: the backup stays.
    const RunResult replaced = run({"pic.bmp"}, " \033");
    ASSERT_EQ(replaced.status, 0);
    // There is one backup, not a series: the second export takes the place of the first, and the
    // notice says so.
    EXPECT_EQ(replaced.err, "veltrin: the previous 'pic.s' (1 block) is kept as 'pic.s~', replacing the older copy\n");
    EXPECT_EQ(read_file(dir + "/pic.s~"), second);
    // By now pic.s holds the palette block alone and this run writes just that again, so the
    // backup must still be the second export.
    const RunResult same = run({"pic.bmp"}, " \033");
    ASSERT_EQ(same.status, 0);
    EXPECT_EQ(same.err, "");
    EXPECT_EQ(read_file(dir + "/pic.s~"), second) << "the palette block alone replaced the backup";
    // Said after the run, below the closing messages of a display that took the screen.
    put("big.bmp", build_bmp(BmpSpec{.width = 24}));
    // Three Enters give the count of 3 and the plural "blocks"; the palette block is not counted.
    ASSERT_EQ(run({"big.bmp"}, " \rM\rM\r\033").status, 0);
    const RunResult three = run({"big.bmp"}, " \033");
    EXPECT_EQ(three.err, "veltrin: the previous 'big.s' (3 blocks) is kept as 'big.s~'\n");
}

TEST_F(Notices, ALinkedOutputIsWrittenInPlaceAndTheCopyKeepsItsMode) {
    put("pic.bmp", build_bmp(BmpSpec{}));
    std::filesystem::create_directory(dir + "/work");
    write_file(dir + "/work/tiles.s", {'o', 'l', 'd', '\n'});
    // The mode is set outright because the umask shapes that of a new file. 0640 also differs from
    // the usual 0644, so a copy made with default permissions would show.
    ASSERT_EQ(chmod((dir + "/work/tiles.s").c_str(), 0640), 0);
    // A relative link target is resolved from the link's own directory, so this reaches
    // work/tiles.s wherever the tests run.
    std::filesystem::create_symlink("work/tiles.s", dir + "/pic.s");
    ASSERT_EQ(run({"pic.bmp"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/pic.s"));
    EXPECT_EQ(read_file(dir + "/work/tiles.s").size(), 205u);  // the palette block of "pic"
    // The copy stands beside the link under the link's name, not beside the target in work.
    EXPECT_EQ(read_file(dir + "/pic.s~"), "old\n");
    struct stat target {}, copy {};
    ASSERT_EQ(stat((dir + "/work/tiles.s").c_str(), &target), 0);
    // lstat does not follow links, so the S_ISREG check fails if the copy is itself a link. stat
    // above follows pic.s's kind of link to the real file. The mask 07777 drops the file type and
    // leaves the mode bits.
    ASSERT_EQ(lstat((dir + "/pic.s~").c_str(), &copy), 0);
    EXPECT_EQ(target.st_mode & 07777, 0640u);
    EXPECT_TRUE(S_ISREG(copy.st_mode));
    EXPECT_EQ(copy.st_mode & 07777, 0640u);
}

TEST_F(Notices, ACopyThatFailsEmptiesNothing) {
    put("pic.bmp", build_bmp(BmpSpec{}));
    ASSERT_EQ(run({"pic.bmp"}, " \r\033").status, 0);
    const std::string exported = read_file(dir + "/pic.s");
    // A directory in the copy's place cannot be replaced by a file.
    std::filesystem::create_directory(dir + "/pic.s~");
    // The keys repeat the first run's, and a copy is still attempted. Its failure must end the run
    // before pic.s is opened for writing, or the only good export would be lost.
    const RunResult r = run({"pic.bmp"}, " \r\033");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "veltrin: cannot copy 'pic.s' to 'pic.s~': Is a directory; 'pic.s' is left as it was\n");
    EXPECT_EQ(r.out.find("All done"), std::string::npos);
    EXPECT_EQ(read_file(dir + "/pic.s"), exported);
    // The first run's companions stay as they were, beside the file they describe.
    std::size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Every name a run may leave is listed here; a new companion file has to be added, or it
        // counts as a leftover.
        leftovers += name != "pic.bmp" && name != "pic.s" && name != "pic.s~" && name != "pic.h" && name != "pic.inc" &&
                     name != "pic.table.s";
    }
    EXPECT_EQ(leftovers, 0u) << "a temporary copy was left behind";
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro under the address sanitizer. Clang answers through __has_feature, which
// needs its own nested #if: a preprocessor without it could not parse the call.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The binary with an address-space limit; keys from a file, output to files.
// Waits at most 60 seconds.
int run_limited(const std::string& dir, const std::vector<std::string>& args, std::size_t address_space,
                std::string& out, std::string& err) {
    write_file(dir + "/keys", {' ', 't', 'g', '\r', 0x1B});
    const int in = open((dir + "/keys").c_str(), O_RDONLY | O_CLOEXEC);
    // Files instead of pipes: the child can write any amount while the parent only waits, with no
    // full pipe to block it.
    const int o = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int e = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const RunRequest request{.args = args, .directory = dir, .address_space_limit = static_cast<long>(address_space)};
    const pid_t child = spawn_veltrin(request, {in, o, e});
    // The parent's descriptors are closed before the result is checked, so a failed spawn leaks
    // none.
    for (int fd : {in, o, e}) close(fd);
    if (child < 0) return -1;
    const int status = wait_with_deadline(child, 60);
    // On -1 the two strings stay as the caller passed them; they are read only once the child has
    // ended and its output is complete.
    if (status < 0) return -1;
    out = read_file(dir + "/out");
    err = read_file(dir + "/err");
    return status;
}

TEST_F(Notices, MemoryThatRunsOutEndsTheRunWithOneLine) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
    // 8192 x 8192 pixels: 32 MiB of file (the screen keeps it as its store), more than 24 MiB of address space hold.
    BmpSpec spec;
    // At 4 bits a pixel, 8192 x 8192 / 2 is 33554432 bytes, against a limit of 24 << 20 =
    // 25165824. A smaller picture might fit and the run would succeed.
    spec.width = 8192;
    spec.height = 8192;
    spec.pixel = [](int x, int y) { return static_cast<uint8_t>(x ^ y); };
    put("big.bmp", build_bmp(spec));
    std::string out, err;
    const int status = run_limited(dir, {"big.bmp"}, std::size_t{24} << 20, out, err);
    ASSERT_NE(status, -1) << "still running after 60 seconds";
    EXPECT_EQ(status, 2) << err;
    // Exact equality rules out extra lines, such as the runtime's message for an uncaught
    // exception.
    EXPECT_EQ(err, "veltrin: out of memory while converting 'big.bmp'\n");
    EXPECT_EQ(out.find("All done"), std::string::npos);
}

}  // namespace
