// Runs one case of tests/cli: a file of directives that sets up a folder,
// runs the binary with arguments and keys, and holds what it printed, its
// status and the files it left against the bytes written in the case or in
// tests/cli/expected. The directives are listed in tests/cli/README.md.
//
//   cli_case CASE_FILE        status 0 passed, 1 failed, 77 skipped
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/bmp_builder.h"
#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Set when this test itself is compiled. One compiler family defines __SANITIZE_ADDRESS__, the
// other answers through __has_feature, and the test of the feature sits in an #if of its own
// because a preprocessor without __has_feature could not parse it in the same condition. Read by
// `skip-if sanitized`.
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

// Thrown for what makes going on pointless: a malformed directive, a missing file, a setup step
// that failed. It ends the case, unlike Case::fail, which counts a wrong result and lets the next
// directives run.
struct CaseError {
    std::string message;
};
// Ends the case without judging it. run_all catches CaseError alone, so this passes straight
// through to main and its reason is printed without a line number.
struct Skipped {
    std::string reason;
};

// Bytes shown with their escapes, cut at `limit`.
std::string shown(const std::string& bytes, std::size_t limit = 400) {
    // `limit` counts bytes of the input, not characters of the result, so escapes can make the
    // text longer than the limit. Bytes from 0x80 up pass unchanged, which keeps UTF-8 readable.
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') text += "\\n";
        else if (c == '\r') text += "\\r";
        else if (c == '\t') text += "\\t";
        else if (c == '\\') text += "\\\\";
        else if (c == '"') text += "\\\"";
        else if (c < 0x20 || c == 0x7F) {
            // A backslash, three digits and the end mark need five bytes. The width is fixed at
            // three digits so that a digit following in the text cannot be read as part of the
            // escape: byte 0x1B then '7' shows as \0337.
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            text += octal;
        } else text += static_cast<char>(c);
    }
    if (bytes.size() > limit) text += "... (" + std::to_string(bytes.size()) + " bytes)";
    return "\"" + text + "\"";
}

// Where two texts part: the line of each there, for a failure message.
std::string difference(const std::string& got, const std::string& want) {
    // Ends at the first differing byte, or at the shorter text's length when one text begins with
    // the other.
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    // The search starts before `at`, so that when the differing byte is itself a line end, the
    // line it closes is shown and not the next. With "ab\ncd\n" expected and "ab\ncx\n" got, `at`
    // is 4, the newline found is at 2, `from` is 3 and the line is 2.
    const std::size_t line_start = want.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = line_start == std::string::npos ? 0 : line_start + 1;
    const std::size_t line = static_cast<std::size_t>(std::count(want.begin(), want.begin() + static_cast<long>(from), '\n')) + 1;
    auto piece = [&](const std::string& text) {
        // The text stops where the other goes on with a new line: got "ab\n" against "ab\ncd\n"
        // has `from` 3 and size 3, so there is nothing to cut out.
        if (from >= text.size()) return std::string("(ends)");
        const std::size_t end = text.find('\n', at);
        return shown(text.substr(from, (end == std::string::npos ? text.size() : end + 1) - from), 200);
    };
    return "they part at byte " + std::to_string(at) + ", line " + std::to_string(line) + ": got " + piece(got) +
           ", expected " + piece(want) + " (" + std::to_string(got.size()) + " bytes, expected " +
           std::to_string(want.size()) + ")";
}

// The words of a directive line: bare words, or "quoted" with C escapes
// (\n \r \t \e \\ \" \0 \NNN octal \xHH).
std::vector<std::string> split_words(const std::string& line) {
    // A quoted word ends at its closing quote even when no blank follows, so "a"b makes two words,
    // while a quote inside a bare word is an ordinary character. An empty pair of quotes gives an
    // empty word; a blank line gives no words at all.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] != '"') {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
            words.push_back(word);
            continue;
        }
        ++i;
        bool closed = false;
        while (i < line.size()) {
            char c = line[i++];
            if (c == '"') {
                closed = true;
                break;
            }
            // A backslash that is the line's last character has nothing to escape and is kept; the
            // quote is then still open and is reported below.
            if (c != '\\' || i >= line.size()) {
                word += c;
                continue;
            }
            c = line[i++];
            switch (c) {
                case 'n': word += '\n'; break;
                case 'r': word += '\r'; break;
                case 't': word += '\t'; break;
                case 'e': word += '\033'; break;
                case 'b': word += '\b'; break;
                case 'x': {
                    int value = 0, digits = 0;
                    // Stops after two digits, where C would take as many as follow: \x41B is the
                    // byte 0x41 and then the letter B.
                    while (digits < 2 && i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) {
                        value = value * 16 + std::stoi(std::string(1, line[i++]), nullptr, 16);
                        ++digits;
                    }
                    if (digits == 0) throw CaseError{"\\x without hex digits in: " + line};
                    word += static_cast<char>(value);
                    break;
                }
                default:
                    // One to three octal digits, the first already in `c`: \101 counts 1, 8, 65
                    // and gives 'A', and \0012 gives byte 1 followed by '2'. \0 puts a zero byte
                    // in the word, which std::string holds like any other.
                    if (c >= '0' && c <= '7') {
                        int value = c - '0', digits = 1;
                        while (digits < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7') {
                            value = value * 8 + (line[i++] - '0');
                            ++digits;
                        }
                        word += static_cast<char>(value);
                    } else word += c;  // \\ \" and the rest stand for themselves
            }
        }
        if (!closed) throw CaseError{"a quote is not closed in: " + line};
        words.push_back(word);
    }
    return words;
}

// Takes the text only when all of it is a number. std::stol stops quietly at the first character
// it cannot use, so for "12k" `used` is 2 against a size of 3 and the text is refused. Base 0 lets
// the prefix choose: 0x1C is 28, 010 is 8.
long number(const std::string& text, int base = 10) {
    std::size_t used = 0;
    long value = 0;
    try {
        value = std::stol(text, &used, base);
    } catch (const std::exception&) {
        // Both no digits and a value too large for long arrive here, and end in the same error as
        // trailing characters.
        used = 0;
    }
    if (used == 0 || used != text.size()) throw CaseError{"not a number: '" + text + "'"};
    return value;
}

// The colour index of each pixel of a picture made by `picture`.
std::function<uint8_t(int, int)> pattern(const std::string& name) {
    // The builder's own: a diagonal of the sixteen colours.
    if (name == "diagonal") return [](int x, int y) { return static_cast<uint8_t>((x + y) % 16); };
    // Each 8 x 8 tile marks itself: its column in the first pixel of its
    // first row, its row in the second pixel, so a tile's first row in the
    // output ("dc.l $CR000000") tells which tile it is.
    if (name == "tile-marks")
        return [](int x, int y) {
            // The column goes into the first pixel of each of the tile's rows, the row number only
            // into its top row: pixel (16, 9) gives 2, (17, 8) gives 1, (17, 9) gives 0. Both
            // numbers start again at 0 after sixteen tiles.
            return static_cast<uint8_t>(x % 8 == 0 ? (x / 8) % 16 : y % 8 == 0 && x % 8 == 1 ? (y / 8) % 16 : 0);
        };
    // Each tile in one colour: its column and row added, mod 16.
    if (name == "tiles") return [](int x, int y) { return static_cast<uint8_t>((x / 8 + y / 8) % 16); };
    // Not brought down to sixteen colours as the other patterns are: x = 16, y = 0 gives 16.
    if (name == "xor") return [](int x, int y) { return static_cast<uint8_t>(x ^ y); };
    if (name.size() == 1 && std::isxdigit(static_cast<unsigned char>(name[0]))) {
        // Captured by value below, since the returned function is called after this one has ended.
        const uint8_t colour = static_cast<uint8_t>(number(name, 16));
        return [colour](int, int) { return colour; };
    }
    throw CaseError{"no pixel pattern '" + name + "' (diagonal, tile-marks, tiles, xor or one hex digit)"};
}

// One case: its folder, the request being prepared for the next run, the result of the last one
// and the bytes saved under labels. The directives work on this shared state strictly in the order
// of the file, so a check sees the folder as it is at that point and the output of the nearest
// `run` above it.
class Case {
public:
    Case(fs::path file, fs::path cli_dir, fs::path source_dir)
        : file_(std::move(file)), cli_dir_(std::move(cli_dir)), source_dir_(std::move(source_dir)) {}

    // Throws CaseError for a failure, Skipped for a skip.
    void run_all() {
        if (!fs::is_regular_file(file_)) throw CaseError{"cannot read the case"};
        std::istringstream lines(read_file(file_.string()));
        dir_ = make_temp_dir();
        std::string line, continued;
        while (std::getline(lines, line)) {
            ++line_number_;
            // Joins continued lines before they are split, so a break may fall inside a quoted
            // word; nothing is put between the parts, and the next line's leading blanks stay. It
            // applies to comment lines too. The count moves on with each line taken, so messages
            // name the last line of a joined directive.
            while (!line.empty() && line.back() == '\\' && std::getline(lines, continued)) {
                line.pop_back();
                line += continued;
                ++line_number_;
            }
            std::vector<std::string> words = split_words(line);
            // Looks at the first word, so a comment may be indented, while a # further along the
            // line is an ordinary word.
            if (words.empty() || words[0].starts_with("#")) continue;
            try {
                directive(words);
            } catch (const CaseError& error) {
                // Directives throw without knowing their place; the line's number and text are put
                // in front here.
                throw CaseError{"line " + std::to_string(line_number_) + " (" + line + "): " + error.message};
            }
        }
        // Without a run there is nothing to judge, and the case would otherwise pass. A skip
        // leaves earlier by its exception and never gets here.
        if (runs_ == 0) throw CaseError{"the case runs nothing"};
    }

    int failures() const { return failures_; }
    const std::string& folder() const { return dir_; }

private:
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // An expected file under tests/cli. A missing one is written from what
    // the run gave when VELTRIN_CLI_WRITE_MISSING=1 (for a new case: check
    // its bytes by hand, or with the assembler, before committing it).
    std::string expected_file(const std::string& name, const std::string& got) const {
        // `got` is used only to make a missing file; the comparison is left to the caller.
        const fs::path where = cli_dir_ / name;
        if (!fs::exists(where)) {
            const char* write = std::getenv("VELTRIN_CLI_WRITE_MISSING");
            // Any value other than exactly 1 counts as off, so a missing file normally ends the
            // case.
            if (write == nullptr || std::string(write) != "1") throw CaseError{"no expected file " + where.string()};
            fs::create_directories(where.parent_path());
            write_file(where.string(), {got.begin(), got.end()});
            std::cout << "wrote " << where.string() << " (" << got.size() << " bytes): check it\n";
        }
        // A file written just above is read back here, so the directive then compares the run with
        // its own bytes.
        return read_file(where.string());
    }
    std::string folder_file(const std::string& name) const {
        struct stat status {};
        // Without this, a file the run failed to make would have to be told from an empty one.
        // lstat looks at the name itself, so a link whose target is gone gets past this test and
        // on to the reading.
        if (lstat(path(name).c_str(), &status) != 0) throw CaseError{"'" + name + "' is not there"};
        return read_file(path(name));
    }
    // The bytes a directive expects: a "quoted" text, the contents of an
    // expected file (a name with a slash, under tests/cli), or of a file
    // saved earlier in the case (@LABEL).
    std::string expected(const std::string& word) const {
        // The project's version, which the program names.
        if (const std::size_t at = word.find("${version}"); at != std::string::npos)
            return expected(word.substr(0, at) + VELTRIN_VERSION + word.substr(at + 10));
        // The versions are already in place: each call above replaces one ${version}, ten
        // characters long, and starts again on the result. The quotes are gone as well, so a text
        // that begins with @ is looked up as a label even if it was quoted.
        if (word.starts_with("@")) {
            const auto saved = saved_.find(word.substr(1));
            if (saved == saved_.end()) throw CaseError{"nothing saved as " + word};
            // Saved bytes go back exactly as they were kept; a ${version} inside them is not
            // replaced.
            return saved->second;
        }
        return word;
    }
    // The counts include the directive's own name: 3, 3 means two arguments. Directives call this
    // before they index `words`, so the bounds must cover the highest index they read without a
    // check of their own.
    static void need(const std::vector<std::string>& words, std::size_t least, std::size_t most, const char* usage) {
        if (words.size() < least || words.size() > most) throw CaseError{std::string("usage: ") + usage};
    }
    void fail(const std::string& what) {
        // Returns instead of throwing, so one pass through a case can report several wrong
        // results; main turns the count into the status.
        ++failures_;
        std::cout << file_.filename().string() << ":" << line_number_ << ": " << what << "\n";
    }
    void need_run(const std::string& word) const {
        // Before the first run `last_` is an empty result, and a check such as `lacks` would pass
        // against it without meaning anything.
        if (runs_ == 0) throw CaseError{"'" + word + "' before any run"};
    }
    // The text of a stream, of a file of the folder, for has/lacks/starts/ends.
    std::string subject(const std::string& which, const std::string& name = "") const {
        if (which == "stdout") return last_.out;
        if (which == "stderr") return last_.err;
        return folder_file(name);
    }
    void compare(const std::string& what, const std::string& got, const std::string& want) {
        if (got != want) fail(what + " differs: " + difference(got, want));
    }
    // A mismatch is counted through fail, but an unknown mode throws, being an error of the case
    // and not of the program. An empty `want` is found in every text: `has` then passes and
    // `lacks` fails.
    void check_text(const std::string& what, const std::string& mode, const std::string& got, const std::string& want) {
        if (mode == "=") compare(what, got, want);
        else if (mode == "has") {
            if (got.find(want) == std::string::npos) fail(what + " lacks " + shown(want) + ": " + shown(got, 1200));
        } else if (mode == "lacks") {
            if (got.find(want) != std::string::npos) fail(what + " holds " + shown(want) + ": " + shown(got, 1200));
        } else if (mode == "starts") {
            if (!got.starts_with(want)) fail(what + " does not start with " + shown(want) + ": " + shown(got, 600));
        } else if (mode == "ends") {
            // Shows the end of the text, as much as was expected and 200 bytes before it: for 1000
            // bytes got and 10 expected, from byte 790. The smaller of the two sizes is subtracted
            // so that a short text does not take the start below zero.
            if (!got.ends_with(want))
                fail(what + " does not end with " + shown(want) + ": ..." +
                     shown(got.substr(got.size() - std::min(got.size(), want.size() + 200))));
        } else throw CaseError{"no comparison '" + mode + "' (=, has, lacks, starts, ends)"};
    }

    // Does one directive at once; nothing is queued except what is put in `next_` for a later
    // `run`. A new directive goes into this chain before the last else, which refuses unknown
    // names.
    void directive(const std::vector<std::string>& w) {
        const std::string& name = w[0];
        // The folder, before a run or between runs.
        if (name == "picture") {
            need(w, 2, 99, "picture NAME [width=W] [height=H] [bits=B] [compression=C] [colours=N] [gap=N] "
                          "[pixels=PATTERN] [palette=RRGGBB,...]");
            // Settings that are not named keep the builder's defaults, and of a setting given
            // twice the last one counts.
            BmpSpec spec;
            for (std::size_t i = 2; i < w.size(); ++i) {
                const std::size_t equals = w[i].find('=');
                if (equals == std::string::npos) throw CaseError{"'" + w[i] + "' is not KEY=VALUE"};
                const std::string key = w[i].substr(0, equals), value = w[i].substr(equals + 1);
                if (key == "width") spec.width = static_cast<int32_t>(number(value));
                else if (key == "height") spec.height = static_cast<int32_t>(number(value));
                else if (key == "bits") spec.bit_count = static_cast<uint16_t>(number(value));
                else if (key == "compression") spec.compression = static_cast<uint32_t>(number(value));
                else if (key == "colours") spec.clr_used = static_cast<uint32_t>(number(value));
                else if (key == "gap") spec.gap_after_palette = static_cast<uint32_t>(number(value));
                else if (key == "pixels") spec.pixel = pattern(value);
                else if (key == "palette") {
                    std::istringstream entries(value);
                    std::string entry;
                    for (std::size_t k = 0; std::getline(entries, entry, ','); ++k) {
                        // The six characters are counted here and number() refuses any that are
                        // not hex digits. Entries beyond those given keep the builder's colours.
                        if (k >= 16 || entry.size() != 6) throw CaseError{"a palette is up to 16 RRGGBB entries"};
                        const long rgb = number(entry, 16);
                        // The lowest byte goes first, giving blue, green, red, the order of a BMP
                        // palette: FF8000 becomes 00, 80, FF.
                        spec.palette[k] = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                                           static_cast<uint8_t>(rgb >> 16)};
                    }
                } else throw CaseError{"no picture setting '" + key + "'"};
            }
            write_file(path(w[1]), build_bmp(spec));
        } else if (name == "copy") {
            need(w, 3, 3, "copy NAME SOURCE (a file of the source tree)");
            // Taking the error as a value lets the message name the source, and keeps it a
            // CaseError, which main knows how to report.
            std::error_code error;
            fs::copy_file(source_dir_ / w[2], path(w[1]), fs::copy_options::overwrite_existing, error);
            if (error) throw CaseError{"cannot copy " + (source_dir_ / w[2]).string() + ": " + error.message()};
        } else if (name == "text" || name == "append") {
            need(w, 3, 3, "text|append NAME \"BYTES\"|@LABEL");
            // `append` reads the present contents first, so the file must exist; `text` starts
            // from nothing and replaces what was there.
            const std::string bytes = (name == "append" ? folder_file(w[1]) : std::string()) + expected(w[2]);
            write_file(path(w[1]), {bytes.begin(), bytes.end()});
        } else if (name == "zeros") {
            need(w, 3, 3, "zeros NAME COUNT");
            write_file(path(w[1]), std::vector<uint8_t>(static_cast<std::size_t>(number(w[2])), 0));
        } else if (name == "poke8" || name == "poke16" || name == "poke32") {
            need(w, 4, 4, "pokeN NAME OFFSET VALUE (little-endian; 0x for hex)");
            const std::string text = folder_file(w[1]);
            std::vector<uint8_t> bytes(text.begin(), text.end());
            // Base 0 here and for the value, so offsets can be written in hex as in a format's
            // description; a leading 0 means octal.
            const std::size_t offset = static_cast<std::size_t>(number(w[2], 0));
            const long value = number(w[3], 0);
            if (name == "poke8") {
                // A byte past the end makes the file grow, with zeros in the gap: offset 5 in a
                // file of 3 bytes gives 6 bytes, of which 3 and 4 are zero.
                if (bytes.size() < offset + 1) bytes.resize(offset + 1);
                bytes[offset] = static_cast<uint8_t>(value);
            } else if (name == "poke16") poke16(bytes, offset, static_cast<uint16_t>(value));
            else poke32(bytes, offset, static_cast<uint32_t>(value));
            write_file(path(w[1]), bytes);
        } else if (name == "resize") {
            need(w, 3, 4, "resize NAME BYTES [FILL] (cut short, or grown with zeros or the byte FILL)");
            const std::string text = folder_file(w[1]);
            std::vector<uint8_t> bytes(text.begin(), text.end());
            // FILL goes only into bytes that are added; when the file is cut short it has no
            // effect. The size is read as decimal, FILL in base 0.
            bytes.resize(static_cast<std::size_t>(number(w[2])), w.size() == 4 ? static_cast<uint8_t>(number(w[3], 0)) : 0);
            write_file(path(w[1]), bytes);
        } else if (name == "mkdir") {
            need(w, 2, 2, "mkdir NAME");
            fs::create_directories(path(w[1]));
        } else if (name == "symlink") {
            need(w, 3, 3, "symlink NAME TARGET");
            // The target is stored as written and need not exist. A relative one is resolved from
            // the link's own folder, not from where the test runs.
            fs::create_symlink(w[2], path(w[1]));
        } else if (name == "chmod") {
            need(w, 3, 3, "chmod NAME OCTAL_MODE");
            if (chmod(path(w[1]).c_str(), static_cast<mode_t>(number(w[2], 8))) != 0)
                throw CaseError{"cannot chmod " + w[1] + ": " + std::strerror(errno)};
        } else if (name == "remove") {
            need(w, 2, 2, "remove NAME");
            // Removing a name that is not there is no error. A folder goes with all it holds, and
            // of a link only the link itself goes.
            fs::remove_all(path(w[1]));
        } else if (name == "save") {
            need(w, 3, 3, "save NAME|@stdout|@stderr LABEL (the bytes now, for a later @LABEL)");
            // Here @ names a stream, not a label. The bytes are copied, so a later run that
            // changes the stream or the file leaves the label alone, and saving to a label again
            // replaces it.
            if (w[1] == "@stdout" || w[1] == "@stderr") {
                need_run(name);
                saved_[w[2]] = w[1] == "@stdout" ? last_.out : last_.err;
            } else saved_[w[2]] = folder_file(w[1]);
        } else if (name == "skip-if") {
            need(w, 3, 4, "skip-if sanitized \"REASON\", or skip-if missing PATH \"REASON\"");
            if (w[1] == "sanitized" && w.size() == 3) {
                if (kSanitized) throw Skipped{w[2]};
            } else if (w[1] == "missing" && w.size() == 4) {
                // The path is used as given, not under the case's folder.
                if (!fs::exists(w[2])) throw Skipped{w[3]};
            } else throw CaseError{"skip-if knows 'sanitized' and 'missing PATH'"};
        }
        // The next run.
        else if (name == "keys") {
            need(w, 2, 99, "keys \"BYTES\"|@LABEL|N*TEXT... (standard input of the next run, the pieces joined)");
            // Replaces the input set by an earlier `keys` or `keys-from`; the two do not add up.
            next_.input.clear();
            for (std::size_t i = 1; i < w.size(); ++i) {
                const std::size_t star = w[i].find('*');
                // A count needs at least one digit before the first star and nothing but digits:
                // 3*ab is repeated, *ab and a*b are typed as they stand.
                const bool repeated = star != std::string::npos && star > 0 &&
                                      std::all_of(w[i].begin(), w[i].begin() + static_cast<long>(star), ::isdigit);
                if (!repeated) {
                    next_.input += expected(w[i]);
                    continue;
                }
                const long times = number(w[i].substr(0, star));
                // Adds what follows the star, so 3*ab gives ababab. This text does not go through
                // expected(), so a label or ${version} in it stays literal.
                for (long k = 0; k < times; ++k) next_.input += w[i].substr(star + 1);
            }
        } else if (name == "keys-from") {
            need(w, 2, 2, "keys-from NAME (a file of the folder as the next run's standard input)");
            next_.input = folder_file(w[1]);
        } else if (name == "env") {
            need(w, 2, 2, "env NAME=VALUE (for the next run)");
            if (w[1].find('=') == std::string::npos) throw CaseError{"'" + w[1] + "' is not NAME=VALUE"};
            // Adds to the list, so several `env` lines hold together for the same run.
            next_.env.push_back(w[1]);
        } else if (name == "limit") {
            need(w, 3, 3, "limit address-space|file-size BYTES (for the next run)");
            if (w[1] == "address-space") next_.address_space_limit = number(w[2]);
            else if (w[1] == "file-size") next_.file_size_limit = number(w[2]);
            else throw CaseError{"no limit '" + w[1] + "'"};
        } else if (name == "unprivileged") {
            need(w, 1, 1, "unprivileged (the next run without root's rights)");
            // The function answers with the reason why not, or with an empty text when the rights
            // can be dropped. A machine that cannot do so skips the case instead of failing it.
            if (!unprivileged_unavailable().empty()) throw Skipped{unprivileged_unavailable()};
            next_.unprivileged = true;
        } else if (name == "run") {
            RunRequest request = next_;
            // The arguments go to the program as split: neither @LABEL nor ${version} is replaced
            // in them.
            request.args.assign(w.begin() + 1, w.end());
            request.directory = dir_;
            // The C locale unless the case says otherwise: the separator and the messages in ASCII.
            request.env.insert(request.env.begin(), "LC_ALL=C");
            last_ = run_veltrin(request);
            ++runs_;
            // Input, environment, limits and rights hold for one run only; a case that needs them
            // again must say so again before its next `run`.
            next_ = RunRequest{};
            // Counted and not thrown, so the checks that follow still report on what was caught
            // until then.
            if (last_.status == -1) fail("the run did not end by its deadline: " + shown(last_.err));
        }
        // What the last run did.
        else if (name == "status") {
            need(w, 2, 2, "status N");
            need_run(name);
            if (last_.status != number(w[1]))
                fail("status " + std::to_string(last_.status) + ", expected " + w[1] + "; standard error " +
                     shown(last_.err));
        } else if (name == "stdout" || name == "stderr") {
            need(w, 2, 3, "stdout|stderr [has|lacks|starts|ends] \"TEXT\"|@LABEL, or stdout|stderr = FILE");
            need_run(name);
            const std::string what = name == "stdout" ? "standard output" : "standard error";
            // With two words the second is always the text, even if it reads `has` or `=`; a mode
            // is recognised only when a third word follows.
            if (w.size() == 2) check_text(what, "=", subject(name), expected(w[1]));
            else if (w[1] == "=") check_text(what, "=", subject(name), expected_file(w[2], subject(name)));
            else check_text(what, w[1], subject(name), expected(w[2]));
        } else if (name == "file") {
            need(w, 3, 4, "file NAME \"BYTES\"|@LABEL, file NAME = FILE, or file NAME has|lacks|starts|ends \"TEXT\"");
            const std::string what = "'" + w[1] + "'";
            if (w.size() == 3) check_text(what, "=", folder_file(w[1]), expected(w[2]));
            else if (w[2] == "=") check_text(what, "=", folder_file(w[1]), expected_file(w[3], folder_file(w[1])));
            else check_text(what, w[2], folder_file(w[1]), expected(w[3]));
        } else if (name == "size") {
            need(w, 3, 3, "size NAME BYTES");
            const long size = static_cast<long>(folder_file(w[1]).size());
            if (size != number(w[2])) fail("'" + w[1] + "' holds " + std::to_string(size) + " bytes, not " + w[2]);
        } else if (name == "absent" || name == "present") {
            need(w, 2, 2, "absent|present NAME");
            struct stat status {};
            // lstat does not follow links, so a link whose target is gone still counts as present.
            const bool there = lstat(path(w[1]).c_str(), &status) == 0;
            if (there != (name == "present")) fail("'" + w[1] + "' is " + (there ? "there" : "not there"));
        } else if (name == "kind") {
            need(w, 3, 3, "kind NAME file|folder|symlink");
            struct stat status {};
            // Also lstat: with stat a link would be reported as the kind of its target and
            // "symlink" could never come out.
            const std::string kind = lstat(path(w[1]).c_str(), &status) != 0 ? "nothing"
                                     : S_ISLNK(status.st_mode)                 ? "symlink"
                                     : S_ISDIR(status.st_mode)                 ? "folder"
                                     : S_ISREG(status.st_mode)                 ? "file"
                                                                               : "another kind of file";
            if (kind != w[2]) fail("'" + w[1] + "' is " + kind + ", not " + w[2]);
        } else if (name == "mode") {
            need(w, 3, 3, "mode NAME OCTAL (of the file a link names)");
            struct stat status {};
            if (stat(path(w[1]).c_str(), &status) != 0) throw CaseError{"'" + w[1] + "' is not there"};
            char got[8];
            // The mask drops the file type and keeps the permission bits with setuid, setgid and
            // sticky: 0100644 becomes 0644.
            std::snprintf(got, sizeof got, "%04o", static_cast<unsigned>(status.st_mode & 07777));
            if ((status.st_mode & 07777) != static_cast<mode_t>(number(w[2], 8)))
                fail("'" + w[1] + "' has mode " + got + ", not " + w[2]);
        } else if (name == "only") {
            need(w, 2, 99, "only NAME... (the folder holds these and nothing else)");
            // `found` starts empty in this same statement. It takes the names at the top of the
            // folder, hidden ones included; a subfolder counts by its name and is not entered.
            std::vector<std::string> listed(w.begin() + 1, w.end()), found;
            for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(entry.path().filename().string());
            // The system lists a folder in no particular order, so both lists are sorted before
            // they are compared.
            std::sort(listed.begin(), listed.end());
            std::sort(found.begin(), found.end());
            if (listed != found) {
                std::string names;
                for (const std::string& f : found) names += " " + f;
                fail("the folder holds" + names);
            }
        } else throw CaseError{"no directive '" + name + "'"};
    }

    fs::path file_, cli_dir_, source_dir_;
    std::string dir_;
    // The last line read, counting the lines joined to it; fail() and the wrapped errors both
    // print it.
    int line_number_ = 0;
    int runs_ = 0;
    int failures_ = 0;
    // Filled by keys, keys-from, env, limit and unprivileged, copied by `run` and then cleared.
    RunRequest next_{};
    RunResult last_{};
    // Lasts for the whole case, across its runs, so the output of one run can be compared with
    // that of another.
    std::map<std::string, std::string> saved_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: cli_case CASE_FILE\n";
        // Its own status, so that a wrong call is not taken for a failed case.
        return 2;
    }
    Case c(argv[1], VELTRIN_CLI_DIR, VELTRIN_SOURCE_DIR);
    try {
        c.run_all();
    } catch (const Skipped& skipped) {
        std::cout << "SKIPPED: " << skipped.reason << "\n";
        return 77;
    } catch (const CaseError& error) {
        std::cout << argv[1] << ": " << error.message << "\n";
        return 1;
    }
    // Reached when each directive has been carried out. The failures themselves were printed as
    // they happened, so the total is all that is left to say.
    if (c.failures() > 0) {
        std::cout << c.failures() << " failure(s)\n";
        return 1;
    }
    return 0;
}
