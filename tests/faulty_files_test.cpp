#include "tests/support/faulty_files.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/memory_files.h"
#include "tests/support/test_support.h"

namespace noza {
namespace {

using test::codeOf;
using test::FaultyFiles;
using Operation = FaultyFiles::Operation;

TEST(FaultyFiles, InjectedFailures) {
    MemoryFileServices disk;
    FaultyFiles files(disk);
    files.diskSpace = 5;
    files.writeProtected.insert("NOZA.ADR");
    EXPECT_EQ(codeOf([&] { files.create("noza.adr"); }), errorCode::permissionDenied);
    EXPECT_EQ(disk.files.count("NOZA.ADR"), 0u);
    auto out = files.create("NOZA.RCP");
    out->write("123");
    EXPECT_EQ(codeOf([&] { out->write("4567"); }), errorCode::diskFull);
    EXPECT_EQ(disk.files.at("NOZA.RCP"), "12345");
    EXPECT_EQ(files.bytesWritten(), 5u);

    files.heldByAnotherRun.insert("NOZA.RCP");
    EXPECT_EQ(codeOf([&] { files.create("noza.rcp"); }), errorCode::workFileInUse);
    EXPECT_EQ(disk.files.at("NOZA.RCP"), "12345");
    files.diskSpace.reset();
    files.writeFailure = errorCode::diskNotReady;
    files.diskSpace = files.bytesWritten();
    EXPECT_EQ(codeOf([&] { files.create("OTHER")->write("x"); }), errorCode::diskNotReady);
    EXPECT_EQ(disk.files.at("OTHER"), "");
}

// Two of every operation; the second of one kind fails, and the disk stays as it was before
// that operation. Without a fault every one of them goes through.
TEST(FaultyFiles, TheNthOperationOfItsKindFailsAndDoesNothingElse) {
    struct Case {
        std::optional<Operation> operation;
        const char* name;
        // The disk once the failure has ended the run of operations.
        std::map<std::string, std::string> after;
    } cases[] = {
        {std::nullopt, "none", {{"A.OLD", "a"}, {"A.RCP", "a"}, {"B.RCP", "1"}, {"D.RCP", "2"}}},
        {Operation::open, "open", {{"A.OLD", "a"}, {"A.RCP", "a"}, {"B.RCP", "1"}}},
        {Operation::create, "create", {{"A.OLD", "a"}, {"A.RCP", "a"}, {"B.RCP", "1"}}},
        // The bytes of a write that fails do not land.
        {Operation::write, "write", {{"A.OLD", "a"}, {"A.RCP", "a"}, {"B.RCP", "1"}, {"C.RCP", ""}}},
        // A close that fails fails once the file is closed, with its bytes in it.
        {Operation::close, "close", {{"A.OLD", "a"}, {"A.RCP", "a"}, {"B.RCP", "1"}, {"C.RCP", "2"}}},
        {Operation::rename, "rename", {{"A.OLD", "a"}, {"A.RCP", "a"}, {"B.RCP", "1"}, {"C.RCP", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileServices disk;
        disk.files["A.RCP"] = "a";
        FaultyFiles files(disk);
        if (c.operation) files.fault = FaultyFiles::Fault{*c.operation, 2, errorCode::diskNotReady};
        // Each step is one operation of its kind (a create is no write, a close no rename).
        const auto write = [&](const char* name, const char* bytes) {
            auto out = files.create(name);
            out->write(bytes);
            out->close();
        };
        ErrorCode failed = codeOf([&] {
            files.openForReading("A.RCP")->close();
            write("B.RCP", "1");
            files.keepAsOld("A.RCP", "A.OLD");
            files.openForReading("A.RCP");
            write("C.RCP", "2");
            files.replaceSong("C.RCP", "D.RCP");
        });
        EXPECT_EQ(failed, c.operation ? errorCode::diskNotReady : 0);
        if (c.operation) {
            EXPECT_EQ(files.count(*c.operation), 2);
        }
        EXPECT_EQ(files.openFiles(), 0);
        const std::map<std::string, std::string> left(disk.files.begin(), disk.files.end());
        EXPECT_EQ(left, c.after);
    }
}

TEST(FaultyFiles, CountsEveryOperationAndTheFilesLeftOpen) {
    MemoryFileServices disk;
    disk.files["SONG.RCP"] = "song";
    FaultyFiles files(disk);
    auto in = files.openForReading("song.rcp");
    auto again = files.openForReading("song.rcp");
    EXPECT_EQ(files.openFiles(), 2);
    in->readCheckedByte();
    in->close();
    EXPECT_EQ(codeOf([&] { in->readByte(); }), errorCode::badFileNameOrNumber);
    in->close();
    EXPECT_EQ(files.openFiles(), 1);
    // The other reads the whole song from its first byte, through to its end.
    std::string read;
    while (const std::optional<std::uint8_t> b = again->readByte()) read += static_cast<char>(*b);
    EXPECT_EQ(read, "song");
    EXPECT_TRUE(again->atEnd());
    again.reset();  // dropped without a close
    EXPECT_EQ(files.openFiles(), 0);

    {
        auto out = files.create("NOZA.RCP");
        out->write("ab");
        out->writeByte('c');
        EXPECT_EQ(files.openFiles(), 1);
    }
    EXPECT_EQ(files.openFiles(), 0);
    EXPECT_EQ(disk.files.at("NOZA.RCP"), "abc");
    EXPECT_EQ(files.bytesWritten(), 3u);
    EXPECT_EQ(codeOf([&] { files.openForReading("TUNE.RCP"); }), errorCode::fileNotFound);
    files.replaceSong("NOZA.RCP", "SONG.NEW");
    struct Count {
        Operation operation;
        int expected;
    } counts[] = {{Operation::open, 3}, {Operation::create, 1}, {Operation::write, 2}, {Operation::close, 0},
                  {Operation::rename, 1}};
    for (const Count& c : counts) EXPECT_EQ(files.count(c.operation), c.expected) << int(c.operation);
}

TEST(FaultyFiles, AFailingRemoveLeavesTheFile) {
    MemoryFileServices disk;
    disk.files["NOZA.RCP"] = "work";
    FaultyFiles files(disk);
    files.removeFailure = errorCode::diskNotReady;
    EXPECT_EQ(codeOf([&] { files.remove("NOZA.RCP"); }), errorCode::diskNotReady);
    EXPECT_EQ(disk.files.at("NOZA.RCP"), "work");
    files.removeFailure.reset();
    files.remove("NOZA.RCP");
    EXPECT_EQ(disk.files.count("NOZA.RCP"), 0u);
}

// Without second names the song is renamed: one file, listed once, under the old name only.
TEST(FaultyFiles, WithoutSecondNamesTheSongIsRenamed) {
    MemoryFileServices disk;
    const std::string song = std::string("R\0\x1A", 3) + std::string(70000, 'x');
    disk.files["SONG.RCP"] = song;
    FaultyFiles files(disk);
    files.hardLinks = false;
    files.keepAsOld("song.rcp", "SONG.OLD");
    EXPECT_EQ(disk.files.at("SONG.OLD"), song);
    EXPECT_FALSE(files.exists("SONG.RCP"));
    const std::vector<FoundFile> listed = files.matching("SONG.*");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].dosName, "SONG.OLD");
    EXPECT_EQ(files.count(Operation::rename), 1);
    EXPECT_EQ(files.count(Operation::open) + files.count(Operation::create) + files.count(Operation::write), 0);
    EXPECT_EQ(files.bytesWritten(), 0u);
    EXPECT_EQ(files.openFiles(), 0);
}

// A test can change the files under a run: the file opened keeps what it had.
TEST(FaultyFiles, AfterOpenHearsEachOpenAndTheOpenFileKeepsItsBytes) {
    MemoryFileServices disk;
    disk.files["SONG.RCP"] = "song";
    FaultyFiles files(disk);
    std::vector<std::string> heard;
    files.afterOpen = [&](std::string_view name) {
        heard.emplace_back(name);
        disk.files["SONG.RCP"] = "other";
    };
    auto in = files.openForReading("song.rcp");
    EXPECT_EQ(heard, std::vector<std::string>{"song.rcp"});
    EXPECT_EQ(disk.files.at("SONG.RCP"), "other");
    EXPECT_EQ(in->readCheckedByte(), 's');
    EXPECT_EQ(codeOf([&] { files.openForReading("TUNE.RCP"); }), errorCode::fileNotFound);
    EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
}  // namespace noza
