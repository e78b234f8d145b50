// Whole runs of the program that are cut short: by a signal at any moment, or earlier runs that
// were and left their traces. Whatever the moment, the song is either still the source or the
// converted song with the source under its old name, and the next run finishes the work.
//
// File systems without second names (where the song has to be renamed, not linked, to its old
// name) are stood in for by a preloaded library whose link() fails with EPERM; it can also
// record the program's syncs and renames and interrupt it right after the first rename.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/expected_log.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

extern char** environ;

namespace noza {
namespace {

namespace fs = std::filesystem;
using test::entries;
using test::messageOf;
using test::runNozaIn;

constexpr int hour = 9;
constexpr int alreadyConverted = 212;
constexpr int oldNameTaken = 58;
const std::string noSecondNames = NOZA_NO_SECOND_NAMES;

// The environment of a run with the library loaded. A sanitized build wants its own runtime
// first among the libraries; loaded after the preloaded one, it is told not to mind.
std::map<std::string, std::string> withoutSecondNames(std::map<std::string, std::string> more = {}) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    more["LD_PRELOAD"] = noSecondNames;
    more["ASAN_OPTIONS"] = std::string(asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                           "verify_asan_link_order=0";
    return more;
}
const std::string cm6Format = build::buildCm6Image(5);

build::SongSpec smallSong() {
    build::SongSpec song;
    song.tracks = {build::TrackSpec{"ONE", build::someNotes(3), {}, true},
                   build::TrackSpec{"TWO", build::someNotes(2), {}, true}};
    return song;
}

// Plain notes with a measure end every eighth event: nothing for the converter to change, only
// bytes to copy, so the run lasts long enough for a signal to land anywhere in it.
std::vector<RcpEvent> manyNotes(int count) {
    std::vector<RcpEvent> events;
    for (int i = 0; i < count; ++i)
        events.push_back(i % 8 == 7 ? RcpEvent{rcp::eventCode::measureEnd, 0, 0, 0}
                                    : RcpEvent{static_cast<std::uint8_t>(0x30 + i % 40), 24, 20, 100});
    return events;
}

// Track 1 stays short: it takes the set-up measure with the CM6 blocks as well.
build::SongSpec largeSong() {
    build::SongSpec song;
    song.title = "INTERRUPTED SONG";
    song.tracks.push_back(build::TrackSpec{"FIRST", manyNotes(200), {}, true});
    for (int t = 2; t <= 5; ++t)
        song.tracks.push_back(build::TrackSpec{"TRACK " + std::to_string(t), manyNotes(12000), {}, true});
    return song;
}

// Equal bytes; else where they part, without printing songs of many kilobytes.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected, the first difference at byte "
                                         << (differ.first - actual.begin());
}

bool isConverted(const std::string& song, const test::ExpectedSong& expected) {
    return song.size() == expected.beforeBlocks.size() + expected.blockBytes + expected.afterBlocks.size() &&
           song.starts_with(expected.beforeBlocks) && song.ends_with(expected.afterBlocks);
}

void expectConverted(const std::string& song, const test::RunSpec& run) {
    const test::ExpectedSong expected = test::expectedSong(run);
    ASSERT_EQ(song.size(), expected.beforeBlocks.size() + expected.blockBytes + expected.afterBlocks.size());
    EXPECT_TRUE(song.starts_with(expected.beforeBlocks));
    EXPECT_TRUE(song.ends_with(expected.afterBlocks));
}

// A directory with the song and its CM6 file.
struct SongDirectory {
    explicit SongDirectory(const build::SongSpec& song) {
        run.song = song;
        source = test::sourceBytes(run);
        dir.write("song.rcp", source);
        dir.write("sound.cm6", cm6Format);
    }
    fs::path at(const char* name) const { return dir.path() / name; }
    test::TempDir dir;
    test::RunSpec run;
    std::string source;
};

// The recorded syncs and renames, with each name cut to its last component.
struct Call {
    std::string what;  // "sync" or "rename"
    std::string first;
    std::string second;  // the new name of a rename, the file's size at a sync
};

std::vector<Call> readCalls(const fs::path& log) {
    std::vector<Call> calls;
    std::ifstream in(log);
    std::string line;
    auto leaf = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Call c;
        words >> c.what >> c.first >> c.second;
        c.first = leaf(c.first);
        if (c.what == "rename") c.second = leaf(c.second);
        calls.push_back(c);
    }
    return calls;
}

TEST(NoSecondNames, TheConvertedSongIsOnTheDiskBeforeTheSongGivesUpItsName) {
    SongDirectory song(smallSong());
    test::TempDir logDir;
    const fs::path log = logDir.path() / "calls.log";
    struct stat before {};
    ASSERT_EQ(::stat(song.at("song.rcp").c_str(), &before), 0);

    const test::RunResult r =
        runNozaIn(song.dir.path(), {"song", "/M"}, hour, withoutSecondNames({{"NOZA_PROBE_LOG", log.string()}}));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string converted = song.dir.read("song.rcp");
    expectConverted(converted, song.run);
    EXPECT_TRUE(sameBytes(song.dir.read("song.old"), song.source));
    EXPECT_EQ(entries(song.dir.path()), (std::set<std::string>{"song.old", "song.rcp", "sound.cm6"}));
    // The source itself moved to the old name: no second name was made.
    struct stat old {};
    ASSERT_EQ(::stat(song.at("song.old").c_str(), &old), 0);
    EXPECT_EQ(old.st_ino, before.st_ino);
    EXPECT_EQ(old.st_nlink, 1u);

    const std::vector<Call> calls = readCalls(log);
    const auto isRename = [](const char* from, const char* to) {
        return [=](const Call& c) { return c.what == "rename" && c.first == from && c.second == to; };
    };
    const auto songGoes = std::find_if(calls.begin(), calls.end(), isRename("song.rcp", "song.old"));
    const auto workComes = std::find_if(calls.begin(), calls.end(), isRename("NOZA.RCP", "song.rcp"));
    ASSERT_NE(songGoes, calls.end());
    ASSERT_NE(workComes, calls.end());
    EXPECT_LT(songGoes, workComes);
    // Flushed whole: the WorkFile already had the converted song's size when it was synced.
    const std::string fullSize = std::to_string(converted.size());
    EXPECT_TRUE(std::any_of(calls.begin(), songGoes, [&](const Call& c) {
        return c.what == "sync" && c.first == "NOZA.RCP" && c.second == fullSize;
    })) << "no sync of the finished WorkFile before the song was renamed";
}

TEST(NoSecondNames, AnInterruptBetweenTheRenamesWaitsUntilTheSongHasItsNameBack) {
    SongDirectory song(smallSong());
    const test::RunResult r = runNozaIn(song.dir.path(), {"song", "/M"}, hour,
                                        withoutSecondNames({{"NOZA_PROBE_TERM_ON_OLD", "1"}}));
    // The signal did come, and ended the run, but only once both names were in place.
    EXPECT_EQ(r.status, 128 + SIGTERM);
    ASSERT_TRUE(fs::exists(song.at("song.rcp")));
    expectConverted(song.dir.read("song.rcp"), song.run);
    EXPECT_TRUE(sameBytes(song.dir.read("song.old"), song.source));
    EXPECT_FALSE(fs::exists(song.at("NOZA.RCP")));
}

// A FAT disk through FUSE keeps no permission bits and refuses to change them: that is no
// failure, the converted song has the disk's own. And should the converted song fail to take
// the song's name, the song is back under it, the converted song beside it as NOZA.RCP.
TEST(NoSecondNames, NothingThatCanFailComesAfterTheSongGivesUpItsName) {
    SongDirectory noModes(smallSong());
    const test::RunResult r = runNozaIn(noModes.dir.path(), {"song", "/M"}, hour,
                                        withoutSecondNames({{"NOZA_PROBE_NO_MODES", "1"}}));
    EXPECT_EQ(r.status, 0) << r.err;
    expectConverted(noModes.dir.read("song.rcp"), noModes.run);
    EXPECT_TRUE(sameBytes(noModes.dir.read("song.old"), noModes.source));
    EXPECT_EQ(entries(noModes.dir.path()), (std::set<std::string>{"song.old", "song.rcp", "sound.cm6"}));

    SongDirectory failing(smallSong());
    const test::RunResult f = runNozaIn(failing.dir.path(), {"song", "/M"}, hour,
                                        withoutSecondNames({{"NOZA_PROBE_FAIL_WORK", "1"}}));
    EXPECT_EQ(f.status, errorCode::diskNotReady);
    EXPECT_TRUE(sameBytes(failing.dir.read("song.rcp"), failing.source));
    expectConverted(failing.dir.read("NOZA.RCP"), failing.run);
    EXPECT_EQ(entries(failing.dir.path()), (std::set<std::string>{"NOZA.RCP", "song.rcp", "sound.cm6"}));
}

// What a run stopped between the song's two names leaves: the old name a second name of the
// song. It is only a name, and the next run goes on as if it were not there.
TEST(InterruptedRuns, ALeftoverSecondNameOfTheSongIsDroppedAndTheSongConverts) {
    for (const char* leftover : {"song.old", "SONG.OLD"}) {
        SCOPED_TRACE(leftover);
        SongDirectory song(smallSong());
        fs::create_hard_link(song.at("song.rcp"), song.at(leftover));

        const test::RunResult r = runNozaIn(song.dir.path(), {"song", "/M"}, hour);
        EXPECT_EQ(r.status, 0) << r.out;
        expectConverted(song.dir.read("song.rcp"), song.run);
        EXPECT_TRUE(sameBytes(song.dir.read("song.old"), song.source));
        EXPECT_EQ(entries(song.dir.path()), (std::set<std::string>{"song.old", "song.rcp", "sound.cm6"}));
        struct stat old {};
        ASSERT_EQ(::stat(song.at("song.old").c_str(), &old), 0);
        EXPECT_EQ(old.st_nlink, 1u);
    }
}

// Anything else under the old name may be the user's: it stays, and the song with it.
TEST(InterruptedRuns, AnOldNameThatIsNotASecondNameOfTheSongIsRefused) {
    enum class Kind { copyOfTheSong, otherFile, secondNameOfAnotherFile, symbolicLinkToTheSong };
    struct Case {
        const char* what;
        Kind kind;
    };
    const Case cases[] = {
        {"a copy of the song", Kind::copyOfTheSong},
        {"another file", Kind::otherFile},
        {"a second name of another file", Kind::secondNameOfAnotherFile},
        {"a symbolic link to the song", Kind::symbolicLinkToTheSong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SongDirectory song(smallSong());
        switch (c.kind) {
            case Kind::copyOfTheSong:
                song.dir.write("song.old", song.source);
                break;
            case Kind::otherFile:
                song.dir.write("song.old", "an earlier version");
                break;
            case Kind::secondNameOfAnotherFile:
                song.dir.write("other.rcp", "an earlier version");
                fs::create_hard_link(song.at("other.rcp"), song.at("song.old"));
                break;
            case Kind::symbolicLinkToTheSong:
                fs::create_symlink("song.rcp", song.at("song.old"));
                break;
        }
        const std::set<std::string> present = entries(song.dir.path());
        const std::string old = song.dir.read("song.old");

        const test::RunResult r = runNozaIn(song.dir.path(), {"song", "/M"}, hour);
        EXPECT_EQ(r.status, oldNameTaken);
        EXPECT_EQ(entries(song.dir.path()), present);
        EXPECT_TRUE(sameBytes(song.dir.read("song.rcp"), song.source));
        EXPECT_TRUE(sameBytes(song.dir.read("song.old"), old));
        EXPECT_EQ(fs::is_symlink(song.at("song.old")), c.kind == Kind::symbolicLinkToTheSong);
    }
}

// The program started in a directory as a user would, with nothing to read and nowhere to print.
// Standard error goes to `errors` (none: nowhere), standard output to `output` (none: nowhere).
pid_t startNoza(const fs::path& directory, const std::map<std::string, std::string>& extra,
                const std::string& errors = "/dev/null", int output = -1) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string s = *e;
        if (const auto eq = s.find('='); eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
    }
    vars["LC_ALL"] = "C";
    for (const auto& [k, v] : extra) vars[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{NOZA_BINARY, "song", "/M"};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "cannot start " << NOZA_BINARY;
    return spawned == 0 ? pid : -1;
}

// The status as a shell reports it: 128 + the signal for a run that a signal ended.
int waitFor(pid_t pid) {
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// How long a whole run of the large song takes here: the middle one of three.
std::chrono::microseconds typicalRunTime(const std::map<std::string, std::string>& env) {
    std::vector<std::chrono::microseconds> times;
    for (int i = 0; i < 3; ++i) {
        SongDirectory song(largeSong());
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = startNoza(song.dir.path(), env);
        EXPECT_EQ(waitFor(pid), 0);
        times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

// Runs stopped by SIGTERM or SIGINT after a random part of a typical run, each followed by a
// run that is left alone. Whatever the moment, the first leaves the song whole and the source
// kept, and the second ends with the song converted.
void interruptAtRandomMoments(int trials, const std::map<std::string, std::string>& env) {
    const build::SongSpec layout = largeSong();
    test::RunSpec run;
    run.song = layout;
    const test::ExpectedSong expected = test::expectedSong(run);
    const std::chrono::microseconds runTime = typicalRunTime(env);
    std::mt19937 random(20240607);
    std::uniform_int_distribution<long> delay(0, runTime.count());
    std::map<std::string, int> outcomes;

    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        SongDirectory song(layout);
        const int signal = random() % 2 == 0 ? SIGTERM : SIGINT;
        const std::chrono::microseconds wait(delay(random));
        test::TempDir elsewhere;
        const std::string errors = (elsewhere.path() / "errors").string();
        const pid_t pid = startNoza(song.dir.path(), env, errors);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(wait);
        ::kill(pid, signal);
        const int status = waitFor(pid);
        EXPECT_TRUE(status == 0 || status == 128 + signal) << "status " << status;
        const std::string said = elsewhere.read("errors");

        ASSERT_TRUE(fs::exists(song.at("song.rcp"))) << "the song lost its name";
        const std::string first = song.dir.read("song.rcp");
        const bool converted = isConverted(first, expected);
        EXPECT_TRUE(converted || first == song.source) << "a damaged song of " << first.size() << " bytes";
        const bool old = fs::exists(song.at("song.old"));
        if (old) {
            EXPECT_TRUE(sameBytes(song.dir.read("song.old"), song.source));
        }
        if (converted) {
            EXPECT_TRUE(old) << "the song is converted, but its source is gone";
        }
        // An interrupted run says where it left the song, and only what is so.
        if (status != 0) {
            // (A signal in the first moments of the program, before it is ready to say anything,
            // ends it as the signal does.)
            const bool notChanged = said.empty() || (said.starts_with("noza: interrupted; ") &&
                                                     said.find(" was not changed") != std::string::npos);
            EXPECT_EQ(said, converted ? "noza: interrupted; song.rcp is converted, song.old beside it holds the song as it was\n"
                                      : notChanged ? said : "?");
            EXPECT_FALSE(fs::exists(song.at("NOZA.RCP"))) << "an interrupted run takes back what it began";
        } else {
            EXPECT_EQ(said, "");
        }
        ++outcomes[std::string(status == 0 ? "finished" : "interrupted") + (converted ? ", converted" : ", source") +
                   (old ? " with the old name" : "") + (fs::exists(song.at("NOZA.RCP")) ? " and a WorkFile" : "")];

        const test::RunResult again = runNozaIn(song.dir.path(), {"song", "/M"}, hour, env);
        EXPECT_TRUE(again.status == 0 || again.status == alreadyConverted) << "second run: status " << again.status;
        EXPECT_EQ(again.status == alreadyConverted, converted);
        EXPECT_TRUE(isConverted(song.dir.read("song.rcp"), expected)) << "not converted after the second run";
        EXPECT_TRUE(sameBytes(song.dir.read("song.old"), song.source));
        EXPECT_FALSE(fs::exists(song.at("NOZA.RCP")));
        if (::testing::Test::HasFailure()) break;  // one trial's account is enough to go by
    }
    std::cout << "typical run " << runTime.count() << " us;";
    for (const auto& [what, count] : outcomes) std::cout << " " << what << ": " << count << ";";
    std::cout << "\n";
}

// Interrupted while the converted song goes to a slow disk: the run takes back what it began,
// and says so in one line.
TEST(NoSecondNames, AnInterruptedRunSaysWhereItLeftTheSong) {
    SongDirectory song(smallSong());
    test::TempDir elsewhere;
    const std::string errors = (elsewhere.path() / "errors").string();
    const pid_t pid = startNoza(song.dir.path(), withoutSecondNames({{"NOZA_PROBE_SLOW_SYNC", "1500"}}), errors);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitFor(pid), 128 + SIGTERM);
    EXPECT_EQ(elsewhere.read("errors"),
              "noza: interrupted; song.rcp was not changed, and what the run had begun to write was removed\n");
    EXPECT_TRUE(sameBytes(song.dir.read("song.rcp"), song.source));
    EXPECT_EQ(entries(song.dir.path()), (std::set<std::string>{"song.rcp", "sound.cm6"}));
}

// Another program writes into the song while the run converts it (here while the run waits for
// its log to be read): the converted song would not be the conversion of what SONG.OLD holds,
// so nothing is replaced (58) and the song stays under its name as the other program left it.
TEST(InterruptedRuns, ASongWrittenIntoDuringTheRunIsNotReplaced) {
    test::TempDir dir;
    const fs::path songMaker = fs::path(NOZA_BINARY).parent_path() / "bench_song";
    ASSERT_EQ(test::runProgramIn(songMaker, dir.path(), {"2000000", dir.path().string()}).status, 0);
    int log[2];
    ASSERT_EQ(::pipe(log), 0);
    test::TempDir elsewhere;
    const pid_t pid = startNoza(dir.path(), {}, (elsewhere.path() / "errors").string(), log[1]);
    ::close(log[1]);
    // The log fills the pipe long before the run ends: the run waits there, the song read.
    char buffer[65536];
    std::string read;
    while (read.find("TRACK;") == std::string::npos) {
        const ssize_t n = ::read(log[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        read.append(buffer, static_cast<std::size_t>(n));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string path = (dir.path() / "song.rcp").string();
    const int writer = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::pwrite(writer, "NEW", 3, 1'500'000), 3);
    ::close(writer);
    const std::string written = dir.read("song.rcp");
    while (::read(log[0], buffer, sizeof buffer) > 0) {
    }
    ::close(log[0]);
    EXPECT_EQ(waitFor(pid), errorCode::fileAlreadyExists);
    EXPECT_TRUE(dir.read("song.rcp") == written);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"song.rcp", "sound.cm6"}));
    EXPECT_EQ(elsewhere.read("errors"), "noza: error 58: file already exists: song.rcp\n");
}

TEST(InterruptedRuns, ASignalAtAnyMomentLeavesTheSongWholeAndTheNextRunFinishes) {
    interruptAtRandomMoments(40, {});
}

TEST(NoSecondNames, ASignalAtAnyMomentLeavesTheSongWholeAndTheNextRunFinishes) {
    interruptAtRandomMoments(15, withoutSecondNames());
}

}  // namespace
}  // namespace noza
