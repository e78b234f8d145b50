// Whole runs of the program where the directory works against it: links, pipes and devices
// under the names it reads or creates, input files named like its own files, a second run at
// the same time, a disk that fills up. The song must come out converted or stay as it was, and
// nothing half-done may stay behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>

#include "tests/support/expected_log.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

namespace fs = std::filesystem;
using test::entries;
using test::messageOf;
using test::runNozaIn;
using test::sjis;

constexpr int hour = 9;

build::SongSpec twoTracks(const std::string& cm6Name = "SOUND.CM6") {
    build::SongSpec spec;
    spec.cm6FileName = cm6Name;
    spec.tracks = {build::TrackSpec{"ONE", build::someNotes(3), {}, true},
                   build::TrackSpec{"TWO", build::someNotes(2), {}, true}};
    return spec;
}

const std::string cm6Format = build::buildCm6Image(7);


// The converted song as the documented layout has it (the CM6 blocks only counted).
void expectConverted(const std::string& song, const test::RunSpec& run) {
    EXPECT_TRUE(build::walksByItsSizes(song));
    const test::ExpectedSong expected = test::expectedSong(run);
    ASSERT_EQ(song.size(), expected.beforeBlocks.size() + expected.blockBytes + expected.afterBlocks.size());
    EXPECT_TRUE(song.starts_with(expected.beforeBlocks));
    EXPECT_TRUE(song.ends_with(expected.afterBlocks));
}

TEST(HostileFiles, LinksNamedLikeTheCreatedFilesAreReplacedAndWhatTheyLeadToStays) {
    test::TempDir dir;
    test::RunSpec run;
    run.song = twoTracks();
    run.switches.addressReport = true;
    const std::string source = test::sourceBytes(run);
    dir.write("song.rcp", source);
    dir.write("sound.cm6", cm6Format);
    dir.write("elsewhere/precious.rcp", "precious");
    dir.write("elsewhere/notes.txt", "notes");
    fs::create_symlink(dir.path() / "elsewhere" / "precious.rcp", dir.path() / "NOZA.RCP");
    fs::create_symlink(dir.path() / "elsewhere" / "notes.txt", dir.path() / "NOZA.ADR");

    const test::RunResult r = runNozaIn(dir.path(), {"song", "/M", "/A"}, hour);
    EXPECT_EQ(r.status, 0) << messageOf(r);
    EXPECT_EQ(dir.read("elsewhere/precious.rcp"), "precious");
    EXPECT_EQ(dir.read("elsewhere/notes.txt"), "notes");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"NOZA.ADR", "elsewhere", "song.old", "song.rcp", "sound.cm6"}));
    for (const char* name : {"song.rcp", "NOZA.ADR"}) EXPECT_FALSE(fs::is_symlink(dir.path() / name)) << name;
    EXPECT_EQ(dir.read("NOZA.ADR"), test::expectedAddressReport());
    expectConverted(dir.read("song.rcp"), run);
    EXPECT_EQ(dir.read("song.old"), source);
}

// A pipe under a name the program reads or creates neither keeps it waiting nor is used; a
// device is no file either. Each is refused before anything is written.
TEST(HostileFiles, PipesAndDevicesAreRefusedWithoutWaiting) {
    struct Case {
        const char* what;
        const char* name;  // made a pipe, or a link to a device
        const char* device;
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    const char* notFound = "ファイルがみあたらないよぉ、ノザちゃんにはもっと優しくねっ。";
    const char* cannotWrite = "ファイルが書けないよぉ、プロテクトなんてしちゃやだぁ。";
    const Case cases[] = {
        {"the song a pipe", "song.rcp", nullptr, {"song", "/M"}, 53, notFound},
        {"the CM6 file a pipe", "sound.cm6", nullptr, {"song", "/M"}, 53, notFound},
        {"the WorkFile a pipe", "NOZA.RCP", nullptr, {"song", "/M"}, 70, cannotWrite},
        {"the report a pipe", "NOZA.ADR", nullptr, {"song", "/M", "/A"}, 70, cannotWrite},
        {"the song a device", "song.rcp", "/dev/zero", {"song", "/M"}, 53, notFound},
        {"the CM6 file a device", "sound.cm6", "/dev/null", {"song", "/M"}, 53, notFound},
    };
    const std::string source = build::buildSong(twoTracks());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        dir.write("song.rcp", source);
        dir.write("sound.cm6", cm6Format);
        fs::remove(dir.path() / c.name);
        if (c.device != nullptr) {
            fs::create_symlink(c.device, dir.path() / c.name);
        } else {
            ASSERT_EQ(::mkfifo((dir.path() / c.name).c_str(), 0600), 0);
        }
        const auto start = std::chrono::steady_clock::now();
        const test::RunResult r = runNozaIn(dir.path(), c.arguments, hour);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(messageOf(r), sjis(c.message));
        if (c.device == nullptr) {
            EXPECT_TRUE(fs::is_fifo(dir.path() / c.name));
        }
        if (std::string(c.name) != "song.rcp") {
            EXPECT_EQ(dir.read("song.rcp"), source);
        }
        for (const char* made : {"NOZA.RCP", "NOZA.ADR", "song.old"}) {
            if (made != std::string(c.name)) {
                EXPECT_FALSE(fs::exists(dir.path() / made)) << made;
            }
        }
    }
}

// The WorkFile or the report would replace an input file of the same name after it was read.
TEST(HostileFiles, InputFilesNamedLikeTheCreatedFilesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        const char* songName;
        const char* cm6Name;  // stored in the song, and the file's name
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {"the CM6 file is NOZA.RCP", "song.rcp", "NOZA.RCP", {"song", "/M"}, 206},
        {"the CM6 file is NOZA.ADR, with /A", "song.rcp", "NOZA.ADR", {"song", "/M", "/A"}, 208},
        {"the song is NOZA.ADR, with /A", "noza.adr", "SOUND.CM6", {"noza.adr", "/M", "/A"}, 208},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string source = build::buildSong(twoTracks(c.cm6Name));
        dir.write(c.songName, source);
        dir.write(c.cm6Name, cm6Format);
        const test::RunResult r = runNozaIn(dir.path(), c.arguments, hour);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(messageOf(r), sjis(c.status == 206 ? "NOZA.RCPはノザちゃんの作業用ファイルなの、べつの名前にしてから教えてね。"
                                                     : "NOZA.ADRはノザちゃんが書きこむファイルなの、べつの名前にしてから教えてね。"));
        EXPECT_EQ(dir.read(c.songName), source);
        EXPECT_EQ(dir.read(c.cm6Name), cm6Format);
        EXPECT_EQ(entries(dir.path()).size(), std::string(c.songName) == c.cm6Name ? 1u : 2u);
    }
    // Without /A no report is written, so a song called NOZA.ADR converts.
    test::TempDir dir;
    dir.write("noza.adr", build::buildSong(twoTracks()));
    dir.write("sound.cm6", cm6Format);
    EXPECT_EQ(runNozaIn(dir.path(), {"noza.adr", "/M"}, hour).status, 0);
}

// While a run holds NOZA.RCP, a second run in the same directory is refused and changes
// nothing.
TEST(HostileFiles, AWorkFileHeldByAnotherRunIsRefused) {
    test::TempDir dir;
    const std::string source = build::buildSong(twoTracks());
    dir.write("song.rcp", source);
    dir.write("sound.cm6", cm6Format);
    dir.write("NOZA.RCP", "the other run's work");
    const int held = ::open((dir.path() / "NOZA.RCP").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const test::RunResult r = runNozaIn(dir.path(), {"song", "/M", "/A"}, hour);
    EXPECT_EQ(r.status, 209);
    EXPECT_EQ(messageOf(r), sjis("ほかのノザちゃんがNOZA.RCPを使ってるの、終わるまでちょっと待っててね。"));
    EXPECT_EQ(dir.read("NOZA.RCP"), "the other run's work");
    EXPECT_EQ(dir.read("song.rcp"), source);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"NOZA.RCP", "song.rcp", "sound.cm6"}));

    // Once nobody holds it, it is a leftover that the next run replaces.
    ::close(held);
    EXPECT_EQ(runNozaIn(dir.path(), {"song", "/M"}, hour).status, 0);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"song.old", "song.rcp", "sound.cm6"}));
}

// Two runs started together on one song: one converts it, the other is refused or finds the
// song converted already; never two successes, never a wrong song.
TEST(HostileFiles, TwoRunsAtOnceNeverShareTheWorkFile) {
    test::RunSpec run;
    run.song = twoTracks();
    const std::string source = test::sourceBytes(run);
    for (int pair = 0; pair < 12; ++pair) {
        SCOPED_TRACE(pair);
        test::TempDir dir;
        dir.write("song.rcp", source);
        dir.write("sound.cm6", cm6Format);
        auto start = [&] { return std::async(std::launch::async, [&] { return runNozaIn(dir.path(), {"song", "/M"}, hour); }); };
        auto first = start(), second = start();
        const int statuses[] = {first.get().status, second.get().status};
        int successes = 0;
        for (int status : statuses) {
            // 209: held; 58: SONG.OLD made by the other run; 212: the song read was the converted
            // one; 53: the name, looked up in any letter case, was read from the folder at the
            // moment the other run's converted song took it.
            EXPECT_TRUE(status == 0 || status == 209 || status == 58 || status == 212 || status == 53) << status;
            successes += status == 0;
        }
        EXPECT_EQ(successes, 1);
        expectConverted(dir.read("song.rcp"), run);
        EXPECT_EQ(dir.read("song.old"), source);
    }
}

TEST(HostileFiles, TheConvertedSongKeepsTheSongsPermissions) {
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
        test::TempDir dir;
        dir.write("song.rcp", build::buildSong(twoTracks()));
        dir.write("sound.cm6", cm6Format);
        fs::permissions(dir.path() / "song.rcp", mode);
        ASSERT_EQ(runNozaIn(dir.path(), {"song", "/M"}, hour).status, 0);
        EXPECT_EQ(fs::status(dir.path() / "song.rcp").permissions(), mode);
        EXPECT_EQ(fs::status(dir.path() / "song.old").permissions(), mode);
    }
}

// A disk that fills up in the middle (a file size limit stands in for it): the partial files
// go, the song stays, and the message says the disk is full.
TEST(HostileFiles, ADiskThatFillsUpLeavesNothingHalfDone) {
    const std::string source = build::buildSong(twoTracks());
    for (const rlim_t limit : {20'000, 47'000}) {  // in the CM6 blocks, at the end of track 1
        SCOPED_TRACE(limit);
        test::TempDir dir;
        dir.write("song.rcp", source);
        dir.write("sound.cm6", cm6Format);
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const rlimit small{limit, before.rlim_max};
        // An ignored signal stays ignored in the program: the write fails instead of killing it.
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &previous);
        ::setrlimit(RLIMIT_FSIZE, &small);
        const test::RunResult r = runNozaIn(dir.path(), {"song", "/M", "/A"}, hour);
        ::setrlimit(RLIMIT_FSIZE, &before);
        ::sigaction(SIGXFSZ, &previous, nullptr);
        EXPECT_EQ(r.status, 61);
        EXPECT_EQ(messageOf(r), sjis("ディスクがいっぱいで、ノザちゃん遊べないよぉ。"));
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"song.rcp", "sound.cm6"}));
        EXPECT_EQ(dir.read("song.rcp"), source);
    }
}

// With /C the input checks read only the signature, so a song may end inside its header.
TEST(HostileFiles, ASongThatEndsInsideItsHeaderIsRefusedWith205) {
    const std::string source = build::buildSong(twoTracks());
    for (const std::size_t size : {100u, 449u, 487u, 1000u}) {
        SCOPED_TRACE(size);
        test::TempDir dir;
        dir.write("song.rcp", source.substr(0, size));
        const test::RunResult r = runNozaIn(dir.path(), {"song", "/M", "/C"}, hour);
        EXPECT_EQ(r.status, 205);
        EXPECT_EQ(messageOf(r), sjis("ＲＣＰファイルがとちゅうで終わってるの、ノザちゃんびっくりしちゃったよぉ。"));
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"song.rcp"}));
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The song keeps its name to the end: it gets SONG.OLD as a second name, the converted song is
// flushed to the disk and then takes the name in one step, and the directory is flushed last.
// (The leak check of a sanitizer build cannot run under a tracer.)
TEST(HostileFiles, TheSongIsNeverMissingAndTheResultIsOnTheDiskFirst) {
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
    test::TempDir dir;
    dir.write("song.rcp", build::buildSong(twoTracks()));
    dir.write("sound.cm6", cm6Format);
    const fs::path trace = dir.path() / "trace.txt";
    const std::string command = "cd " + test::shellQuote(dir.path().string()) +
                                " && LC_ALL=C ASAN_OPTIONS=detect_leaks=0 strace -y -o trace.txt -e trace=link,linkat,rename,renameat,renameat2,fsync,"
                                "fdatasync,unlink,unlinkat " + test::shellQuote(NOZA_BINARY) + " song /M >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string traced = readFile(trace);
    std::vector<std::string> calls;
    std::istringstream lines(traced);
    for (std::string line; std::getline(lines, line);)
        if (line.find("+++") == std::string::npos) {
            line.erase(line.find(" = "));
            line.erase(line.find_last_not_of(' ') + 1);
            calls.push_back(line);
        }
    ASSERT_EQ(calls.size(), 4u) << traced;
    const std::string directory = fs::canonical(dir.path()).string();
    EXPECT_EQ(calls[0], "link(\"./song.rcp\", \"./song.old\")");
    EXPECT_TRUE(calls[1].starts_with("fsync(") && calls[1].ends_with(directory + "/NOZA.RCP>)")) << calls[1];
    EXPECT_EQ(calls[2], "rename(\"./NOZA.RCP\", \"./song.rcp\")");
    EXPECT_TRUE(calls[3].starts_with("fsync(") && calls[3].ends_with(directory + ">)")) << calls[3];
}

}  // namespace
}  // namespace noza
