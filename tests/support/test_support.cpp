/*
 * Builds the fixtures tests feed to the converter, runs the built programs as child processes, and
 * compares what comes out with what was expected. Both run helpers go through runOnce, which gives
 * the child its own environment, directory and pipes and returns its two outputs and status; the
 * output can then be cut by pieces or messageOf and handed to the expectSame functions. Those
 * report only the first difference, with Shift-JIS made readable or bytes in hexadecimal.
 * In-process runs are observed through the scripted keyboard and the recording progress instead,
 * which keep keys in queues and reports as short strings.
 */
#include "tests/support/test_support.h"

#include "tools/song_builder.h"

#include "base/number_text.h"
#include "platform/cp932.h"

#include <array>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

// POSIX leaves the declaration of this variable to the program; runOnce copies the inherited
// environment from it.
extern char** environ;

namespace noza::test {

// The buffer starts at twice the UTF-8 length plus four and is cut to what iconv wrote, since
// iconv lowers outLeft as it goes. If a character cannot be converted, the test is marked failed
// but goes on, with the text converted up to that character as the result.
std::string sjis(std::string_view utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    char* o = out.data();
    std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    EXPECT_NE(r, static_cast<std::size_t>(-1)) << "no Shift-JIS for: " << utf8;
    out.resize(out.size() - outLeft);
    return out;
}

// Each value keeps only its low eight bits, so 0x41 gives one byte "A" and 0x141 would give the
// same. Zero values are kept as bytes of the string.
std::string bytes(std::initializer_list<unsigned> values) {
    std::string s;
    for (unsigned v : values) s += static_cast<char>(v);
    return s;
}

std::string eventBytes(std::span<const RcpEvent> events) {
    std::string s;
    for (const RcpEvent& e : events) s += bytes({e.command, e.step, e.gate, e.velocity});
    return s;
}

// Step and gate are narrowed to the one byte an RCP 2.0 record has for each: a step of 256 would
// come out as 0.
std::vector<RcpEvent> recordsOf(std::span<const EventValues> events) {
    std::vector<RcpEvent> records;
    for (const EventValues& e : events)
        records.push_back({e.code, static_cast<std::uint8_t>(e.step), static_cast<std::uint8_t>(e.gate), e.velocity});
    return records;
}

std::string eventBytes(std::span<const EventValues> events) { return eventBytes(recordsOf(events)); }

// Only a NozaError is turned into a code; any other exception passes through to the test.
ErrorCode codeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const NozaError& e) {
        return e.code();
    }
    return 0;
}

// The returned span points at a function-local static, so it stays valid after the call and every
// caller shares the one image. With cm64Reset set the span is empty.
std::span<const SetupImage> setupsFor(const ConversionOptions& options) {
    static const SetupImage cm6 = setupImageOf(cm6Format);
    if (options.cm64Reset) return {};
    return std::span(&cm6, 1);
}

SetupPace classicPace(const ConversionOptions& options) { return setupPace(options, rcp2Layout, 120, 48); }

// Uses the same pace and set-up list that classicPace and setupsFor give for these options, so a
// test that combines the three works with matching values.
InsertedMeasureSize classicMeasure(const ConversionOptions& options) {
    return insertedMeasureSize(options, rcp2Layout, classicPace(options), setupsFor(options));
}

InsertedEvent cm6Block(const Cm64AreaRow& row, std::span<const std::uint8_t> data, std::uint32_t step) {
    return setupBlock(SetupPart{&row, 0, data}, cm6Format, step);
}

std::string lines(const std::vector<std::string>& all) {
    std::string s;
    for (const std::string& l : all) s += l + "\n";
    return s;
}

std::optional<Key> ScriptedKeyboard::pollKey() {
    if (waiting.empty()) return std::nullopt;
    Key k = waiting.front();
    waiting.pop_front();
    return k;
}

// The wait is counted and onWait runs before either queue is looked at, so the callback can still
// add the key this wait returns. Keys already in the buffer go first, then those in pressedLater.
Key ScriptedKeyboard::waitKey() {
    ++waits;
    if (onWait) onWait();
    if (!waiting.empty()) return *pollKey();
    if (pressedLater.empty()) {
        // The failure is recorded and a Return key handed back, because a test has no user who
        // could end a real wait.
        ADD_FAILURE() << "the program waits for a key that the test never presses";
        return Key{false, keyCode::returnKey};
    }
    Key k = pressedLater.front();
    pressedLater.pop_front();
    return k;
}

TempDir::TempDir() {
    std::random_device rd;
    // The random number and the process id together keep tests running at the same time out of
    // each other's directories.
    path_ = std::filesystem::temp_directory_path() / ("noza-test-" + std::to_string(rd()) + std::to_string(getpid()));
    std::filesystem::create_directories(path_);
}

// Errors go to ec wherever the calls take it, as a destructor must not throw. Each directory gets
// its permissions in the loop body, before the iterator steps into it on the next increment.
TempDir::~TempDir() {
    std::error_code ec;
    // Read-only directories made by a test must not stop the clean-up.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // The iterator visits only what is below path_, so the top directory needs its own call before
    // its entries can be removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

// The name may contain directories, which are made first; an existing file is replaced.
void TempDir::write(const std::string& name, std::string_view bytes) const {
    std::filesystem::create_directories((path_ / name).parent_path());
    std::ofstream f(path_ / name, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string TempDir::read(const std::string& name) const {
    std::ifstream f(path_ / name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

namespace {

// A POSIX TZ value whose local hour is `hour` now: the offset between it and the UTC hour.
std::string zoneForHour(int hour) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // With 03 UTC and hour 22 the difference is -19, which becomes 5: five hours west of 03 is 22
    // on the day before. With 01 UTC and hour 10 it is -9, nine hours east. The folding keeps the
    // offset within 12 hours either way; minutes stay those of UTC.
    int west = utc.tm_hour - hour;  // POSIX offsets count hours west of Greenwich
    if (west > 12) west -= 24;
    if (west < -12) west += 24;
    return "NOZA" + std::to_string(west);
}

RunResult runOnce(const std::filesystem::path& program, const std::filesystem::path& directory,
                  const std::vector<std::string>& arguments, int hour, const std::map<std::string, std::string>& env) {
    // Later assignments win: the inherited variables, then the fixed locale and zone, then the
    // caller's env, which can therefore override both.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        auto eq = s.find('=');
        if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
    }
    vars["LC_ALL"] = "C";
    vars["TZ"] = zoneForHour(hour);
    for (auto& [k, v] : env) vars[k] = v;
    std::vector<std::string> envStrings;
    for (auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
    // The pointers are taken only once envStrings is complete, since growing that vector would
    // move its strings and leave earlier pointers dangling. The arguments below follow the same
    // order, and both arrays end with the null that posix_spawn requires.
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings{program.string()};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    EXPECT_EQ(pipe(errPipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in the order they are added: input from /dev/null, the pipes
    // onto 1 and 2, the unused read ends closed, and last the change of directory.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its copies of the write ends, or the reads below would never see the
    // end of the output after the child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    RunResult result;
    EXPECT_EQ(spawned, 0) << "cannot start " << program;
    // Both pipes are watched together, so a child that fills one while the other is silent does
    // not block forever.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // The one-second limit brings the loop back to check the deadline even when nothing
        // arrives; an interrupted poll is simply tried again.
        if (poll(fds, 2, 1000) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too, because a pipe whose writer has gone may report that alone, and
            // the read that returns 0 is what closes it here.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe is left out while the
                // other is still read.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    // Pipes still open here mean the deadline passed; the child is killed first so that waitpid
    // below can return.
    if (open > 0) {
        ADD_FAILURE() << program.filename() << " did not end within 60 seconds";
        kill(pid, SIGKILL);
        for (auto& f : fds)
            if (f.fd >= 0) close(f.fd);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // A child ended by a signal gets 128 plus its number, as shells report it: SIGKILL, 9, gives
    // 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

}  // namespace

void RecordingProgress::fileNamed(RunFile file, std::string_view dosName) {
    // The enum's value is the index, so the words must stay in the order of RunFile's enumerators.
    static constexpr std::array<std::string_view, 4> words{"song", "cm6", "work", "gsd"};
    events.push_back("file " + std::string(words[static_cast<std::size_t>(file)]) + " " + std::string(dosName));
}

void RecordingProgress::trackActivity(int track, TrackActivity activity) {
    // Indexed by the enum's value as well: a new or moved TrackActivity needs the same change
    // here, or events get the wrong word.
    static constexpr std::array<std::string_view, 11> words{"searching", "found", "tempo", "gs setup", "cm64 reset", "la bank",
                                                             "cm6",       "gsd",   "rests", "copying",  "done"};
    events.push_back(trackEvent(track, words[static_cast<std::size_t>(activity)]));
}

void RecordingProgress::trackSizeBefore(int track, std::uint32_t size) {
    events.push_back(trackEvent(track, "size before " + hex4(size)));
}

void RecordingProgress::trackSizeAfter(int track, std::uint32_t size) {
    events.push_back(trackEvent(track, "size after " + hex4(size)));
}

void RecordingProgress::trackMemo(int track, std::string_view memo, bool empty) {
    events.push_back(trackEvent(track, (empty ? "empty, memo " : "memo ") + std::string(memo)));
}

void RecordingProgress::songRenaming(std::string_view directory, std::string_view song, std::string_view old) {
    events.push_back("rename in [" + std::string(directory) + "] " + std::string(song) + " to " + std::string(old));
}

void RecordingProgress::workFileRenaming(std::string_view directory, std::string_view work, std::string_view song) {
    events.push_back("rename in [" + std::string(directory) + "] " + std::string(work) + " to " + std::string(song));
}

RunResult runNozaIn(const std::filesystem::path& directory, const std::vector<std::string>& arguments, int hour,
                    const std::map<std::string, std::string>& env) {
    return runOnce(NOZA_BINARY, directory, arguments, hour, env);
}

RunResult runProgramIn(const std::filesystem::path& program, const std::filesystem::path& directory,
                       const std::vector<std::string>& arguments) {
    return runOnce(program, directory, arguments, 10, {});
}

// A source shorter than 454 bytes is never accepted, as the header comparison then has unequal
// lengths.
bool convertedFrom(const std::string& converted, const std::string& source) {
    // The whole CM6 file alone adds over 47,000 bytes.
    return converted.size() > source.size() + 47000 && converted.compare(0, 454, source, 0, 454) == 0 &&
           build::walksByItsSizes(converted);
}

// Without a line end, rfind gives npos and adding 1 wraps to 0, so the whole output is the
// message. Output that ends in a line end gives an empty one.
std::string messageOf(const RunResult& r) { return r.out.substr(r.out.rfind('\n') + 1); }

// The set sorts the names, so comparisons do not depend on the order the file system lists them
// in. Subdirectories are named but not entered.
std::set<std::string> entries(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory)) names.insert(e.path().filename().string());
    return names;
}

std::string readable(const std::string& bytes) { return platform::cp932ToUtf8(bytes); }

// The pieces of the output between line ends; the last one is what follows the last line end.
std::vector<std::string> pieces(const std::string& out) {
    // Starting with one empty piece keeps back() valid: "a\nb" gives "a" and "b", "a\n" gives "a"
    // and "", and empty output gives a single "".
    std::vector<std::string> all{""};
    for (char c : out) {
        if (c == '\n')
            all.emplace_back();
        else
            all.back() += c;
    }
    return all;
}

void expectSameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    // Both lists must be used up; when one is merely the beginning of the other, the report shows
    // "(nothing more)" for the shorter.
    if (i == actual.size() && i == expected.size()) return;
    ADD_FAILURE() << "log differs first at line " << i + 1 << " of " << expected.size() << "\n  printed:  "
                  << (i < actual.size() ? "\"" + readable(actual[i]) + "\"" : "(nothing more)") << "\n  expected: "
                  << (i < expected.size() ? "\"" + readable(expected[i]) + "\"" : "(nothing more)")
                  << (i > 0 ? "\n  after:    \"" + readable(expected[i - 1]) + "\"" : "");
}

std::string hexAround(const std::string& bytes, std::size_t at) {
    std::string s;
    // Two digits, a space and the closing zero fill the four chars exactly. The cast to unsigned
    // char below keeps bytes from 80h up from being sign-extended past two digits.
    char b[4];
    for (std::size_t i = at; i < bytes.size() && i < at + 12; ++i) {
        std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned char>(bytes[i]));
        s += b;
    }
    return s;
}

void expectSameBytes(const std::string& actual, const std::string& expected, const std::string& what) {
    if (actual == expected) return;
    // Here the position counts from 0, unlike the line number in expectSameLines. If one string is
    // the start of the other, it equals the shorter length and that side's hexadecimal is empty.
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    ADD_FAILURE() << what << ": " << actual.size() << " bytes, expected " << expected.size()
                  << "; first difference at byte " << i << "\n  written:  " << hexAround(actual, i)
                  << "\n  expected: " << hexAround(expected, i);
}

}  // namespace noza::test
