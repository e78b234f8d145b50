#include "platform/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

#include "frame/error.h"
#include "tests/support/test_support.h"

namespace noza {
namespace {

namespace fs = std::filesystem;
using platform::HostFileServices;

using test::codeOf;

std::set<std::string> entries(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(directory)) names.insert(e.path().filename().string());
    return names;
}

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
        {EEXIST, false, errorCode::fileAlreadyExists}, {ENAMETOOLONG, false, errorCode::badFileName},
        {EILSEQ, false, errorCode::badFileName},      {EXDEV, false, errorCode::renameAcrossDisks},
        {EIO, false, errorCode::diskNotReady},        {EBADF, false, errorCode::illegalFunctionCall},
        {ELOOP, false, errorCode::illegalFunctionCall}, {EINVAL, true, errorCode::illegalFunctionCall},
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
        {std::string(300, 'X'), errorCode::badFileName, errorCode::badFileName},
        {"SONGS.D", errorCode::fileNotFound, errorCode::permissionDenied},  // a directory
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codeOf([&] { files.openForReading(c.dosName); }), c.onOpen) << "open " << c.dosName;
        EXPECT_EQ(codeOf([&] { files.create(c.dosName); }), c.onCreate) << "create " << c.dosName;
    }
    EXPECT_EQ(dir.read("song.rcp"), "RCM");
}

TEST(HostFiles, CreateInAReadOnlyDirectoryRaises70) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    test::TempDir dir;
    fs::create_directories(dir.path() / "locked");
    fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    HostFileServices files(false, dir.path().string());
    EXPECT_EQ(codeOf([&] { files.create("LOCKED\\NOZA.RCP"); }), errorCode::permissionDenied);
}

TEST(HostFiles, FullDiskRaises61OnWriteAndOnClose) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
    HostFileServices files(false, "/");
    auto small = files.create("\\DEV\\FULL");
    small->write("a few bytes wait in the buffer");
    EXPECT_EQ(codeOf([&] { small->close(); }), errorCode::diskFull);
    auto large = files.create("\\DEV\\FULL");
    EXPECT_EQ(codeOf([&] { large->write(allByteValues(200'000)); }), errorCode::diskFull);
}

TEST(HostFiles, RenameOntoANameInAnyCaseRaises58) {
    for (const std::string taken : {"song.old", "Song.OLD", "SONG.OLD"}) {
        test::TempDir dir;
        dir.write("song.rcp", "new");
        dir.write(taken, "old");
        HostFileServices files(false, dir.path().string());
        EXPECT_EQ(codeOf([&] { files.rename("SONG.RCP", "SONG.OLD"); }), errorCode::fileAlreadyExists) << taken;
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"song.rcp", taken}));
        EXPECT_EQ(dir.read("song.rcp"), "new");
        EXPECT_EQ(dir.read(taken), "old");
    }
}

TEST(HostFiles, RenameOfAMissingFileRaisesItsCode) {
    test::TempDir dir;
    HostFileServices files(false, dir.path().string());
    EXPECT_EQ(codeOf([&] { files.rename("TUNE.RCP", "TUNE.OLD"); }), errorCode::fileNotFound);
    EXPECT_EQ(codeOf([&] { files.rename("NODIR\\TUNE.RCP", "NODIR\\TUNE.OLD"); }), errorCode::pathNotFound);
}

TEST(HostFiles, RenamedSourceKeepsTheLetterCaseOfItsHostName) {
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
        files.rename("SUB\\" + c.from, "SUB\\" + c.to);
        EXPECT_EQ(entries(dir.path() / "sub"), (std::set<std::string>{c.expected})) << c.hostName;
        EXPECT_EQ(dir.read("sub/" + c.expected), "song");
    }
}

TEST(HostFiles, ConvertedSongTakesTheSourcesHostName) {
    test::TempDir dir;
    dir.write("Music/Tune.rcp", "source");
    HostFileServices files(false, dir.path().string());
    // The order of a run: the source is read, the WorkFile written, both renamed.
    files.openForReading("MUSIC\\TUNE.RCP")->close();
    auto work = files.create("MUSIC\\NOZA.RCP");
    work->write("converted");
    work->close();
    files.rename("MUSIC\\TUNE.RCP", "MUSIC\\TUNE.OLD");
    files.rename("MUSIC\\NOZA.RCP", "MUSIC\\TUNE.RCP");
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

TEST(HostFiles, RemoveTakesAwayTheFileInAnyCase) {
    test::TempDir dir;
    dir.write("noza.rcp", "partial");
    dir.write("song.rcp", "RCM");
    HostFileServices files(false, dir.path().string());
    files.remove("NOZA.RCP");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"song.rcp"}));
    EXPECT_EQ(codeOf([&] { files.remove("NOZA.RCP"); }), errorCode::fileNotFound);
}

}  // namespace
}  // namespace noza
