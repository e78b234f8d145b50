#include "platform/host_files.h"

#include <fcntl.h>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "base/error.h"
#include "tests/support/test_support.h"

namespace noza {
namespace {

namespace fs = std::filesystem;
using test::entries;
using test::messageOf;
using platform::HostFileServices;

using test::codeOf;

std::string readAll(InputFile& file) {
    std::string bytes;
    while (std::optional<std::uint8_t> b = file.readByte()) bytes += static_cast<char>(*b);
    return bytes;
}

// Every byte value, several times over, so that the file is longer than any read or write
// buffer and no byte is special.
std::string allByteValues(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// A DOS name for an absolute host path, upper case as the command tail delivers it.
std::string dosAbsolute(const fs::path& path) {
    std::string name = path.string();
    for (char& c : name) {
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

TEST(ErrnoTable, MapsHostErrorsByMeaning) {
    struct Case {
        int errnoValue;
        bool directoryMissing;
        ErrorCode expected;
    };
    const Case cases[] = {
        {ENOENT, false, errorCode::fileNotFound},     {ENOENT, true, errorCode::pathNotFound},
        {ENOTDIR, false, errorCode::pathNotFound},    {EACCES, false, errorCode::permissionDenied},
        {EPERM, false, errorCode::permissionDenied},  {EROFS, false, errorCode::permissionDenied},
        {ENOSPC, false, errorCode::diskFull},         {EDQUOT, false, errorCode::diskFull},
        {EFBIG, false, errorCode::diskFull},
        {EEXIST, false, errorCode::fileAlreadyExists}, {ENAMETOOLONG, false, errorCode::badFileName},
        {EILSEQ, false, errorCode::badFileName},      {EXDEV, false, errorCode::renameAcrossDisks},
        {EIO, false, errorCode::diskNotReady},        {EBADF, false, errorCode::illegalFunctionCall},
        {ELOOP, false, errorCode::fileNotFound}, {ENXIO, false, errorCode::fileNotFound}, {EINVAL, true, errorCode::illegalFunctionCall},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::errorCodeForErrno(c.errnoValue, c.directoryMissing), c.expected)
            << "errno " << c.errnoValue << (c.directoryMissing ? " with a directory missing" : "");
}

TEST(HostFiles, ReadByteYieldsNothingPastTheEndAndSetsAtEnd) {
    test::TempDir dir;
    const std::string content = allByteValues(150'000);
    dir.write("song.rcp", content);
    HostFileServices files(false, dir.path().string());
    auto in = files.openForReading("SONG.RCP");
    std::string read;
    while (read.size() < content.size()) {
        EXPECT_FALSE(in->atEnd());
        read += static_cast<char>(*in->readByte());
    }
    EXPECT_EQ(read, content);
    EXPECT_FALSE(in->atEnd()) << "no read has come back empty yet";
    EXPECT_EQ(in->readByte(), std::nullopt);
    EXPECT_TRUE(in->atEnd());
    EXPECT_EQ(in->readByte(), std::nullopt);
}

TEST(HostFiles, CheckedReadPastTheEndRaises62) {
    test::TempDir dir;
    dir.write("SOUND.CM6", "CO");
    HostFileServices files(false, dir.path().string());
    auto in = files.openForReading("SOUND.CM6");
    EXPECT_EQ(in->readCheckedByte(), 'C');
    EXPECT_EQ(in->readCheckedByte(), 'O');
    EXPECT_EQ(codeOf([&] { in->readCheckedByte(); }), errorCode::inputPastEnd);
}

TEST(HostFiles, EmptyFileIsAtItsEndWithTheFirstRead) {
    test::TempDir dir;
    dir.write("EMPTY.RCP", "");
    HostFileServices files(false, dir.path().string());
    auto in = files.openForReading("EMPTY.RCP");
    EXPECT_EQ(in->readByte(), std::nullopt);
    EXPECT_TRUE(in->atEnd());
}

// The song is read into the run's own memory, and it gets its old name only while the file under
// its name is still the one read: the same file, never written into since (even with its time
// set back), nor grown, nor replaced by another. Else nothing is renamed (58). A song of a
// quarter megabyte or more is read into room of another kind (huge pages): both are tried.
TEST(HostFiles, TheSongKeepsItsOldNameOnlyAsItWasRead) {
    const auto writeInto = [](const std::string& path, off_t at, bool timeSetBack) {
        struct stat before {};
        ::stat(path.c_str(), &before);
        const int fd = ::open(path.c_str(), O_WRONLY);
        EXPECT_EQ(::pwrite(fd, "XY", 2, at), 2);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        if (timeSetBack) ::futimens(fd, times);
        ::close(fd);
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> meanwhile;
        ErrorCode code;
    } cases[] = {
        {"left alone", [](const std::string&) {}, 0},
        {"written into, the same size", [&](const std::string& path) { writeInto(path, 140'000, false); },
         errorCode::fileAlreadyExists},
        {"written into, its time set back", [&](const std::string& path) { writeInto(path, 10, true); },
         errorCode::fileAlreadyExists},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; },
         errorCode::fileAlreadyExists},
        {"replaced by another file",
         [](const std::string& path) {
             std::ofstream(path + ".new") << "another song";
             ::rename((path + ".new").c_str(), path.c_str());
         },
         errorCode::fileAlreadyExists},
    };
    for (const std::size_t size : {150'000, 2'200'000})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + (" in a song of " + std::to_string(size)));
        const std::string content = allByteValues(size);
        test::TempDir dir;
        dir.write("song.rcp", content);
        const std::string path = (dir.path() / "song.rcp").string();
        HostFileServices files(false, dir.path().string());
        auto song = files.openForReading("SONG.RCP");
        EXPECT_EQ(song->size(), content.size());
        const std::optional<std::span<const std::uint8_t>> held = song->takeRestInPlace();
        ASSERT_TRUE(held) << "the song is read whole at once";
        const auto heldText = [&] { return std::string(held->begin(), held->end()); };
        EXPECT_TRUE(heldText() == content);
        c.meanwhile(path);
        EXPECT_TRUE(heldText() == content) << "read into the run's memory, never mapped";
        EXPECT_EQ(codeOf([&] { files.keepAsOld("SONG.RCP", "SONG.OLD"); }), c.code);
        EXPECT_EQ(fs::exists(dir.path() / "song.old"), c.code == 0);
    }
}

// A file the user may not write is protected, by its permission bits for this user whoever
// the user is (root too, as DOS's read-only mark held for everyone).
TEST(HostFiles, APermissionBitTellsAProtectedFile) {
    test::TempDir dir;
    dir.write("song.rcp", "x");
    HostFileServices files(false, dir.path().string());
    const fs::path song = dir.path() / "song.rcp";
    EXPECT_FALSE(files.writeProtected("SONG.RCP"));
    fs::permissions(song, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(files.writeProtected("SONG.RCP"));
    fs::permissions(song, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_FALSE(files.writeProtected("SONG.RCP"));
}

TEST(HostFiles, CreateEmptiesAnExistingFileUnderItsHostName) {
    test::TempDir dir;
    dir.write("noza.rcp", "an older work file, longer than the new one");
    HostFileServices files(false, dir.path().string());
    auto out = files.create("NOZA.RCP");
    out->write("new");
    out->close();
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"noza.rcp"}));
    EXPECT_EQ(dir.read("noza.rcp"), "new");
}

TEST(HostFiles, CreateWithoutAMatchUsesTheNameAsSpelled) {
    test::TempDir dir;
    dir.write("song.rcp", "RCM");
    HostFileServices files(false, dir.path().string());
    files.create("NOZA.ADR")->close();
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"song.rcp", "NOZA.ADR"}));
    EXPECT_EQ(dir.read("NOZA.ADR"), "");
}

TEST(HostFiles, WrittenBytesLandExactlyAndLinesEndInCrLf) {
    test::TempDir dir;
    HostFileServices files(false, dir.path().string());
    const std::string large = allByteValues(100'000);
    auto out = files.create("NOZA.ADR");
    out->write(std::string("\x1A\x0D\x0A\x00\xFF", 5));
    out->writeByte(0x1A);
    out->writeLine("0030h");
    out->write(large);
    out->writeLine("");
    out->close();
    EXPECT_EQ(dir.read("NOZA.ADR"), std::string("\x1A\x0D\x0A\x00\xFF\x1A", 6) + "0030h\r\n" + large + "\r\n");
}

TEST(HostFiles, FileLeftOpenKeepsWhatWasWritten) {
    test::TempDir dir;
    HostFileServices files(false, dir.path().string());
    {
        auto out = files.create("NOZA.RCP");
        out->write("partial");
    }
    EXPECT_EQ(dir.read("NOZA.RCP"), "partial");
}

TEST(HostFiles, NamesFindFilesInAnyLetterCase) {
    test::TempDir dir;
    dir.write("song.rcp", "top");
    dir.write("sub/Song.rcp", "sub");
    dir.write("Deep/er/x.CM6", "deep");
    fs::create_directories(dir.path() / "work");
    struct Case {
        std::string base;
        std::string dosName;
        std::string content;
    };
    const std::string top = dir.path().string();
    const Case cases[] = {
        {top, "SONG.RCP", "top"},
        {top, "song.rcp", "top"},
        {top, "SUB\\SONG.RCP", "sub"},
        {top, "SUB/SONG.RCP", "sub"},
        {top, "DEEP\\ER\\X.CM6", "deep"},
        {top, ".\\SUB\\SONG.RCP", "sub"},
        {top + "/work", "..\\SONG.RCP", "top"},
        {top + "/work", "..\\SUB\\SONG.RCP", "sub"},
        {"/", dosAbsolute(dir.path() / "sub" / "Song.rcp"), "sub"},
    };
    for (const Case& c : cases) {
        HostFileServices files(false, c.base);
        auto in = files.openForReading(c.dosName);
        EXPECT_EQ(readAll(*in), c.content) << c.dosName;
    }
}

TEST(HostFiles, ExactSpellingWinsOverAnotherCase) {
    test::TempDir dir;
    dir.write("song.rcp", "lower");
    dir.write("SONG.RCP", "upper");
    HostFileServices files(false, dir.path().string());
    EXPECT_EQ(readAll(*files.openForReading("SONG.RCP")), "upper");
    EXPECT_EQ(readAll(*files.openForReading("song.rcp")), "lower");
}

TEST(HostFiles, NamesThatLeadNowhereRaiseTheirCodes) {
    test::TempDir dir;
    dir.write("song.rcp", "RCM");
    fs::create_directories(dir.path() / "songs.d");
    HostFileServices files(true, dir.path().string());
    struct Case {
        std::string dosName;
        ErrorCode onOpen;
        ErrorCode onCreate;
    };
    const Case cases[] = {
        {"TUNE.RCP", errorCode::fileNotFound, 0},
        {"NODIR\\SONG.RCP", errorCode::pathNotFound, errorCode::pathNotFound},
        {"SONG.RCP\\NOZA.RCP", errorCode::pathNotFound, errorCode::pathNotFound},
        {"A:SONG.RCP", errorCode::deviceUnavailable, errorCode::deviceUnavailable},
        {"B:\\MUSIC\\SONG.RCP", errorCode::deviceUnavailable, errorCode::deviceUnavailable},
        {"", errorCode::badFileName, errorCode::badFileName},
        {"SUB\\", errorCode::badFileName, errorCode::badFileName},
        {"SO:NG.RCP", errorCode::badFileName, errorCode::badFileName},
        {std::string("SONG\0.RCP", 9), errorCode::badFileName, errorCode::badFileName},
        {"BAD\x80.RCP", errorCode::badFileName, errorCode::badFileName},  // no Shift-JIS character
        {"BAD\xFD.RCP", errorCode::badFileName, errorCode::badFileName},
        {"CUT\x83", errorCode::badFileName, errorCode::badFileName},  // a first byte without its second
        {std::string(300, 'X'), errorCode::badFileName, errorCode::badFileName},
        {"SONGS.D", errorCode::fileNotFound, errorCode::permissionDenied},  // a directory
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codeOf([&] { files.openForReading(c.dosName); }), c.onOpen) << "open " << c.dosName;
        EXPECT_EQ(codeOf([&] { files.create(c.dosName); }), c.onCreate) << "create " << c.dosName;
    }
    EXPECT_EQ(dir.read("song.rcp"), "RCM");
}

// Permission bits do not stop root, and the tests run as root in CI: there the operation runs
// in a child process that has become this unprivileged user (nobody and nogroup on Debian).
constexpr uid_t unprivilegedId = 65534;
// The child's exit status when it could not become that user.
constexpr int couldNotDropRoot = 255;

// The code that `operation` raises in a child process run as a user whom permission bits stop,
// with the current directory `directory`: as root, that directory is given to the unprivileged
// user first, so that only its mode tells whether it can be written.
int codeAsUnprivilegedUser(const fs::path& directory, const std::function<void()>& operation) {
    const bool root = ::geteuid() == 0;
    if (root && ::chown(directory.c_str(), unprivilegedId, unprivilegedId) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::chdir(directory.c_str()) != 0) ::_exit(couldNotDropRoot);
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(unprivilegedId) != 0 || ::setuid(unprivilegedId) != 0))
            ::_exit(couldNotDropRoot);
        ::_exit(codeOf(operation));
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The same creation in a directory that its user may write and in one that the user may only
// read and search: the second alone raises 70 and leaves no file.
TEST(HostFiles, CreateInAReadOnlyDirectoryRaises70) {
    struct Case {
        const char* directory;
        fs::perms mode;
        int code;
    } cases[] = {
        {"open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                     fs::perms::others_exec,
         0},
        {"locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                       fs::perms::others_read | fs::perms::others_exec,
         errorCode::permissionDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        test::TempDir dir;
        const fs::path at = dir.path() / c.directory;
        fs::create_directories(at);
        fs::permissions(at, c.mode);
        const int code = codeAsUnprivilegedUser(at, [] {
            HostFileServices files(false);
            files.create("NOZA.RCP");
        });
        ASSERT_NE(code, couldNotDropRoot) << "the child could not become user " << unprivilegedId;
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(fs::exists(at / "NOZA.RCP"), c.code == 0);
    }
}

// The disk fills up (a file size limit stands in for it, in a child process of its own): a
// write that does not fit raises 61, and so does the close that flushes the last bytes.
TEST(HostFiles, FullDiskRaises61OnWriteAndOnClose) {
    test::TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        HostFileServices files(false, dir.path().string());
        auto large = files.create("LARGE.RCP");
        const ErrorCode onWrite = codeOf([&] { large->write(allByteValues(200'000)); });
        auto small = files.create("SMALL.RCP");
        small->write(allByteValues(1200));  // waits in the buffer
        const ErrorCode onClose = codeOf([&] { small->close(); });
        ::_exit(onWrite == errorCode::diskFull && onClose == errorCode::diskFull ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(HostFiles, OldNameTakenInAnyCaseRaises58) {
    for (const std::string taken : {"song.old", "Song.OLD", "SONG.OLD"}) {
        test::TempDir dir;
        dir.write("song.rcp", "new");
        dir.write(taken, "old");
        HostFileServices files(false, dir.path().string());
        EXPECT_EQ(codeOf([&] { files.keepAsOld("SONG.RCP", "SONG.OLD"); }), errorCode::fileAlreadyExists) << taken;
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"song.rcp", taken}));
        EXPECT_EQ(dir.read("song.rcp"), "new");
        EXPECT_EQ(dir.read(taken), "old");
    }
}

TEST(HostFiles, MissingSongOrWorkFileRaisesItsCode) {
    test::TempDir dir;
    HostFileServices files(false, dir.path().string());
    EXPECT_EQ(codeOf([&] { files.keepAsOld("TUNE.RCP", "TUNE.OLD"); }), errorCode::fileNotFound);
    EXPECT_EQ(codeOf([&] { files.keepAsOld("NODIR\\TUNE.RCP", "NODIR\\TUNE.OLD"); }), errorCode::pathNotFound);
    EXPECT_EQ(codeOf([&] { files.replaceSong("NOZA.RCP", "TUNE.RCP"); }), errorCode::fileNotFound);
}

TEST(HostFiles, OldNameKeepsTheLetterCaseOfTheSongsHostName) {
    struct Case {
        std::string hostName;
        std::string from;
        std::string to;
        std::string expected;
    };
    const Case cases[] = {
        {"song.rcp", "SONG.RCP", "SONG.OLD", "song.old"},
        {"Song.rcp", "SONG.RCP", "SONG.OLD", "Song.old"},
        {"SONG.RCP", "SONG.RCP", "SONG.OLD", "SONG.OLD"},
        {"Tune.Rcp", "TUNE.RCP", "TUNE.OLD", "Tune.OLD"},
        {"tune.seq", "TUNE.SEQ", "TUNE.OLD", "tune.old"},
        {"take2.001", "TAKE2.001", "TAKE2.OLD", "take2.old"},
        {"noza.rcp", "NOZA.RCP", "FINAL.RCP", "FINAL.RCP"},  // more than the extension changes
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        dir.write("sub/" + c.hostName, "song");
        HostFileServices files(false, dir.path().string());
        files.keepAsOld("SUB\\" + c.from, "SUB\\" + c.to);
        EXPECT_EQ(entries(dir.path() / "sub"), (std::set<std::string>{c.hostName, c.expected})) << c.hostName;
        EXPECT_EQ(dir.read("sub/" + c.expected), "song");
    }
}

TEST(HostFiles, ConvertedSongTakesTheSourcesHostName) {
    test::TempDir dir;
    dir.write("Music/Tune.rcp", "source");
    HostFileServices files(false, dir.path().string());
    // The order of a run: the source is read, the WorkFile written, the song kept under its
    // old name and replaced.
    files.openForReading("MUSIC\\TUNE.RCP")->close();
    auto work = files.create("MUSIC\\NOZA.RCP");
    work->write("converted");
    work->close();
    files.keepAsOld("MUSIC\\TUNE.RCP", "MUSIC\\TUNE.OLD");
    EXPECT_EQ(dir.read("Music/Tune.rcp"), "source");
    files.replaceSong("MUSIC\\NOZA.RCP", "MUSIC\\TUNE.RCP");
    EXPECT_EQ(entries(dir.path() / "Music"), (std::set<std::string>{"Tune.old", "Tune.rcp"}));
    EXPECT_EQ(dir.read("Music/Tune.old"), "source");
    EXPECT_EQ(dir.read("Music/Tune.rcp"), "converted");
}

TEST(HostFiles, ShiftJisNamesAreUtf8OnAUtf8Host) {
    test::TempDir dir;
    // "ソ" is 83 5C: its second byte is a "\" that separates nothing.
    const std::string dosName = test::sjis("ソング\\曲.RCP");
    ASSERT_EQ(dosName.substr(0, 2), "\x83\x5C");
    fs::create_directories(dir.path() / "ソング");
    HostFileServices utf8(true, dir.path().string());
    auto out = utf8.create(dosName);
    out->write("RCM");
    out->close();
    EXPECT_EQ(entries(dir.path() / "ソング"), (std::set<std::string>{"曲.RCP"}));

    dir.write("ソング/ノザ.rcp", "lower case on the host");
    EXPECT_EQ(readAll(*utf8.openForReading(test::sjis("ソング\\ノザ.RCP"))), "lower case on the host");
}

TEST(HostFiles, ShiftJisNamesStayBytesOnAnotherHost) {
    test::TempDir dir;
    const std::string dosName = test::sjis("ソング.RCP");
    HostFileServices raw(false, dir.path().string());
    raw.create(dosName)->close();
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{dosName}));
    // 83 41 and 83 61 are two characters, not one in two letter cases.
    const std::string a = std::string("\x83\x41", 2) + ".RCP";
    const std::string b = std::string("\x83\x61", 2) + ".RCP";
    dir.write(a, "RCM");
    EXPECT_EQ(codeOf([&] { raw.openForReading(b); }), errorCode::fileNotFound);
    EXPECT_EQ(readAll(*raw.openForReading(a)), "RCM");
    // A first byte before a byte that cannot follow it is a character of its own, so the ":"
    // after it is the drive mark that a DOS name cannot hold in its middle.
    EXPECT_EQ(codeOf([&] { raw.create("\x81:SONG.RCP"); }), errorCode::badFileName);
}

TEST(HostFiles, SameFileComparesTheFilesNotTheNames) {
    test::TempDir dir;
    dir.write("song.rcp", "RCM");
    dir.write("noza.rcp", "RCM");
    fs::create_directories(dir.path() / "sub");
    fs::create_hard_link(dir.path() / "song.rcp", dir.path() / "sub" / "link.rcp");
    HostFileServices files(false, dir.path().string());
    EXPECT_TRUE(files.sameFile("SONG.RCP", "song.rcp"));
    EXPECT_TRUE(files.sameFile("SONG.RCP", ".\\SUB\\..\\SONG.RCP"));
    EXPECT_TRUE(files.sameFile("SONG.RCP", "SUB\\LINK.RCP"));
    EXPECT_FALSE(files.sameFile("SONG.RCP", "NOZA.RCP"));
    EXPECT_FALSE(files.sameFile("SONG.RCP", "TUNE.RCP"));
    EXPECT_FALSE(files.sameFile("TUNE.RCP", "TUNE.RCP"));
}

TEST(HostFiles, RemoveTakesAwayOnlyAFileThisRunCreated) {
    test::TempDir dir;
    dir.write("noza.rcp", "left by an earlier run");
    HostFileServices files(false, dir.path().string());
    files.remove("NOZA.RCP");
    EXPECT_EQ(dir.read("noza.rcp"), "left by an earlier run");
    files.create("NOZA.RCP")->write("partial");
    files.remove("NOZA.RCP");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{});

    // Once this run's file has given way to another run's, that one stays.
    HostFileServices other(false, dir.path().string());
    files.create("NOZA.ADR")->close();
    fs::remove(dir.path() / "NOZA.ADR");
    other.create("NOZA.ADR")->write("the other run's");
    files.remove("NOZA.ADR");
    EXPECT_EQ(dir.read("NOZA.ADR"), "the other run's");
}

// What stands under the name of a file the run creates is replaced by a new file of the
// directory: nothing is written through a link or into contents shared with another name.
TEST(HostFiles, CreateReplacesLinksAndSharedFilesWithoutTouchingWhatTheyLeadTo) {
    test::TempDir dir;
    dir.write("elsewhere/precious.rcp", "precious");
    fs::create_symlink(dir.path() / "elsewhere" / "precious.rcp", dir.path() / "NOZA.RCP");
    fs::create_symlink(dir.path() / "elsewhere" / "gone.rcp", dir.path() / "NOZA.ADR");  // leads nowhere
    dir.write("song.rcp", "the song");
    fs::create_hard_link(dir.path() / "song.rcp", dir.path() / "NOZA.TXT");
    HostFileServices files(false, dir.path().string());
    for (const char* name : {"NOZA.RCP", "NOZA.ADR", "NOZA.TXT"}) {
        auto out = files.create(name);
        out->write("new");
        out->close();
        EXPECT_FALSE(fs::is_symlink(dir.path() / name)) << name;
        EXPECT_EQ(dir.read(name), "new");
    }
    EXPECT_EQ(dir.read("elsewhere/precious.rcp"), "precious");
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere" / "gone.rcp"));
    EXPECT_EQ(dir.read("song.rcp"), "the song");
}

// A pipe or a device is no file: opening it neither waits for a writer nor reads it, and
// nothing is created in its place.
TEST(HostFiles, PipesAndDevicesAreNoFiles) {
    test::TempDir dir;
    for (const char* name : {"SONG.RCP", "NOZA.RCP"}) ASSERT_EQ(::mkfifo((dir.path() / name).c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir.path() / "NULL.CM6");
    HostFileServices files(false, dir.path().string());
    EXPECT_EQ(codeOf([&] { files.openForReading("SONG.RCP"); }), errorCode::fileNotFound);
    EXPECT_EQ(codeOf([&] { files.openForReading("NULL.CM6"); }), errorCode::fileNotFound);
    EXPECT_EQ(codeOf([&] { files.create("NOZA.RCP"); }), errorCode::permissionDenied);
    EXPECT_TRUE(fs::is_fifo(dir.path() / "NOZA.RCP"));
    HostFileServices root(false, "/");
    EXPECT_EQ(codeOf([&] { root.openForReading("\\DEV\\ZERO"); }), errorCode::fileNotFound);
}

// Two runs in one directory: the one that holds NOZA.RCP keeps it until it is done; a file
// that no run holds any more is a leftover that the next run replaces.
TEST(HostFiles, AFileHeldByAnotherRunIsRefusedAndLeftAlone) {
    test::TempDir dir;
    auto first = std::make_unique<HostFileServices>(false, dir.path().string());
    HostFileServices second(false, dir.path().string());
    first->create("NOZA.RCP")->write("the first run's work");
    EXPECT_EQ(codeOf([&] { second.create("noza.rcp"); }), errorCode::workFileInUse);
    EXPECT_EQ(dir.read("NOZA.RCP"), "the first run's work");
    // The first run's second create of its own file empties it, still holding it.
    first->create("NOZA.RCP")->write("again");
    EXPECT_EQ(codeOf([&] { second.create("NOZA.RCP"); }), errorCode::workFileInUse);
    EXPECT_EQ(dir.read("NOZA.RCP"), "again");
    first.reset();  // the first run ends
    second.create("NOZA.RCP")->write("the second run's");
    EXPECT_EQ(dir.read("NOZA.RCP"), "the second run's");
}

TEST(HostFiles, ConvertedSongReplacesTheSongInOneStepWithItsPermissions) {
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                                 fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read}) {
        test::TempDir dir;
        dir.write("song.rcp", "source");
        fs::permissions(dir.path() / "song.rcp", mode);
        HostFileServices files(false, dir.path().string());
        files.openForReading("SONG.RCP")->close();
        auto work = files.create("NOZA.RCP");
        work->write("converted");
        work->close();
        files.keepAsOld("SONG.RCP", "SONG.OLD");
        // Two names of one file until the converted song takes the name.
        EXPECT_TRUE(fs::equivalent(dir.path() / "song.rcp", dir.path() / "song.old"));
        files.replaceSong("NOZA.RCP", "SONG.RCP");
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"song.old", "song.rcp"}));
        EXPECT_EQ(dir.read("song.rcp"), "converted");
        EXPECT_EQ(dir.read("song.old"), "source");
        EXPECT_EQ(fs::status(dir.path() / "song.rcp").permissions(), mode);
    }
}

TEST(HostFiles, ASongReplacedByAnotherFileMeanwhileIsNotOverwritten) {
    test::TempDir dir;
    dir.write("song.rcp", "source");
    HostFileServices files(false, dir.path().string());
    files.create("NOZA.RCP")->write("converted");
    files.keepAsOld("SONG.RCP", "SONG.OLD");
    fs::remove(dir.path() / "song.rcp");
    dir.write("song.rcp", "someone else's");
    EXPECT_EQ(codeOf([&] { files.replaceSong("NOZA.RCP", "SONG.RCP"); }), errorCode::fileAlreadyExists);
    EXPECT_EQ(dir.read("song.rcp"), "someone else's");
    EXPECT_EQ(dir.read("NOZA.RCP"), "converted");
}

}  // namespace
}  // namespace noza
