// The input checks on real files: how typed names find the song and its CM6 file on the host,
// and what each refusal leaves behind.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include <filesystem>

#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using test::runNozaIn;
using test::sjis;

std::vector<std::string> splitLines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    lines.push_back(out.substr(start));  // what follows the last line end (a message)
    return lines;
}

std::string song(const std::string& cm6Name = "SOUND.CM6") {
    build::SongSpec spec;
    spec.cm6FileName = cm6Name;
    spec.tracks = {build::TrackSpec{"", build::someNotes(2), {}, true}};
    return build::buildSong(spec);
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(InputChecksEndToEnd, TypedNamesFindTheirFiles) {
    struct Case {
        const char* hostSong;  // where the song lies, from the test directory
        const char* runIn;     // where the program runs
        const char* typed;
        const char* rcpName;   // as logged
        const char* directory;
    } cases[] = {
        {"song.rcp", ".", "SONG", "SONG.RCP", ""},
        {"song.rcp", ".", "song.rcp", "SONG.RCP", ""},
        {"Song.Rcp", ".", "SONG.RCP", "SONG.RCP", ""},
        {"song.r", ".", "SONG.R", "SONG.R", ""},
        {"song.rcp", "sub", "..\\SONG", "..\\SONG.RCP", "..\\"},
        {"dir.x/song.rcp", ".", "dir.x/song", "DIR.X\\SONG.RCP", "DIR.X\\"},
        // A name in another directory is found in any letter case and completed like any other.
        {"sub/song.rcp", ".", "SUB/Song", "SUB\\SONG.RCP", "SUB\\"},
        {"sub/song.rcp", ".", "SUB\\SONG.RCP", "SUB\\SONG.RCP", "SUB\\"},
        {"sub/song.rcp", ".", "sub/song.rcp", "SUB\\SONG.RCP", "SUB\\"},
        // A directory named by the two-byte character 83 5C: its 5Ch does not end the directory.
        {"\x83\x5C/song.rcp", ".", "\x83\x5C\\SONG", "\x83\x5C\\SONG.RCP", "\x83\x5C\\"},
        // Nor does one after a first byte from E0h up: 饅頭 is E9 5C 93 AA.
        {"\xE9\x5C\x93\xAA/song.rcp", ".", "\xE9\x5C\x93\xAA\\SONG", "\xE9\x5C\x93\xAA\\SONG.RCP", "\xE9\x5C\x93\xAA\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        test::TempDir dir;
        std::filesystem::create_directories(dir.path() / "sub");
        std::filesystem::create_directories(dir.path() / "\x83\x5C");
        std::filesystem::create_directories(dir.path() / "\xE9\x5C\x93\xAA");
        dir.write(c.hostSong, song());
        const std::string cm6Place = std::filesystem::path(c.hostSong).parent_path().string();
        dir.write((cm6Place.empty() ? "" : cm6Place + "/") + "sound.cm6", build::buildCm6Image());
        test::RunResult r = runNozaIn(dir.path() / c.runIn, {c.typed, "/M"}, 10);
        EXPECT_EQ(r.status, 0) << r.out;
        std::vector<std::string> log = splitLines(r.out);
        EXPECT_TRUE(contains(log, std::string("OPEN_FILE;") + c.rcpName));
        EXPECT_TRUE(contains(log, std::string("FILE_PATH;") + c.directory));
        EXPECT_TRUE(contains(log, std::string("OPEN_FILE;") + c.directory + "SOUND.CM6"));
        EXPECT_TRUE(contains(log, std::string("OPEN_FILE;") + c.directory + "NOZA.RCP"));
        // The converted song took the source's host name exactly; the source became .OLD.
        EXPECT_GT(dir.read(c.hostSong).size(), song().size());
        EXPECT_EQ(std::filesystem::exists(dir.path() / std::filesystem::path(c.hostSong).parent_path() / "NOZA.RCP"), false);
    }
}

TEST(InputChecksEndToEnd, FailuresAndWhatTheyLeave) {
    const std::string good = song();
    const std::string cm6 = build::buildCm6Image();
    struct Case {
        const char* what;
        std::string songBytes, cm6Bytes;
        const char* typed;
        int status;
        std::string lastLine;  // the last log line before the message
        std::string message;
    } cases[] = {
        {"missing song", "", cm6, "GONE", 53, "OPEN_FILE;GONE.RCP", "ファイルがみあたらないよぉ、ノザちゃんにはもっと優しくねっ。"},
        {"missing directory", "", cm6, "NODIR\\SONG", 76, "OPEN_FILE;NODIR\\SONG.RCP",
         "ディレクトリがみつかんないよぉ、ノザちゃんにもっと詳しく教えてね。"},
        {"wrong signature", "RCM-PC98V2.0(C)COME ON MUSIX" + good.substr(28), cm6, "SONG", 201,
         sjis("＞ＲＣＰファイルのヘッダチェック処理開始"), "このＲＣＰファイルはノザちゃんわかんないの、ごめんしてね。"},
        {"later format", "COME ON MUSIC RECOMPOSER RCP3.0\x1A" + good.substr(32), cm6, "SONG", 201,
         sjis("＞ＲＣＰファイルのヘッダチェック処理開始"), "このＲＣＰファイルはノザちゃんわかんないの、ごめんしてね。"},
        {"empty CM6 name", song(""), cm6, "SONG", 202, sjis("＞処理終了"),
         "ＲＣＰファイルにＣＭ６のファイル名がはいってなかったよぉ。"},
        {"wrong CM6 signature", good, "COME ON MUSIK" + cm6.substr(13), "SONG", 203,
         sjis("＞ＣＭ６ファイルのヘッダチェック処理開始"), "このＣＭ６ファイルってよくわかんなぁい。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        if (!c.songBytes.empty()) dir.write("song.rcp", c.songBytes);
        dir.write("sound.cm6", c.cm6Bytes);
        test::RunResult r = runNozaIn(dir.path(), {c.typed, "/M"}, 10);
        EXPECT_EQ(r.status, c.status);
        std::vector<std::string> log = splitLines(r.out);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.back(), sjis(c.message));
        EXPECT_EQ(log[log.size() - 2], c.lastLine);
        if (!c.songBytes.empty()) {
            EXPECT_EQ(dir.read("song.rcp"), c.songBytes);
        }
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "NOZA.RCP"));
    }
}

// Files that end early are songs cut short (205) and CM6 files that are not whole (203), and
// what is no usable file at all (a socket, links that lead round in a circle) is not found (53):
// her messages, never the report of an illness.
TEST(InputChecksEndToEnd, FilesThatEndEarlyOrAreNoFilesAreRefusedAsSuch) {
    const std::string good = song();
    const std::string cm6 = build::buildCm6Image();
    const std::string endsEarly = "ＲＣＰファイルがとちゅうで終わってるの、ノザちゃんびっくりしちゃったよぉ。";
    const std::string notCm6 = "このＣＭ６ファイルってよくわかんなぁい。";
    const std::string notFound = "ファイルがみあたらないよぉ、ノザちゃんにはもっと優しくねっ。";
    struct Case {
        const char* what;
        std::string song, cm6;
        const char* special;  // "loop" or "socket": what stands under the name instead
        const char* specialName;
        int status;
        const std::string& message;
    } cases[] = {
        {"an empty song", "", cm6, nullptr, nullptr, 205, endsEarly},
        {"a song of 10 bytes", good.substr(0, 10), cm6, nullptr, nullptr, 205, endsEarly},
        {"a song that ends before its CM6 name", good.substr(0, 465), cm6, nullptr, nullptr, 205, endsEarly},
        {"an empty CM6 file", good, "", nullptr, nullptr, 203, notCm6},
        {"a CM6 file of 12 bytes", good, cm6.substr(0, 12), nullptr, nullptr, 203, notCm6},
        {"the song a loop of links", good, cm6, "loop", "song.rcp", 53, notFound},
        {"the CM6 file a loop of links", good, cm6, "loop", "sound.cm6", 53, notFound},
        {"the song a socket", good, cm6, "socket", "song.rcp", 53, notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        dir.write("song.rcp", c.song);
        dir.write("sound.cm6", c.cm6);
        if (c.special != nullptr) {
            const std::filesystem::path at = dir.path() / c.specialName;
            std::filesystem::remove(at);
            if (std::string(c.special) == "loop") {
                std::filesystem::create_symlink(c.specialName, at);
            } else {
                const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, at.c_str(), sizeof address.sun_path - 1);
                ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
                ::close(s);
            }
        }
        test::RunResult r = runNozaIn(dir.path(), {"SONG", "/M"}, 10);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(splitLines(r.out).back(), sjis(c.message));
        EXPECT_EQ(r.out.find(sjis("お病気")), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "NOZA.RCP"));
    }
}

// Permission bits do not stop root, and the tests run as root in CI: there the program runs as
// this unprivileged user (nobody and nogroup on Debian).
constexpr uid_t unprivilegedId = 65534;
// The child's exit status when it could not become that user.
constexpr int couldNotDropRoot = 255;

// Runs build/noza on the arguments in `directory` as a user whom permission bits stop, with no
// standard input and LC_ALL=C; its standard error goes to the test's. As root, the directory
// and its files are given to the unprivileged user first, so that only the directory's mode
// tells whether it can be written, and the program is opened before the child becomes that
// user, who need not be able to reach the build directory.
test::RunResult runAsUnprivilegedUser(const std::filesystem::path& directory, const std::vector<std::string>& arguments) {
    if (::geteuid() != 0) return runNozaIn(directory, arguments, 10);
    test::RunResult result;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        EXPECT_EQ(::lchown(entry.path().c_str(), unprivilegedId, unprivilegedId), 0) << entry.path();
    EXPECT_EQ(::lchown(directory.c_str(), unprivilegedId, unprivilegedId), 0) << directory;
    const int program = ::open(NOZA_BINARY, O_RDONLY | O_CLOEXEC);
    int out[2];
    if (program < 0 || ::pipe(out) != 0 || ::fcntl(out[0], F_SETFD, FD_CLOEXEC) != 0 ||
        ::fcntl(out[1], F_SETFD, FD_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot start " << NOZA_BINARY;
        return result;
    }
    std::vector<std::string> argStrings{NOZA_BINARY};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int noInput = ::open("/dev/null", O_RDONLY);
        if (noInput < 0 || ::dup2(noInput, 0) < 0 || ::dup2(out[1], 1) < 0 || ::chdir(directory.c_str()) != 0 ||
            ::setgroups(0, nullptr) != 0 || ::setgid(unprivilegedId) != 0 || ::setuid(unprivilegedId) != 0)
            ::_exit(couldNotDropRoot);
        ::setenv("LC_ALL", "C", 1);
#ifdef __linux__
        ::fexecve(program, argv.data(), environ);
#else
        ::execve(NOZA_BINARY, argv.data(), environ);
#endif
        ::_exit(couldNotDropRoot);
    }
    ::close(out[1]);
    ::close(program);
    EXPECT_GT(child, 0) << "cannot fork";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd reading{out[0], POLLIN, 0};
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "noza did not end within 60 seconds";
            ::kill(child, SIGKILL);
            break;
        }
        if (::poll(&reading, 1, 1000) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child)
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The same run in a directory that its user may write and in one that the user may only read and
// search: the second alone refuses with 70 and her message, and leaves the song as it was.
// A song or CM6 file that may not be read cannot be used the way it is opened (54): nothing
// about writing, which 70 is for.
TEST(InputChecksEndToEnd, AFileThatMayNotBeReadCannotBeUsedAsOpened) {
    using std::filesystem::perms;
    for (const char* unreadable : {"song.rcp", "sound.cm6"}) {
        SCOPED_TRACE(unreadable);
        test::TempDir dir;
        dir.write("song.rcp", song());
        dir.write("sound.cm6", build::buildCm6Image());
        std::filesystem::permissions(dir.path() / unreadable, perms::none);
        test::RunResult r = runAsUnprivilegedUser(dir.path(), {"SONG", "/M"});
        ASSERT_NE(r.status, couldNotDropRoot) << "the program could not run as user " << unprivilegedId;
        EXPECT_EQ(r.status, 54) << r.out;
        EXPECT_EQ(splitLines(r.out).back(), sjis("ノザちゃん書けないの、プロテクトしてなぁい？"));
        EXPECT_EQ(test::entries(dir.path()), (std::set<std::string>{"song.rcp", "sound.cm6"}));
    }
}

TEST(InputChecksEndToEnd, ReadOnlyDirectory) {
    using std::filesystem::perms;
    const perms readAndSearch = perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                                perms::others_read | perms::others_exec;
    struct Case {
        const char* what;
        perms mode;
        int status;
    } cases[] = {
        {"a writable directory", readAndSearch | perms::owner_write, 0},
        {"a read-only directory", readAndSearch, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        dir.write("song.rcp", song());
        dir.write("sound.cm6", build::buildCm6Image());
        std::filesystem::permissions(dir.path() / "song.rcp", perms::owner_read | perms::owner_write | perms::group_read |
                                                                  perms::others_read);
        std::filesystem::permissions(dir.path() / "sound.cm6", perms::owner_read | perms::owner_write |
                                                                   perms::group_read | perms::others_read);
        std::filesystem::permissions(dir.path(), c.mode);
        test::RunResult r = runAsUnprivilegedUser(dir.path(), {"SONG", "/M"});
        ASSERT_NE(r.status, couldNotDropRoot) << "the program could not run as user " << unprivilegedId;
        EXPECT_EQ(r.status, c.status) << r.out;
        if (c.status == 0) {
            EXPECT_TRUE(dir.read("song.rcp") != song()) << "the song is converted";
        } else {
            EXPECT_EQ(splitLines(r.out).back(), sjis("ファイルが書けないよぉ、プロテクトなんてしちゃやだぁ。"));
            EXPECT_TRUE(dir.read("song.rcp") == song()) << "the song is as it was";
            EXPECT_EQ(test::entries(dir.path()), (std::set<std::string>{"song.rcp", "sound.cm6"}));
        }
    }
}

TEST(InputChecksEndToEnd, SongCalledLikeTheWorkFile) {
    test::TempDir dir;
    dir.write("noza.rcp", song());
    dir.write("sound.cm6", build::buildCm6Image());
    test::RunResult r = runNozaIn(dir.path(), {"NOZA", "/M"}, 10);
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(dir.read("noza.rcp"), song());
}

TEST(InputChecksEndToEnd, WithoutTheReporterTheHostReportsTheRawCode) {
    test::TempDir dir;
    test::RunResult r = runNozaIn(dir.path(), {"GONE", "/M", "/E"}, 10);
    EXPECT_EQ(r.status, 53);
    EXPECT_EQ(r.err, "noza: error 53: file not found: GONE.RCP\n");
    EXPECT_EQ(r.out.find(sjis("ファイルがみあたらないよぉ")), std::string::npos);
}

// A song its user may not write cannot be replaced, as on DOS: refused before anything is
// written, whoever runs the program (root too); /R leaves the song alone and converts it.
TEST(InputChecksEndToEnd, AProtectedSongIsRefusedUnlessItStaysAsItIs) {
    const std::string source = song();
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "/R" : "alone");
        test::TempDir dir;
        dir.write("song.rcp", source);
        dir.write("sound.cm6", build::buildCm6Image());
        std::filesystem::permissions(dir.path() / "song.rcp", std::filesystem::perms::owner_read);
        std::vector<std::string> arguments{"song", "/M"};
        if (keep) arguments.push_back("/R");
        const test::RunResult r = runNozaIn(dir.path(), arguments, 10);
        EXPECT_EQ(r.status, keep ? 0 : errorCode::badFileMode);
        const std::set<std::string> left = keep ? std::set<std::string>{"NOZA.RCP", "song.rcp", "sound.cm6"}
                                                : std::set<std::string>{"song.rcp", "sound.cm6"};
        EXPECT_EQ(test::entries(dir.path()), left);
        EXPECT_TRUE(dir.read("song.rcp") == source);
        if (!keep) {
            EXPECT_EQ(r.err, "noza: error 54: file cannot be used that way (it may not be read, or it is "
                             "write-protected): song.rcp\n");
        }
    }
}

// Every place in a song is counted in 32 bits: a song of 4 GiB or more (here an RCP 3.0 song
// made so by a hole at its end, which takes no disk) is refused before anything is read of it
// past its header or written.
TEST(InputChecksEndToEnd, ASongPastFourGibibytesIsRefused) {
    test::TempDir dir;
    dir.write("song.g36", build::buildG36Song(build::G36SongSpec{}));
    dir.write("sound.cm6", build::buildCm6Image());
    std::filesystem::resize_file(dir.path() / "song.g36", (std::uintmax_t{1} << 32) + 1024);
    const test::RunResult r = runNozaIn(dir.path(), {"song.g36", "/M"}, 10);
    EXPECT_EQ(r.status, errorCode::valueTooLarge);
    EXPECT_EQ(test::entries(dir.path()), (std::set<std::string>{"song.g36", "sound.cm6"}));
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "song.g36"), (std::uintmax_t{1} << 32) + 1024);
}

}  // namespace
}  // namespace noza
